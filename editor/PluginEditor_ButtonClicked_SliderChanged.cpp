#include "editor/PluginEditor.h"

#include "editor/MessageTexts.h"
#include "processor/PluginProcessor.h"

namespace
{
using Editor = QmSaturationPluginAudioProcessorEditor;
using Processor = QmSaturationPluginAudioProcessor;
using zundrel::messages::Knob;

constexpr float knobMessageOpacity = 0.6f;
constexpr float buttonMessageOpacity = 0.8f;

void showAsNew(juce::Label& label, float alpha)
{
    label.setColour(juce::Label::textColourId, juce::Colours::lightgoldenrodyellow);
    label.setAlpha(alpha);
    label.setJustificationType(juce::Justification::centred);
}
} // namespace

struct QmSaturationPluginAudioProcessorEditor::Switch
{
    juce::TextButton Editor::*button;
    const char* parameterId;
    std::atomic<float> Processor::*mirror;
    void (Processor::*update)(bool);
    // The message for the state the switch is in after the change.
    juce::String (*message)(const Processor&, bool on);
};

const std::array<Editor::Switch, 3>& QmSaturationPluginAudioProcessorEditor::switches()
{
    static const std::array<Editor::Switch, 3> table{{
        {&Editor::bypassButton, zundrel::params::bypass, &Processor::cachedBypass, &Processor::updateBypassButtonToggle,
         [](const Processor&, bool on) { return zundrel::messages::bypassMessage(on); }},
        {&Editor::toggleSwitchLeftButton, zundrel::params::toggleLeft, &Processor::cachedToggleLeft,
         &Processor::updateLeftToggleSwitch,
         [](const Processor&, bool on) { return zundrel::messages::prePostFilterMessage(on); }},
        {&Editor::toggleSwitchRightButton, zundrel::params::toggleRight, &Processor::cachedToggleRight,
         &Processor::updateRightToggleSwitch,
         [](const Processor& p, bool on) { return zundrel::messages::clipCurveMessage(p.clippingOn.load(), on); }},
    }};
    return table;
}

void QmSaturationPluginAudioProcessorEditor::buttonClicked(juce::Button* button)
{
    for (const auto& entry : styleButtons)
        if (button == &(this->*entry.button))
            return selectStyle(entry.index);

    if (button == &guiResizerButton)
        return showSettingsPopupMenu();
    if (button == &presetsMenuButton)
        return showPresetsPopupMenu();

    for (const auto& entry : switches())
        if (button == &(this->*entry.button))
            return switchClicked(entry);

    if (button == &presetsRightButton)
        return cyclePresetRight();
    if (button == &presetsLeftButton)
        return cyclePresetLeft();
}

void QmSaturationPluginAudioProcessorEditor::selectStyle(int styleIndex)
{
    // The framework has already flipped the clicked button; the row is exclusive, and a click on the selected button
    // leaves it selected.
    for (const auto& entry : styleButtons)
        (this->*entry.button).setToggleState(entry.index == styleIndex, juce::dontSendNotification);

    // The host sees the change as one gesture; the parameter's notification runs the style callback at once.
    if (auto* style = dynamic_cast<juce::AudioParameterChoice*>(
            audioProcessor.apvts.getParameter(zundrel::params::saturationStyle)))
    {
        style->beginChangeGesture();
        style->setValueNotifyingHost(style->convertTo0to1(static_cast<float>(styleIndex)));
        style->endChangeGesture();
    }

    updateCurrentValueLabelWithString(zundrel::messages::styleClickMessage(styleIndex), buttonMessageOpacity);
}

void QmSaturationPluginAudioProcessorEditor::switchClicked(const Switch& which)
{
    auto& button = this->*which.button;
    auto& mirror = audioProcessor.*which.mirror;
    const bool parameterOn = audioProcessor.apvts.getRawParameterValue(which.parameterId)->load() >= 0.5f;

    // The button attachment also reports a change of the parameter as a click, after setting the button to the
    // parameter's new value. Then button and parameter already agree, and the change came from outside (host
    // automation, a state restore, a preset): it stands as given, and only the mirror and the message follow it. A
    // user's click has flipped the button away from its parameter; it toggles the switch from the mirror's state.
    bool on = parameterOn;
    if (button.getToggleState() == parameterOn)
    {
        mirror.store(parameterOn ? 1.0f : 0.0f);
    }
    else
    {
        on = mirror.load() < 0.5f;
        button.setToggleState(on, juce::dontSendNotification);
        (audioProcessor.*which.update)(on);
    }

    updateCurrentValueLabelWithString(which.message(audioProcessor, on), buttonMessageOpacity);
}

void QmSaturationPluginAudioProcessorEditor::sliderValueChanged(juce::Slider* slider)
{
    struct KnobBinding
    {
        zundrel::KnobSlider Editor::*slider;
        Knob knob;
        std::atomic<float> Processor::*mirror; // none for the output gain
    };
    constexpr std::array<KnobBinding, 6> knobs{{
        {&Editor::frequencySlider, Knob::frequency, &Processor::cachedFrequency},
        {&Editor::bandwidthSlider, Knob::bandwidth, &Processor::cachedBandwidth},
        {&Editor::resonanceSlider, Knob::resonance, &Processor::cachedResonance},
        {&Editor::mixSlider, Knob::mix, &Processor::cachedMix},
        {&Editor::driveSlider, Knob::drive, &Processor::cachedInputGain},
        {&Editor::outputGainSlider, Knob::outputGain, nullptr},
    }};

    for (const auto& binding : knobs)
    {
        if (slider != &(this->*binding.slider))
            continue;

        // The editor was added as listener after the attachment, so it runs first: the mirror holds the new value
        // before the attachment passes it on to the parameter.
        const auto& knob = this->*binding.slider;
        const auto value = static_cast<float>(knob.getValue());
        if (binding.mirror != nullptr)
            (audioProcessor.*binding.mirror).store(value);

        // A host echoing a value back through its own number format moves the knob by a rounding error; a change
        // from outside that the knob's value text does not show is not reported.
        const auto previousText =
            zundrel::messages::knobValueText(binding.knob, static_cast<float>(knob.getPreviousValue()));
        if (!knob.isChangedByUser() && previousText == zundrel::messages::knobValueText(binding.knob, value))
            return;

        showAsNew(currentValueLabel, knobMessageOpacity);
        updateCurrentValueLabelWithString(zundrel::messages::knobMessage(binding.knob, value), knobMessageOpacity);
        return;
    }
}

void QmSaturationPluginAudioProcessorEditor::updateCurrentValueLabelWithString(juce::String text, float alpha)
{
    if (valueLabelHoldCount > 0)
    {
        --valueLabelHoldCount;
        return;
    }

    showAsNew(currentValueLabel, alpha);
    currentValueLabel.setText(text, juce::dontSendNotification);
}

void QmSaturationPluginAudioProcessorEditor::styleParameterChanged(float newValue)
{
    updateCurrentValueLabelWithString(zundrel::messages::styleChangeMessage(static_cast<int>(newValue)),
                                      buttonMessageOpacity);

    for (const auto& entry : styleButtons)
        (this->*entry.button).setToggleState(static_cast<float>(entry.index) == newValue, juce::dontSendNotification);
}

void QmSaturationPluginAudioProcessorEditor::clippingParameterChanged(float newValue)
{
    updateCurrentValueLabelWithString(zundrel::messages::clippingFlagMessage(newValue), buttonMessageOpacity);
}
