// libFuzzer target: arbitrary bytes as a host state blob. A blob must either be refused without any change or be
// applied so that every parameter stays within its range and the state can be saved and read back.

#include "processor/PluginProcessor.h"
#include "processor/StateBlobValidation.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zundrel::fuzz::processorForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto& processor = zundrel::fuzz::processorForFuzzing();
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return 0;

    processor.setStateInformation(data, static_cast<int>(size));
    zundrel::fuzz::requireUsableParameters(processor);

    juce::MemoryBlock saved;
    processor.getStateInformation(saved);
    if (!zundrel::presets::readStateTree(saved.getData(), saved.getSize(), processor.apvts.state.getType()).isValid())
        std::abort();
    return 0;
}
