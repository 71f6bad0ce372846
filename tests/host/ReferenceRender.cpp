// Renders the host tests' fixed input through the library's own processor and writes the result as raw
// channel-major float32, for comparison with the built plug-in binaries.

#include "processor/PluginProcessor.h"
#include "tests/host/TestSignal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool restored = argc == 4 && std::strcmp(argv[3], "--restored") == 0;
    if (argc != 3 && !restored)
    {
        std::fprintf(stderr, "usage: zundrel_reference_render CASE OUTPUT [--restored]\n");
        return 2;
    }
    const std::string caseName = argv[1];
    const auto& cases = zundrel::hosttest::settingCases();
    const zundrel::hosttest::Settings* settings = nullptr;
    for (const auto& [name, s] : cases)
        if (name == caseName)
            settings = &s;
    if (settings == nullptr)
    {
        std::fprintf(stderr, "unknown case %s\n", argv[1]);
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    using namespace zundrel::hosttest;

    QmSaturationPluginAudioProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
    for (const auto& [id, text] : *settings)
    {
        auto* parameter = processor.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->getValueForText(text));
    }
    // As a host that restores the instance's own state before the first block, which then starts settled.
    if (restored)
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    const auto all = processFixedInput(processor);

    juce::FileOutputStream out{juce::File(argv[2])};
    if (!out.openedOk() || !out.setPosition(0) || !out.truncate().wasOk())
        return 1;
    for (int c = 0; c < numChannels; ++c)
        out.write(all.getReadPointer(c), sizeof(float) * static_cast<size_t>(all.getNumSamples()));
    return out.getStatus().wasOk() ? 0 : 1;
}
