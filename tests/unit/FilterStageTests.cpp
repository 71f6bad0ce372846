#include "processor/PluginProcessor_FilterStage.h"
#include "processor/PluginProcessor_Oversampling.h"

#include <gtest/gtest.h>

using namespace zundrel;

TEST(FilterStage, BandEdges)
{
    struct Case
    {
        float low, width, expectedLow, expectedHigh;
    };
    const Case cases[] = {
        {20.0f, 19000.0f, 20.0f, 19020.0f},     // defaults
        {5000.0f, 19000.0f, 1000.0f, 20000.0f}, // upper edge held, band keeps its width
        {100.0f, 500.0f, 100.0f, 600.0f},
        {20000.0f, 20.0f, 19980.0f, 20000.0f},
    };
    for (const auto& c : cases)
    {
        const auto edges = bandEdges(c.low, c.width);
        EXPECT_FLOAT_EQ(edges.low, c.expectedLow) << c.low << " + " << c.width;
        EXPECT_FLOAT_EQ(edges.high, c.expectedHigh) << c.low << " + " << c.width;
    }
}

TEST(FilterStage, CutoffStaysBelowNyquistAtLowRates)
{
    EXPECT_EQ(limitCutoff(19020.0f, 48000.0), 19020.0f);
    EXPECT_EQ(limitCutoff(19020.0f, 44100.0), 19020.0f);
    for (double rate : {22050.0, 32000.0, 38000.0})
    {
        const auto cutoff = limitCutoff(20000.0f, rate);
        EXPECT_LT(cutoff, rate / 2) << rate;
        EXPECT_GT(cutoff, rate * 0.45) << rate;
    }
}

TEST(FilterStage, ResonanceMapsToQ)
{
    EXPECT_FLOAT_EQ(resonanceToQ(0.0f), 1.0f);
    EXPECT_NEAR(resonanceToQ(1.0f), 3.981f, 1.0e-3f);
    EXPECT_NEAR(resonanceToQ(0.5f), 1.995f, 1.0e-3f);
}

TEST(FilterStage, ResetOnlyOnJumpsOfFourOrMore)
{
    EXPECT_TRUE(needsFilterReset(100.0f, 500.0f));  // ratio 5
    EXPECT_FALSE(needsFilterReset(100.0f, 300.0f)); // ratio 3
    EXPECT_TRUE(needsFilterReset(100.0f, 400.0f));
    EXPECT_TRUE(needsFilterReset(500.0f, 100.0f));
    EXPECT_TRUE(needsFilterReset(400.0f, 100.0f));
    EXPECT_FALSE(needsFilterReset(300.0f, 100.0f));
    EXPECT_FALSE(needsFilterReset(0.0f, 20000.0f)); // nothing seen yet
}

TEST(Oversampling, FactorsStagesAndLatency)
{
    const std::pair<int, int> valid[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}};
    float lastLatency = -1.0f;
    for (auto [factor, stages] : valid)
    {
        EXPECT_EQ(validOversamplingFactor(factor), factor);
        EXPECT_EQ(oversamplingStages(factor), stages);

        const auto oversampler = makeOversampler(factor);
        EXPECT_EQ(oversampler->getOversamplingFactor(), static_cast<size_t>(factor));

        const auto latency = reportedLatencySamples(*oversampler);
        if (factor == 1)
        {
            EXPECT_EQ(latency, 0);
        }
        else
        {
            EXPECT_EQ(latency, juce::roundToInt(oversampler->getLatencyInSamples()));
            EXPECT_GT(oversampler->getLatencyInSamples(), lastLatency);
        }
        lastLatency = oversampler->getLatencyInSamples();
    }

    for (int invalid : {0, -4, 3, 5, 32, 1000})
    {
        EXPECT_FALSE(isValidOversamplingFactor(invalid)) << invalid;
        EXPECT_EQ(validOversamplingFactor(invalid), 1) << invalid;
        EXPECT_EQ(oversamplingStages(invalid), 0) << invalid;
    }
}
