#pragma once

// The short status texts the editor shows in its message label, and the number formats inside them. Numbers always
// use the classic locale, whatever locale the host has set.

#include <juce_core/juce_core.h>

#include <array>

namespace zundrel::messages
{

// x in the general format with six significant digits and no trailing zeros: 29, 8.66142, 100.
juce::String generalNumber(float x);

// x in fixed notation with one decimal: 1.9, -6.0.
juce::String oneDecimal(float x);

// The six knobs, in the order the editor declares them.
enum class Knob
{
    frequency,
    resonance,
    bandwidth,
    mix,
    drive,
    outputGain
};

inline constexpr std::array<Knob, 6> allKnobs{Knob::frequency, Knob::resonance, Knob::bandwidth,
                                              Knob::mix,       Knob::drive,     Knob::outputGain};

// The knob's name as the message and the accessibility title give it: "Frequency", "Output Gain".
juce::String knobName(Knob knob);

// The unit after a knob's value, with its leading space: " Hz", " %", " dB".
juce::String knobSuffix(Knob knob);

// A knob's value as a number: frequencies rounded to whole hertz, the 0-to-1 knobs as percentages, the output gain
// with one decimal ("440", "29", "-6.0").
juce::String knobNumber(Knob knob, float value);

// The number followed by the unit ("440 Hz", "29 %", "-6.0 dB").
juce::String knobValueText(Knob knob, float value);

// The value a knob value text stands for, the inverse of knobValueText for any number followed by anything (a unit):
// "440 Hz" gives 440, "29 %" gives 0.29.
float knobValueFromText(Knob knob, const juce::String& text);

// The message for a moved knob: name, value and unit ("Frequency 440 Hz", "Output Gain -6.0 dB").
juce::String knobMessage(Knob knob, float value);

// A click on the style button of index 0 to 6 ("Warm Wave saturation").
juce::String styleClickMessage(int styleIndex);

// A change of the style parameter to index ("Warm Wave Saturation"); any index outside 0 to 6 gives the message of
// index 2.
juce::String styleChangeMessage(int styleIndex);

// The switches by the state they are in after the change: on means active, pre filter and hard clipping.
juce::String bypassMessage(bool active);
juce::String prePostFilterMessage(bool preFilter);
// While clipping is off in the settings, the switch still changes its parameter but asks for clipping first.
juce::String clipCurveMessage(bool clippingOn, bool hardClipping);

// The clipping parameter changed to value (on above 0.5).
juce::String clippingFlagMessage(float value);

// One tick of the message fade: 0.002 less above 0.4, 0.003 less at or below it, never below 0.
float fadedOpacity(float opacity) noexcept;

} // namespace zundrel::messages
