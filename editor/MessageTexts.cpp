/*
 * Builds the status texts from two constant tables, indexed by the Knob value or the style index.
 * Numbers are written through classicText, whose stream uses the classic locale, so the decimal
 * mark is always a point. knobValueFromText reads back what knobNumber writes, dividing the
 * percentage knobs by 100 where knobNumber multiplied.
 */
#include "editor/MessageTexts.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace zundrel::messages
{
namespace
{
struct KnobText
{
    const char* name;
    const char* suffix;
};

// Indexed by the Knob enum's value, so the rows must keep the enum's order.
constexpr std::array<KnobText, allKnobs.size()> knobTexts{{
    {"Frequency", " Hz"},
    {"Resonance", " %"},
    {"Bandwidth", " Hz"},
    {"Mix", " %"},
    {"Drive", " %"},
    {"Output Gain", " dB"},
}};

const KnobText& textsOf(Knob knob)
{
    return knobTexts[static_cast<std::size_t>(knob)];
}

struct StyleText
{
    const char* click;
    const char* change;
};

// The click text keeps "saturation" in lower case; the change text capitalises it.
constexpr std::array<StyleText, 7> styleTexts{{
    {"Radiant Curve saturation", "Radiant Curve Saturation"},
    {"Thermal Tone saturation", "Thermal Tone Saturation"},
    {"Warm Wave saturation", "Warm Wave Saturation"},
    {"Sunset haze saturation", "Sunset Haze Saturation"},
    {"Blaze harmonic saturation", "Blaze Harmonic Saturation"},
    {"Summertime saturation", "Summertime Saturation"},
    {"Sizzle saturation", "Sizzle Saturation"},
}};

constexpr int fallbackStyle = 2;

bool isStyleIndex(int index) noexcept
{
    return index >= 0 && index < static_cast<int>(styleTexts.size());
}

bool isPercentage(Knob knob) noexcept
{
    return knob == Knob::resonance || knob == Knob::mix || knob == Knob::drive;
}

template <typename Format>
juce::String classicText(Format&& format)
{
    std::ostringstream stream;
    // Set before format writes anything, so the host's locale never reaches the digits.
    stream.imbue(std::locale::classic());
    format(stream);
    return juce::String(stream.str());
}
} // namespace

juce::String generalNumber(float x)
{
    // Without fixed, six significant digits and no trailing zeros: 0.29f × 100 prints 29.
    return classicText([x](std::ostream& s) { s << std::setprecision(6) << x; });
}

juce::String oneDecimal(float x)
{
    return classicText([x](std::ostream& s) { s << std::fixed << std::setprecision(1) << x; });
}

juce::String knobName(Knob knob)
{
    return textsOf(knob).name;
}

juce::String knobSuffix(Knob knob)
{
    return textsOf(knob).suffix;
}

juce::String knobNumber(Knob knob, float value)
{
    // Rounded to the nearest integer, with halves away from zero: 439.5 gives 440.
    if (knob == Knob::frequency || knob == Knob::bandwidth)
        return juce::String(static_cast<juce::int64>(std::lround(value)));
    if (knob == Knob::outputGain)
        return oneDecimal(value);
    // Resonance, mix and drive are stored as 0 to 1 and shown as percentages.
    return generalNumber(value * 100.0f);
}

juce::String knobValueText(Knob knob, float value)
{
    return knobNumber(knob, value) + knobSuffix(knob);
}

float knobValueFromText(Knob knob, const juce::String& text)
{
    // The number's own characters only, read in the classic locale; the unit after it is ignored.
    const auto number = text.trimStart().initialSectionContainingOnly("+-.0123456789eE");
    std::istringstream stream(number.toStdString());
    stream.imbue(std::locale::classic());
    float value = 0.0f;
    stream >> value;
    // "29 %" on a percentage knob gives 29 / 100 = 0.29.
    return isPercentage(knob) ? value / 100.0f : value;
}

juce::String knobMessage(Knob knob, float value)
{
    return knobName(knob) + " " + knobValueText(knob, value);
}

juce::String styleClickMessage(int styleIndex)
{
    return styleTexts[static_cast<std::size_t>(isStyleIndex(styleIndex) ? styleIndex : fallbackStyle)].click;
}

juce::String styleChangeMessage(int styleIndex)
{
    return styleTexts[static_cast<std::size_t>(isStyleIndex(styleIndex) ? styleIndex : fallbackStyle)].change;
}

juce::String bypassMessage(bool active)
{
    return active ? "Plugin active" : "Plugin bypassed";
}

juce::String prePostFilterMessage(bool preFilter)
{
    return preFilter ? "Pre filter" : "Post filter";
}

juce::String clipCurveMessage(bool clippingOn, bool hardClipping)
{
    if (!clippingOn)
        return "Enable clipping in Settings";
    return hardClipping ? "Hard clipping on" : "Soft clipping on";
}

juce::String clippingFlagMessage(float value)
{
    // Exactly 0.5 counts as disabled.
    return value > 0.5f ? "Clipping now enabled" : "Clipping now disabled";
}

float fadedOpacity(float opacity) noexcept
{
    // From 1.0 it takes about 300 ticks to reach 0.4, then about 134 more at the faster step to
    // reach 0.
    const float step = opacity > 0.4f ? 0.002f : 0.003f;
    return std::max(opacity - step, 0.0f);
}

} // namespace zundrel::messages
