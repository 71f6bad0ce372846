#pragma once

#include <cmath>
#include <cstdint>

namespace zundrel::test
{
// The recipe of a deterministic test signal: a low tone per channel, one higher tone on both, and a little noise.
struct TestTones
{
    double lowLeftHz;
    double lowRightHz;
    double lowLevel;
    double highHz;
    double highLevel;
    double noiseLevel;
};

// Noise from -0.5 to 0.5, a hash of the channel and the sample index, the same on every run and machine.
inline double hashedNoise(int channel, int index)
{
    std::uint32_t state =
        static_cast<std::uint32_t>(index) * 747796405u + static_cast<std::uint32_t>(channel) * 2891336453u;
    state ^= state >> 16;
    state *= 0x7feb352du;
    state ^= state >> 15;
    return static_cast<double>(state & 0xffffu) / 65535.0 - 0.5;
}

// Sample `index` of the signal on `channel` (0 left, otherwise right) at the given rate.
inline double toneAndNoise(const TestTones& tones, int channel, int index, double sampleRate)
{
    constexpr double twoPi = 2.0 * 3.14159265358979;
    const double t = index / sampleRate;
    return tones.lowLevel * std::sin(twoPi * (channel == 0 ? tones.lowLeftHz : tones.lowRightHz) * t) +
           tones.highLevel * std::sin(twoPi * tones.highHz * t) + tones.noiseLevel * hashedNoise(channel, index);
}
} // namespace zundrel::test
