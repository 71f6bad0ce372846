#pragma once

#include "tools/render/Measurement.h"

#include <string>
#include <vector>

class QmSaturationPluginAudioProcessor;

// What an analysis was made of (the settings) and its numbers as JSON, with fixed number formats so that the
// same measurement always gives the same text.
namespace zundrel::render
{
struct SettingLine
{
    std::string id;
    std::string name;
    std::string value; // as --list-parameters prints it
    std::string unit;  // "Hz", "dB" or empty
};

struct SheetSettings
{
    std::string preset;         // empty without --preset
    bool presetChanged = false; // --set values applied after the preset
    std::vector<SettingLine> parameters;
    std::string style;
    int oversampling = 1;
    double sampleRate = 0.0;
};

SheetSettings describeSettings(QmSaturationPluginAudioProcessor& processor, const std::string& preset,
                               bool presetChanged, double sampleRate);

// A number with a fixed count of decimals in the classic locale; a value that rounds to zero never reads "-0".
std::string fixedText(double value, int decimals);

// A number with `digits` significant digits in the classic locale (exponent form for very small values).
std::string significantText(double value, int digits);

// The analysis as a JSON document (two-space indentation, keys in a fixed order, ending with a newline).
std::string analysisJson(const AnalysisResult& result, const SheetSettings& settings);
} // namespace zundrel::render
