/*
 * Decides whether the gap between two processed blocks counts as a pause: it must exceed one
 * block's duration plus the longest of the bypass, mix-topology and style ramps and the frequency
 * glide; a non-positive sample rate gives no fade and no pause.
 */
#include "processor/PluginProcessor_Pause.h"

#include "processor/PluginProcessor_FilterStage.h"
#include "processor/PluginProcessor_MixStage.h"

#include <algorithm>
#include <cmath>

namespace zundrel
{
double longestFadeSeconds(int oversamplingFactor, int blockLength, double sampleRate) noexcept
{
    if (sampleRate <= 0.0)
        return 0.0;
    const auto ramps = rampSecondsFor(oversamplingFactor);
    const double glideSteps = std::floor(frequencyGlideSeconds * sampleRate);
    // The glide takes glideSteps steps of one block each, so at 48 kHz with 512-sample blocks
    // every step lasts about 10.7 ms.
    const double glide = glideSteps * std::max(blockLength, 0) / sampleRate;
    return std::max({static_cast<double>(ramps.bypass), static_cast<double>(ramps.mixTopology),
                     static_cast<double>(ramps.style), glide});
}

bool isPause(PauseClock::duration idle, int oversamplingFactor, int blockLength, double sampleRate) noexcept
{
    if (sampleRate <= 0.0)
        return false;
    const double block = std::max(blockLength, 0) / sampleRate;
    return std::chrono::duration<double>(idle).count() >
           block + longestFadeSeconds(oversamplingFactor, blockLength, sampleRate);
}
} // namespace zundrel
