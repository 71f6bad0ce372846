/*
 * Stateless rules for the band filters and oversampling; each function works only on its arguments
 * and keeps nothing between calls.
 */
#include "PluginProcessor_FilterStage.h"

#include <cmath>

namespace zundrel
{
BandEdges bandEdges(float lowEdgeHz, float bandwidthHz) noexcept
{
    BandEdges edges;
    edges.low = lowEdgeHz;
    edges.high = std::min(maxUpperEdgeHz, lowEdgeHz + bandwidthHz);

    // Example: low 19000, width 3000 gives high 20000; 19000 exceeds 17000, so low becomes 17000
    // and the width holds.
    if (edges.low > edges.high - bandwidthHz)
        edges.low = edges.high - bandwidthHz;

    return edges;
}

float limitCutoff(float cutoffHz, double filterSampleRate) noexcept
{
    const auto limit = static_cast<float>(maxCutoffRatio * filterSampleRate);
    return std::min(cutoffHz, limit);
}

float resonanceToQ(float resonance) noexcept
{
    return std::pow(10.0f, resonance * 12.0f / 20.0f);
}

bool needsFilterReset(float lastRawFrequency, float rawFrequency) noexcept
{
    // With no earlier positive frequency (0, negative or NaN) there is never a reset.
    if (!(lastRawFrequency > 0.0f))
        return false;

    const auto ratio = rawFrequency / lastRawFrequency;
    // Example: 1000 to 4000 Hz gives a ratio of 4 and resets; 1000 to 3999 Hz does not.
    return ratio >= 4.0f || ratio <= 0.25f;
}

bool isValidOversamplingFactor(int factor) noexcept
{
    return factor == 1 || factor == 2 || factor == 4 || factor == 8 || factor == 16;
}

int validOversamplingFactor(int factor) noexcept
{
    return isValidOversamplingFactor(factor) ? factor : 1;
}

int oversamplingStages(int factor) noexcept
{
    switch (factor)
    {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    default:
        return 0;
    }
}
} // namespace zundrel
