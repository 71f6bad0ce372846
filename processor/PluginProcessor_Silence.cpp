#include "PluginProcessor_Silence.h"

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

bool isPositiveZero(float value) noexcept
{
    return bitsOf(value) == 0;
}

bool isSilent(const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept
{
    // One OR over every sample's bits, which the compiler vectorises; an early exit would not pay on blocks this short.
    std::uint32_t any = 0;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = block.getChannelPointer(static_cast<size_t>(channel));
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            any |= bitsOf(samples[i]);
    }
    return any == 0;
}
} // namespace zundrel
