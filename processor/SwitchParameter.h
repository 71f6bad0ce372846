#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace zundrel
{
// An on/off parameter that holds exactly the value it acts on. The framework's stock bool parameter keeps any value
// a host writes (0.157) while everything that reads it treats that value as off; this one stores 0 or 1 (at or
// above one half is on), so a host, the saved state and the audio engine always agree. Names, texts, steps and
// the text parsing are the stock bool parameter's.
class SwitchParameter : public juce::RangedAudioParameter
{
public:
    SwitchParameter(const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultOn);

    bool get() const noexcept { return value.load() >= 0.5f; }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    float getValue() const override;
    void setValue(float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText(float normalisedValue, int maximumLength) const override;
    float getValueForText(const juce::String& text) const override;

private:
    const juce::NormalisableRange<float> range{0.0f, 1.0f, 1.0f};
    std::atomic<float> value;
    const float defaultValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SwitchParameter)
};

// The value a switch acts on for any value written to it.
constexpr float snapSwitchValue(float written) noexcept
{
    return written >= 0.5f ? 1.0f : 0.0f;
}
} // namespace zundrel
