#pragma once

#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <memory>

namespace zundrel::fuzz
{
// HOME in a fresh temporary folder (the processor's constructor prepares its preset folder below it) and the
// framework's message manager, which the processor's timer needs. Both live until the fuzzer exits.
inline void prepareEnvironment()
{
    static const auto home = juce::File::createTempFile("zundrel-fuzz-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    static juce::ScopedJuceInitialiser_GUI juce;
}

inline void requireUsableParameters(QmSaturationPluginAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        if (!(value >= 0.0f && value <= 1.0f))
            std::abort();
    }
}
} // namespace zundrel::fuzz
