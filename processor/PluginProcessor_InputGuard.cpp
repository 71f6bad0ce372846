#include "PluginProcessor_InputGuard.h"

#include <cstdint>
#include <cstring>

namespace zundrel
{
namespace
{
constexpr std::uint32_t magnitudeMask = 0x7fffffffu;
constexpr std::uint32_t signBit = 0x80000000u;

// Added to a sample's magnitude bits, it carries into the sign bit exactly when the magnitude is at least
// unusableInputMagnitude; NaNs and infinities have the largest magnitude bits of all.
constexpr std::uint32_t limitBias = signBit - 0x49800000u; // 0x49800000 holds 2^20
static_assert(1048576.0f == unusableInputMagnitude, "limitBias holds the bits of unusableInputMagnitude");

std::uint32_t bitsOf(float value) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

bool holdsUnusableSamples(const float* samples, int numSamples) noexcept
{
    std::uint32_t unusable = 0;
    for (int i = 0; i < numSamples; ++i)
        unusable |= (bitsOf(samples[i]) & magnitudeMask) + limitBias;
    return (unusable & signBit) != 0;
}

bool silenceUnusableSamples(float* samples, int numSamples) noexcept
{
    std::uint32_t unusable = 0;
    std::uint32_t any = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto bits = bitsOf(samples[i]);
        unusable |= (bits & magnitudeMask) + limitBias;
        any |= bits;
    }
    if ((unusable & signBit) == 0)
        return any == 0;

    any = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        if (!isUsableSample(samples[i]))
            samples[i] = 0.0f;
        any |= bitsOf(samples[i]);
    }
    return any == 0;
}
} // namespace zundrel
