#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

QmSaturationPluginAudioProcessorEditor::QmSaturationPluginAudioProcessorEditor(QmSaturationPluginAudioProcessor& p)
    : AudioProcessorEditor(&p), audioProcessor(p)
{
    setSize(nativeWidth, nativeHeight);
}

QmSaturationPluginAudioProcessorEditor::~QmSaturationPluginAudioProcessorEditor() = default;

void QmSaturationPluginAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff323232));
    g.setColour(juce::Colours::white.withAlpha(0.7f));
    g.setFont(juce::Font(28.0f, juce::Font::bold));
    g.drawText(audioProcessor.getName(), getLocalBounds(), juce::Justification::centred);
}
