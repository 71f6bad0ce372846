/*
 * Checks the per-sample clipper, the block level in decibels and the meter smoother. clipSample
 * returns the input unchanged when switched off and otherwise picks a curve by the selector.
 * blockLevelDb turns a block into decibels relative to a full-scale sine, with a floor of −100 for
 * silence and bad samples. prepareLevelSmoother is called once and updateLevelSmoother once per
 * block, so the shown level jumps up at once and falls linearly over half a second.
 */
#include "processor/PluginProcessor_ClippingAlgos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace zundrel;

TEST(Clipping, CurvesAndSwitch)
{
    struct Case
    {
        float in;
        bool on;
        float selector;
        float expected;
    };
    // Selector 0 clamps to ±1, and selector 1 gives the soft curve, e.g. 1 − e^−1.5 ≈ 0.7769 for
    // 1.5 and its mirror −0.9502 for −3. With the switch off, each input comes back unchanged.
    const Case cases[] = {
        {1.5f, true, 0.0f, 1.0f},    {-3.0f, true, 0.0f, -1.0f},    {0.5f, true, 0.0f, 0.5f},
        {1.5f, true, 1.0f, 0.7769f}, {-3.0f, true, 1.0f, -0.9502f}, {1.0f, true, 1.0f, 0.6321f},
        {0.0f, true, 1.0f, 0.0f},    {1.5f, false, 0.0f, 1.5f},     {-3.0f, false, 1.0f, -3.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(clipSample(c.in, c.on, c.selector), c.expected, 5.0e-5)
            << c.in << (c.on ? " on " : " off ") << c.selector;

    // The soft curve uses 2.7182818, not e, and never reaches 1.
    EXPECT_FLOAT_EQ(softClip(2.0f), static_cast<float>(1.0 - std::pow(2.7182818, -2.0)));
    EXPECT_LT(softClip(10.0f), 1.0f);
    EXPECT_GT(softClip(-10.0f), -1.0f);
}

namespace
{
// A whole number of periods fills the block exactly, so the RMS is amplitude/√2 and a full-scale
// sine reads 0 dB.
std::vector<float> sineBlock(int numSamples, int periods, float amplitude)
{
    std::vector<float> block((size_t)numSamples);
    for (int i = 0; i < numSamples; ++i)
        block[(size_t)i] = amplitude * std::sin(2.0f * juce::MathConstants<float>::pi *
                                                static_cast<float>(periods * i) / static_cast<float>(numSamples));
    return block;
}
} // namespace

TEST(BlockLevel, SineReferencedDecibelsWithFloor)
{
    const auto sine = sineBlock(512, 8, 1.0f);
    EXPECT_NEAR(blockLevelDb(sine.data(), 512), 0.0f, 0.01f);

    const auto halfSine = sineBlock(512, 8, 0.5f);
    EXPECT_NEAR(blockLevelDb(halfSine.data(), 512), -6.02f, 0.01f);

    const std::vector<float> square{1.0f, -1.0f, 1.0f, -1.0f};
    // Alternating ±1 has RMS 1, which is √2 above the sine's RMS, hence 20·log10(√2) ≈ +3.01 dB.
    EXPECT_NEAR(blockLevelDb(square.data(), 4), 3.01f, 0.01f);

    const std::vector<float> silence(64, 0.0f);
    EXPECT_EQ(blockLevelDb(silence.data(), 64), -100.0f);

    const std::vector<float> whisper(64, 1.0e-7f);
    // 1e-7 is far below the floor, so it reads as silence.
    EXPECT_EQ(blockLevelDb(whisper.data(), 64), -100.0f);

    std::vector<float> withNaN(64, 0.5f);
    withNaN[10] = std::numeric_limits<float>::quiet_NaN();
    // A single NaN sample drops the whole block to the floor.
    EXPECT_EQ(blockLevelDb(withNaN.data(), 64), -100.0f);

    std::vector<float> withInf(64, 0.5f);
    withInf[3] = std::numeric_limits<float>::infinity();
    // An infinite sample is not floored: the level itself comes back as +inf.
    EXPECT_EQ(blockLevelDb(withInf.data(), 64), std::numeric_limits<float>::infinity());
}

TEST(LevelMeter, InstantRiseAndLinearHalfSecondFall)
{
    juce::SmoothedValue<float> meter;
    prepareLevelSmoother(meter, 48000.0);
    EXPECT_EQ(meter.getCurrentValue(), -100.0f);

    const auto sine = sineBlock(512, 8, 1.0f);
    const auto sineLevel = blockLevelDb(sine.data(), 512);
    EXPECT_EQ(updateLevelSmoother(meter, sineLevel, 512), sineLevel);

    // The first silent block still shows the sine; each later one 512 x 100 / 24000 = 2.13 dB less.
    EXPECT_EQ(updateLevelSmoother(meter, -100.0f, 512), sineLevel);
    EXPECT_NEAR(updateLevelSmoother(meter, -100.0f, 512), sineLevel - 2.1333f, 1.0e-3f);
    EXPECT_NEAR(updateLevelSmoother(meter, -100.0f, 512), sineLevel - 2 * 2.1333f, 1.0e-3f);

    // The floor is reached 24000 samples after the first silent block, with the 48th silent block.
    float shown = 0.0f;
    // Blocks 4 to 47 bring the fall to 46 steps, or 23552 samples. That is still short of 24000,
    // so the level stays above −100. The next step passes 24000 and lands exactly on the floor.
    for (int block = 4; block <= 47; ++block)
        shown = updateLevelSmoother(meter, -100.0f, 512);
    EXPECT_GT(shown, -100.0f);
    EXPECT_EQ(updateLevelSmoother(meter, -100.0f, 512), -100.0f);

    // A louder block interrupts the fall at once.
    EXPECT_EQ(updateLevelSmoother(meter, -20.0f, 512), -20.0f);
}

TEST(LevelMeter, RecoversAfterAnInfiniteLevel)
{
    juce::SmoothedValue<float> meter;
    prepareLevelSmoother(meter, 48000.0);

    const auto inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(updateLevelSmoother(meter, inf, 512), inf);
    // A finite level replaces +inf at once instead of falling from infinity. The fall then starts
    // from −12, at 88 × 512 / 24000 ≈ 1.88 dB per block, so the step follows the distance to the
    // −100 floor.
    EXPECT_EQ(updateLevelSmoother(meter, -12.0f, 512), -12.0f);
    EXPECT_EQ(updateLevelSmoother(meter, -100.0f, 512), -12.0f);
    EXPECT_NEAR(updateLevelSmoother(meter, -100.0f, 512), -12.0f - 88.0f * 512.0f / 24000.0f, 1.0e-3f);
}
