#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Output clipping curves and the block level measurement with its meter ballistics.

namespace zundrel
{
// Level floor in dB; it also stands for silence.
constexpr float levelFloorDb = -100.0f;

// Linear fall time of the displayed level.
constexpr double levelFallSeconds = 0.5;

// 1 above 1, otherwise the larger of -1 and x.
inline float hardClip(float x) noexcept
{
    return x > 1.0f ? 1.0f : std::max(-1.0f, x);
}

// sgn (x) (1 - e^-|x|), evaluated in double precision: slope 1 at zero, approaching +-1 without reaching it.
float softClip(float x) noexcept;

// The clipping stage: x unchanged when clipping is off; `curveSelector` 0 picks the hard curve, 1 the soft one.
inline float clipSample(float x, bool clippingOn, float curveSelector) noexcept
{
    if (!clippingOn)
        return x;

    return curveSelector < 0.5f ? hardClip(x) : softClip(x);
}

// Sine-referenced RMS level of one channel's block in dB (a full-scale sine reads 0 dB), never below the floor.
// Silence and a sum that is not a number read as the floor; an infinite sample reads as +infinity.
float blockLevelDb(const float* samples, int numSamples) noexcept;

// The levels of both channels of a stereo block, measured in one pass; each equals blockLevelDb of its channel.
struct StereoLevels
{
    float left;
    float right;
};
StereoLevels blockLevelsDb(const float* left, const float* right, int numSamples) noexcept;

// Resets a level smoother for the base sample rate: fall ramp of levelFallSeconds, value at the floor.
void prepareLevelSmoother(juce::SmoothedValue<float>& smoother, double sampleRate) noexcept;

// Meter ballistics for one block of `numSamples` samples whose new level is `newLevelDb`: advances the fall ramp by
// the block, rises at once to a higher level and otherwise aims a linear fall at the new level. Returns the value to
// publish.
float updateLevelSmoother(juce::SmoothedValue<float>& smoother, float newLevelDb, int numSamples) noexcept;
} // namespace zundrel
