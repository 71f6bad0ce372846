// libFuzzer target: arbitrary bytes as the content of a preset file, read and applied the way a preset load does.
// Every parameter must stay within its range whatever the document holds.

#include "processor/PluginProcessor.h"
#include "processor/PresetDocument.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zundrel::fuzz::processorForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = zundrel::fuzz::processorForFuzzing();
    if (size > static_cast<std::size_t>(zundrel::presets::maxPresetFileBytes))
        return 0;

    const auto text = juce::String::createStringFromData(data, static_cast<int>(size));
    if (const auto document = zundrel::presets::parsePresetText(text))
        zundrel::presets::applyPresetDocument(*document, processor.apvts);

    zundrel::fuzz::requireUsableParameters(processor);
    return 0;
}
