#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QmSaturationPluginAudioProcessor;

class QmSaturationPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int nativeWidth = 1140;
    static constexpr int nativeHeight = 400;

    explicit QmSaturationPluginAudioProcessorEditor(QmSaturationPluginAudioProcessor&);
    ~QmSaturationPluginAudioProcessorEditor() override;

    void paint(juce::Graphics&) override;

private:
    QmSaturationPluginAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QmSaturationPluginAudioProcessorEditor)
};
