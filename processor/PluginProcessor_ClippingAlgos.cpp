#include "PluginProcessor_ClippingAlgos.h"

#include <cmath>

namespace zundrel
{
float softClip(float x) noexcept
{
    const auto sign = x > 0.0f ? 1.0 : (x < 0.0f ? -1.0 : 0.0);
    return static_cast<float>(sign * (1.0 - std::pow(2.7182818, -std::abs(static_cast<double>(x)))));
}

namespace
{
float levelFromSumOfSquares(float sumOfSquares, int numSamples) noexcept
{
    const auto r = std::sqrt(sumOfSquares / static_cast<float>(numSamples)) * 1.4142135f;
    if (!(r > 0.0f))
        return levelFloorDb;

    return std::max(20.0f * std::log10(r), levelFloorDb);
}
} // namespace

float blockLevelDb(const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return levelFloorDb;

    // Accumulated in sample order in single precision.
    float sumOfSquares = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        sumOfSquares += samples[i] * samples[i];
    return levelFromSumOfSquares(sumOfSquares, numSamples);
}

StereoLevels blockLevelsDb(const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return {levelFloorDb, levelFloorDb};

    // Two independent sums in sample order, so that their additions overlap.
    float sumLeft = 0.0f;
    float sumRight = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        sumLeft += left[i] * left[i];
        sumRight += right[i] * right[i];
    }
    return {levelFromSumOfSquares(sumLeft, numSamples), levelFromSumOfSquares(sumRight, numSamples)};
}

void prepareLevelSmoother(juce::SmoothedValue<float>& smoother, double sampleRate) noexcept
{
    smoother.reset(static_cast<int>(std::floor(levelFallSeconds * sampleRate)));
    smoother.setCurrentAndTargetValue(levelFloorDb);
}

float updateLevelSmoother(juce::SmoothedValue<float>& smoother, float newLevelDb, int numSamples) noexcept
{
    smoother.skip(numSamples);
    const auto shown = smoother.getCurrentValue();

    // A displayed value that is not finite (after an infinite sample) cannot fall linearly; it restarts from the
    // new level instead of turning into NaN.
    if (shown <= newLevelDb || !std::isfinite(shown))
    {
        smoother.setCurrentAndTargetValue(newLevelDb);
        return newLevelDb;
    }

    smoother.setTargetValue(newLevelDb);
    return shown;
}
} // namespace zundrel
