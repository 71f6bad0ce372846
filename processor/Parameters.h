#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The twelve host-visible parameters as data. The parameter layout, the preset code and the tests all read this
// table, so an ID, range or default exists in exactly one place.

inline constexpr float DEFAULT_FREQUENCY = 20.0f;
inline constexpr float DEFAULT_RESONANCE = 0.08661417663097382f; // 11/127
inline constexpr float DEFAULT_BANDWIDTH = 19000.0f;
inline constexpr bool DEFUALT_PREPOSTFILTER = true;
inline constexpr bool DEFAULT_CLIPPINGFLAG = false;

namespace zundrel::params
{
inline constexpr const char* frequency = "mFrequency";
inline constexpr const char* resonance = "mHPResonance";
inline constexpr const char* bandwidth = "mBandwidth";
inline constexpr const char* mix = "mMix";
inline constexpr const char* inputGain = "mInputGain";
inline constexpr const char* outputGain = "mOutputGain";
inline constexpr const char* prePostFilter = "mPrePostFilter";
inline constexpr const char* saturationStyle = "saturationColorChoiceID";
inline constexpr const char* bypass = "bypassButtonParameterID";
inline constexpr const char* toggleLeft = "toggleSwitchLeftParameterID";
inline constexpr const char* toggleRight = "toggleSwitchRightParameterID";
inline constexpr const char* clippingFlag = "mClippingFlag";

inline constexpr int versionHint = 1;

// Step of the 128-position knobs (1/127), as the single-precision value the ranges use.
inline constexpr float step127 = 0.007874016f;

enum class Kind
{
    Float,
    Bool,
    Choice
};

// The unit a host shows a parameter's real value in; the frequencies are also best turned on a logarithmic scale.
enum class Unit
{
    None,
    Hertz,
    Decibel
};

// One parameter's description: its ID, name, kind, range and default.
struct ParameterInfo
{
    const char* id;
    const char* name;
    Kind kind;
    float min;
    float max;
    float interval;
    float skew;
    float defaultValue; // real value; 0/1 for bools, the index for the choice
    Unit unit;
};

inline constexpr std::array<const char*, 7> styleNames{"Radiant Curve",  "Thermal Tone", "Warm Wave", "Sunset Haze",
                                                       "Blaze Harmonic", "Summertime",   "Sizzle"};

inline constexpr std::array<ParameterInfo, 12> table{{
    {frequency, "Frequency", Kind::Float, 20.0f, 20000.0f, 1.0f, 0.25f, DEFAULT_FREQUENCY, Unit::Hertz},
    {resonance, "Resonance", Kind::Float, 0.0f, 1.0f, step127, 1.0f, DEFAULT_RESONANCE, Unit::None},
    {bandwidth, "Bandwidth", Kind::Float, 20.0f, 19000.0f, 1.0f, 0.25f, DEFAULT_BANDWIDTH, Unit::Hertz},
    {mix, "Mix", Kind::Float, 0.0f, 1.0f, step127, 1.0f, 0.6614173f, Unit::None},
    {inputGain, "Drive", Kind::Float, 0.0f, 1.0f, step127, 1.0f, 0.8267717f, Unit::None},
    {outputGain, "Output Gain", Kind::Float, -6.0f, 6.0f, 0.01f, 1.0f, 1.91f, Unit::Decibel},
    {prePostFilter, "Pre or Post Filter", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, Unit::None},
    {saturationStyle, "Saturation Style", Kind::Choice, 0.0f, 6.0f, 1.0f, 1.0f, 0.0f, Unit::None},
    {bypass, "Power Button", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, Unit::None},
    {toggleLeft, "Pre-Post Filter", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, DEFUALT_PREPOSTFILTER ? 1.0f : 0.0f,
     Unit::None},
    {toggleRight, "Hard-Soft Clip", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, Unit::None},
    {clippingFlag, "Clipping On-Off", Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, DEFAULT_CLIPPINGFLAG ? 1.0f : 0.0f,
     Unit::None},
}};

// Host index of a parameter ID, or -1.
constexpr int indexOf(std::string_view id)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (id == table[i].id)
            return static_cast<int>(i);
    return -1;
}

} // namespace zundrel::params
