/*
 * Checks the filter stage's helpers (band edges, cutoff limit, resonance-to-Q mapping and reset
 * decision) and the oversampling helpers against fixed expected values, without running audio
 * through any of them.
 */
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
    // In the second case 5000 + 19000 would end at 24000, so the high edge is held at 20000 and
    // the low edge moves down to 20000 − 19000 = 1000; the last case is the same hold with a
    // narrow band.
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
    // Below 44.1 kHz the 20 kHz request must land between 45% and 50% of the rate, so at 32000 Hz
    // it must be between 14400 and 16000 Hz.
    for (double rate : {22050.0, 32000.0, 38000.0})
    {
        const auto cutoff = limitCutoff(20000.0f, rate);
        EXPECT_LT(cutoff, rate / 2) << rate;
        EXPECT_GT(cutoff, rate * 0.45) << rate;
    }
}

TEST(FilterStage, ResonanceMapsToQ)
{
    // The three expected values fit Q = 10^(0.6·r): 10^0.6 ≈ 3.981 at r = 1 and 10^0.3 ≈ 1.995 at
    // r = 0.5.
    EXPECT_FLOAT_EQ(resonanceToQ(0.0f), 1.0f);
    EXPECT_NEAR(resonanceToQ(1.0f), 3.981f, 1.0e-3f);
    EXPECT_NEAR(resonanceToQ(0.5f), 1.995f, 1.0e-3f);
}

TEST(FilterStage, ResetOnlyOnJumpsOfFourOrMore)
{
    EXPECT_TRUE(needsFilterReset(100.0f, 500.0f));  // ratio 5
    EXPECT_FALSE(needsFilterReset(100.0f, 300.0f)); // ratio 3
    // A ratio of exactly four resets in both directions, so the limit is inclusive.
    EXPECT_TRUE(needsFilterReset(100.0f, 400.0f));
    EXPECT_TRUE(needsFilterReset(500.0f, 100.0f));
    EXPECT_TRUE(needsFilterReset(400.0f, 100.0f));
    EXPECT_FALSE(needsFilterReset(300.0f, 100.0f));
    EXPECT_FALSE(needsFilterReset(0.0f, 20000.0f)); // nothing seen yet
}

TEST(Oversampling, FactorsStagesAndLatency)
{
    // The oversampler's latency in base-rate samples, fractional and as reported to the host (rounded).
    struct Case
    {
        int factor;
        int stages;
        float latency;
        int reported;
    };
    // The reported latency is the fractional one rounded to the nearest sample, so 4.95 becomes 5
    // and 5.21 also becomes 5, while factor 1 has no stage and no latency.
    const Case valid[] = {
        {1, 0, 0.0f, 0}, {2, 1, 3.137321f, 3}, {4, 2, 4.4326725f, 4}, {8, 3, 4.9513907f, 5}, {16, 4, 5.2107496f, 5}};
    for (const auto& c : valid)
    {
        SCOPED_TRACE(c.factor);
        EXPECT_EQ(validOversamplingFactor(c.factor), c.factor);
        EXPECT_EQ(oversamplingStages(c.factor), c.stages);

        const auto oversampler = makeOversampler(c.factor);
        EXPECT_EQ(oversampler->getOversamplingFactor(), static_cast<size_t>(c.factor));
        if (c.factor > 1)
        {
            EXPECT_NEAR(oversampler->getLatencyInSamples(), c.latency, 1e-5f);
        }
        EXPECT_EQ(reportedLatencySamples(*oversampler), c.reported);
    }

    for (int invalid : {0, -4, 3, 5, 32, 1000})
    {
        EXPECT_FALSE(isValidOversamplingFactor(invalid)) << invalid;
        EXPECT_EQ(validOversamplingFactor(invalid), 1) << invalid;
        EXPECT_EQ(oversamplingStages(invalid), 0) << invalid;
    }
}
