#pragma once

#include "processor/Parameters.h"
#include "tools/render/Options.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class QmSaturationPluginAudioProcessor;

// Parameter values typed on the command line, in the units a host shows: Hz and dB for the knobs that have them,
// 0 to 1 for the others, on/off for switches and the style name (or its index) for the saturation style.
namespace zundrel::render
{
struct ParameterValue
{
    std::size_t index = 0; // row of zundrel::params::table
    float value = 0.0f;    // real value; 0 or 1 for a switch, the index for the style
};

struct ParameterValueResult
{
    std::optional<ParameterValue> value;
    std::string error;
};

// Checks one --set against the parameter table; the error names the valid IDs or the valid range or choices.
ParameterValueResult parseAssignment(const Assignment& assignment);

// "Hz", "dB" or empty.
std::string unitOf(const params::ParameterInfo& info);

// A real value as a host shows it: shortest decimal form for numbers, on/off, the style name.
std::string formatValue(const params::ParameterInfo& info, float value);

// "20 to 20000 Hz", "on or off", "Radiant Curve, Thermal Tone, ...".
std::string describeRange(const params::ParameterInfo& info);

// Sets each value with host notification, as a host or the editor would, then refreshes the processor's mirrors.
void applyParameterValues(QmSaturationPluginAudioProcessor& processor, const std::vector<ParameterValue>& values);

// One line per parameter, "ID=VALUE" followed by its name, range and default, in host order.
std::string listParameters(QmSaturationPluginAudioProcessor& processor);
} // namespace zundrel::render
