/*
 * Converts between parameter values and the text a user types or reads, driven by params::table.
 * parseAssignment turns one --set into a table index and a plain value, checked by the parameter's
 * kind and range. applyParameterValues writes such values into the processor's parameter tree in
 * order. formatValue, describeRange and unitOf build the text that listParameters and the error
 * messages show.
 */
#include "tools/render/ParameterValues.h"

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace zundrel::render
{
namespace
{
using params::Kind;

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    // Case is ignored through juce::String, so "ON" and "On" both match "on".
    return juce::String(a).equalsIgnoreCase(juce::String(b));
}

std::string allIds()
{
    std::string ids;
    // IDs joined in table order with ", ", for the unknown-parameter message.
    for (const auto& info : params::table)
        ids += (ids.empty() ? "" : ", ") + std::string(info.id);
    return ids;
}

std::string allStyles()
{
    std::string styles;
    for (const auto* style : params::styleNames)
        styles += (styles.empty() ? "" : ", ") + std::string(style);
    return styles;
}

std::optional<float> parseSwitch(const std::string& text)
{
    // on, 1, true and yes or off, 0, false and no, in any case; anything else is nullopt.
    for (const char* on : {"on", "1", "true", "yes"})
        if (equalsIgnoringCase(text, on))
            return 1.0f;
    for (const char* off : {"off", "0", "false", "no"})
        if (equalsIgnoringCase(text, off))
            return 0.0f;
    return std::nullopt;
}

std::optional<float> parseStyle(const std::string& text)
{
    // Names are tried first, then a whole-number index within the name list, so "1" selects the
    // second style.
    for (std::size_t i = 0; i < params::styleNames.size(); ++i)
        if (equalsIgnoringCase(text, params::styleNames[i]))
            return static_cast<float>(i);
    const auto index = parseInteger(text);
    if (index && *index >= 0 && *index < static_cast<int>(params::styleNames.size()))
        return static_cast<float>(*index);
    return std::nullopt;
}
} // namespace

std::string unitOf(const params::ParameterInfo& info)
{
    switch (info.unit)
    {
    case params::Unit::Hertz:
        return "Hz";
    case params::Unit::Decibel:
        return "dB";
    case params::Unit::None:
        break;
    }
    // Only Unit::None reaches here, giving no unit text.
    return {};
}

std::string formatValue(const params::ParameterInfo& info, float value)
{
    switch (info.kind)
    {
    case Kind::Bool:
        return value > 0.5f ? "on" : "off";
    case Kind::Choice:
    {
        // Rounded to the nearest index; an index past the name list is printed as its number.
        const auto index = static_cast<std::size_t>(std::lround(value));
        return index < params::styleNames.size() ? params::styleNames[index] : std::to_string(index);
    }
    case Kind::Float:
        break;
    }
    // The fewest decimals that still give the stored value, so 1.5899997 (the float of 1.59) reads 1.59.
    // Both conversions use the classic locale, whatever the environment sets.
    char text[64];
    // Example with 1.5899997: "2" and "1.6" read back too far off, while "1.59" is within the
    // relative 1e-6, so it is returned. Nine decimals is the cap. A failed to_chars leaves an
    // empty text, which parseNumber refuses, so the next count is tried.
    for (int decimals = 0;; ++decimals)
    {
        const auto [end, error] =
            std::to_chars(text, text + sizeof(text), static_cast<double>(value), std::chars_format::fixed, decimals);
        const std::string written(text, error == std::errc{} ? end : text);
        const auto readBack = parseNumber(written);
        if (decimals >= 9 ||
            (readBack && std::abs(*readBack - value) <= 1.0e-6 * std::max(1.0, std::abs(double(value)))))
            return written;
    }
}

std::string describeRange(const params::ParameterInfo& info)
{
    switch (info.kind)
    {
    case Kind::Bool:
        return "on or off";
    case Kind::Choice:
        return allStyles();
    case Kind::Float:
        break;
    }
    const auto unit = unitOf(info);
    // A float range reads min to max in formatValue's shortest form, followed by the unit when
    // there is one.
    return formatValue(info, info.min) + " to " + formatValue(info, info.max) + (unit.empty() ? "" : " " + unit);
}

ParameterValueResult parseAssignment(const Assignment& assignment)
{
    ParameterValueResult result;
    // A negative index marks an ID not in the table.
    const int index = params::indexOf(assignment.id);
    if (index < 0)
    {
        result.error = "unknown parameter \"" + assignment.id + "\"; the parameter IDs are: " + allIds();
        return result;
    }
    const auto& info = params::table[static_cast<std::size_t>(index)];
    const std::string id = info.id;

    std::optional<float> value;
    switch (info.kind)
    {
    case Kind::Bool:
        value = parseSwitch(assignment.value);
        if (!value)
            result.error = id + " is a switch: use on or off (or 1/0, true/false), not \"" + assignment.value + "\"";
        break;
    case Kind::Choice:
        value = parseStyle(assignment.value);
        if (!value)
            result.error = id + " is the saturation style: use one of " + allStyles() + " (or its number 0 to " +
                           std::to_string(params::styleNames.size() - 1) + "), not \"" + assignment.value + "\"";
        break;
    case Kind::Float:
    {
        // Bounds are inclusive and compared before narrowing to float, so min and max themselves
        // are accepted.
        const auto number = parseNumber(assignment.value);
        if (!number)
            result.error = id + " needs a number from " + describeRange(info) + ", not \"" + assignment.value + "\"";
        else if (*number < info.min || *number > info.max)
            result.error = id + "=" + assignment.value + " is out of range: use a number from " + describeRange(info);
        else
            value = static_cast<float>(*number);
        break;
    }
    }

    // value is set only where no error was recorded, so a result carries either a value or an
    // error.
    if (value)
        result.value = ParameterValue{static_cast<std::size_t>(index), *value};
    return result;
}

void applyParameterValues(QmSaturationPluginAudioProcessor& processor, const std::vector<ParameterValue>& values)
{
    for (const auto& value : values)
    {
        // Values are applied in order, so a later assignment to the same ID wins.
        auto* parameter = processor.apvts.getParameter(params::table[value.index].id);
        // The ranged conversion snaps to the parameter's step, exactly as a host's value entry does.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value.value));
    }
    // Called once, after every value has been set.
    processor.refreshMirrors();
}

std::string listParameters(QmSaturationPluginAudioProcessor& processor)
{
    std::string text;
    for (const auto& info : params::table)
    {
        const float current = processor.apvts.getRawParameterValue(info.id)->load();
        const auto assignment = std::string(info.id) + "=" + formatValue(info, current);
        const auto unit = unitOf(info);
        const auto description = std::string(info.name) + ": " + describeRange(info) + ", default " +
                                 formatValue(info, info.defaultValue) + (unit.empty() ? "" : " " + unit);
        char line[512];
        // "%-44s" left-aligns ID=VALUE in 44 columns so the descriptions line up; snprintf cuts
        // any line beyond 511 characters.
        std::snprintf(line, sizeof(line), "%-44s %s\n", assignment.c_str(), description.c_str());
        text += line;
    }
    return text;
}
} // namespace zundrel::render
