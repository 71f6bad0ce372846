#pragma once

#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The entry points libFuzzer calls, defined by each fuzz target.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace zundrel::fuzz
{
// HOME in a fresh temporary folder (the processor's constructor prepares its preset folder below it), the
// framework's message manager, which the processor's timer needs, and the processor. They are never destroyed:
// the fuzzer ends with exit(), and the framework's own statics may already be gone by the time static objects of
// this file would be torn down.
inline QmSaturationPluginAudioProcessor& processorForFuzzing()
{
    static auto* processor = []
    {
        static auto* home = new zundrel::test::TemporaryHome("zundrel-fuzz-home");
        juce::ignoreUnused(home);
        static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused(juceInitialiser);
        return new QmSaturationPluginAudioProcessor();
    }();
    return *processor;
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
