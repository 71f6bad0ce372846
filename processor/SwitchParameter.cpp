/*
 * Every write goes through snapSwitchValue, so the atomic only ever holds 0 or 1. getValue, get()
 * and the saved state therefore read the same position.
 */
#include "processor/SwitchParameter.h"

namespace zundrel
{
SwitchParameter::SwitchParameter(const juce::ParameterID& parameterId, const juce::String& parameterName,
                                 bool defaultOn)
    : juce::RangedAudioParameter(parameterId, parameterName), value(defaultOn ? 1.0f : 0.0f),
      defaultValue(defaultOn ? 1.0f : 0.0f)
{
}

float SwitchParameter::getValue() const
{
    return value.load();
}

void SwitchParameter::setValue(float newValue)
{
    // For example, 0.157 is stored as 0 and 0.5 is stored as 1.
    value.store(snapSwitchValue(newValue));
}

float SwitchParameter::getDefaultValue() const
{
    return defaultValue;
}

int SwitchParameter::getNumSteps() const
{
    return 2;
}

bool SwitchParameter::isDiscrete() const
{
    return true;
}

bool SwitchParameter::isBoolean() const
{
    return true;
}

juce::String SwitchParameter::getText(float normalisedValue, int) const
{
    // Uses the same one-half threshold as snapSwitchValue, so the text always names the position a
    // value snaps to.
    return normalisedValue >= 0.5f ? TRANS("On") : TRANS("Off");
}

float SwitchParameter::getValueForText(const juce::String& text) const
{
    const auto lower = text.toLowerCase();
    for (const auto* on : {"on", "yes", "true"})
        if (lower == TRANS(on))
            return 1.0f;
    for (const auto* off : {"off", "no", "false"})
        if (lower == TRANS(off))
            return 0.0f;
    // Text that matches no word falls back to its integer value: "2" reads as on, and "0" or "abc"
    // reads as off.
    return text.getIntValue() != 0 ? 1.0f : 0.0f;
}
} // namespace zundrel
