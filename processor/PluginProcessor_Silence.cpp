#include "PluginProcessor_Silence.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zundrel
{
namespace
{
std::uint32_t bitsOf(float value) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

bool isSilent(const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    // An OR over the bits of a chunk of samples at a time, which the compiler vectorises; sound ends the scan at its
    // first chunk.
    constexpr size_t chunk = 32;
    const auto numSamples = block.getNumSamples();
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = block.getChannelPointer(static_cast<size_t>(channel));
        for (size_t start = 0; start < numSamples; start += chunk)
        {
            std::uint32_t any = 0;
            for (size_t i = start; i < std::min(start + chunk, numSamples); ++i)
                any |= bitsOf(samples[i]);
            if (any != 0)
                return false;
        }
    }
    return true;
}
} // namespace zundrel
