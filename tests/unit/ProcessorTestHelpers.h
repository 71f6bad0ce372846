#pragma once

#include "processor/PluginProcessor.h"

// Setting and reading parameters in real units and processing one block, as the processor, engine and real-time
// tests do it.
namespace zundrel::test
{
// Sets a parameter to a real (denormalised) value with host notification, as a host or the editor would.
inline void setReal(QmSaturationPluginAudioProcessor& p, const char* parameterId, float realValue)
{
    auto* parameter = p.apvts.getParameter(parameterId);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

inline float realValue(QmSaturationPluginAudioProcessor& p, const char* parameterId)
{
    return p.apvts.getRawParameterValue(parameterId)->load();
}

inline void process(QmSaturationPluginAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
}
} // namespace zundrel::test
