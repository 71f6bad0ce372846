#include <gtest/gtest.h>

#include "processor/PluginProcessor_MixStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

// The mix stage on its own: topology gains, output gain and clipping, the ramp lengths per factor and the shapes of
// the bypass and topology crossfades.

namespace
{
using zundrel::MixSettings;
using zundrel::MixStage;

constexpr double rate = 48000.0;

int remainingSteps(zundrel::LinearRamp ramp)
{
    int steps = 0;
    while (ramp.isSmoothing())
    {
        ramp.getNextValue();
        ++steps;
    }
    return steps;
}

struct Signals
{
    std::vector<float> x, f, y, old;

    Signals(int n, float xValue, float fValue, float yValue, float oldValue = 0.0f)
        : x(static_cast<size_t>(n), xValue), f(static_cast<size_t>(n), fValue), y(static_cast<size_t>(n), yValue),
          old(static_cast<size_t>(n), oldValue)
    {
    }
};

// One channel through a stage whose ramps were armed as on the first block (nothing fades).
std::vector<float> mixOnce(const MixSettings& settings, Signals s)
{
    MixStage stage;
    stage.prepare(rate, static_cast<int>(s.x.size()));
    stage.armBypassRamp(settings.effectOff ? 0.0f : 1.0f, 1, rate);
    stage.armMixTopologyRamp(settings.toggleLeftOn, 1, rate);
    zundrel::LinearRamp styleRamp;
    stage.process(settings, styleRamp, s.x.data(), s.f.data(), s.y.data(), s.old.data(), static_cast<int>(s.x.size()));
    return s.x;
}

MixSettings settingsFor(bool toggleLeftOn, float mix, float drive)
{
    MixSettings settings;
    settings.toggleLeftOn = toggleLeftOn;
    settings.mix = mix;
    settings.drive = drive;
    return settings;
}
} // namespace

TEST(MixStage, TopologyGainsOutputGainAndClipping)
{
    struct Case
    {
        const char* what;
        MixSettings settings;
        float x, f, y, expected;
    };
    auto gained = [](MixSettings s, float db, bool clip, float curve)
    {
        s.outputGainDb = db;
        s.clippingOn = clip;
        s.clipCurve = curve;
        return s;
    };
    const float soft = static_cast<float>(1.0 - std::exp(-1.3 * 1.9952623));
    const Case cases[] = {
        {"band added, mix 0, drive 0: 1.3 x", settingsFor(true, 0.0f, 0.0f), 0.5f, 0.2f, 0.3f, 0.65f},
        {"band added, mix 0, drive 1: 0.85 x", settingsFor(true, 0.0f, 1.0f), 0.5f, 0.2f, 0.3f, 0.425f},
        {"band added, mix 1, drive 1", settingsFor(true, 1.0f, 1.0f), 0.5f, 0.2f, 0.3f,
         0.85f * (0.73f * 0.5f + 0.27f * 0.3f)},
        {"input crossfaded, mix 0: 0.7 x", settingsFor(false, 0.0f, 0.4f), 0.5f, 0.2f, 0.3f, 0.35f},
        {"input crossfaded, mix 1: 0.4 (f + y)", settingsFor(false, 1.0f, 0.4f), 0.5f, 0.2f, 0.3f, 0.2f},
        {"input crossfaded, mix 0.5", settingsFor(false, 0.5f, 0.4f), 0.5f, 0.2f, 0.3f, 0.55f * 0.5f},
        {"+6 dB", gained(settingsFor(true, 0.0f, 0.0f), 6.0f, false, 0.0f), 1.0f, 0.0f, 0.0f, 1.3f * 1.9952623f},
        {"hard clip", gained(settingsFor(true, 0.0f, 0.0f), 6.0f, true, 0.0f), 1.0f, 0.0f, 0.0f, 1.0f},
        {"hard clip, negative", gained(settingsFor(true, 0.0f, 0.0f), 6.0f, true, 0.0f), -1.0f, 0.0f, 0.0f, -1.0f},
        {"soft clip", gained(settingsFor(true, 0.0f, 0.0f), 6.0f, true, 1.0f), 1.0f, 0.0f, 0.0f, soft},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (float out : mixOnce(c.settings, Signals(16, c.x, c.f, c.y)))
            ASSERT_NEAR(out, c.expected, 2e-6f);
    }
}

TEST(MixStage, RampLengthsPerOversamplingFactor)
{
    struct Case
    {
        int factor, bypass, topology;
    };
    const Case cases[] = {{1, 12000, 9600},  {2, 14400, 14400},  {4, 19200, 19200},
                          {8, 24000, 24000}, {16, 28800, 28800}, {3, 12000, 9600}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.factor);
        MixStage stage;
        stage.prepare(rate, 64);
        EXPECT_EQ(remainingSteps(stage.getPrePostRamp()), 0);

        stage.armBypassRamp(1.0f, c.factor, rate);
        stage.armMixTopologyRamp(true, c.factor, rate);
        EXPECT_EQ(remainingSteps(stage.getBypassRamp()), 0) << "the first block with the effect on arms nothing";
        EXPECT_EQ(remainingSteps(stage.getPrePostRamp()), 0) << "the first block arms no topology fade";

        stage.armBypassRamp(0.0f, c.factor, rate);
        stage.armMixTopologyRamp(false, c.factor, rate);
        EXPECT_EQ(remainingSteps(stage.getBypassRamp()), c.bypass);
        EXPECT_EQ(remainingSteps(stage.getPrePostRamp()), c.topology);
        EXPECT_EQ(stage.getLastBypassTarget(), 0.0f);
        EXPECT_EQ(stage.getLastToggleLeftTarget(), 0.0f);

        // The same states again arm nothing new.
        stage.armBypassRamp(0.0f, c.factor, rate);
        EXPECT_EQ(remainingSteps(stage.getBypassRamp()), c.bypass);
    }
}

// Effect off from the start fades processed to dry over the ramp, one step per sample; a re-prepare keeps it going.
TEST(MixStage, BypassFadeShapeAndEnd)
{
    MixStage stage;
    stage.prepare(rate, 12100);
    auto settings = settingsFor(true, 0.0f, 0.0f);
    settings.effectOff = true;
    stage.armBypassRamp(0.0f, 1, rate);
    stage.armMixTopologyRamp(true, 1, rate);
    stage.prepare(rate, 12100);
    EXPECT_EQ(remainingSteps(stage.getBypassRamp()), 12000);

    Signals s(12100, 1.0f, 0.0f, 0.0f);
    zundrel::LinearRamp styleRamp;
    stage.process(settings, styleRamp, s.x.data(), s.f.data(), s.y.data(), s.old.data(), 12100);
    for (int i : {0, 1, 5999, 11998})
    {
        const float b = 1.0f - static_cast<float>(i + 1) / 12000.0f;
        EXPECT_NEAR(s.x[static_cast<size_t>(i)], b * 1.3f + (1.0f - b), 1e-4f) << i;
    }
    for (int i : {11999, 12000, 12099})
        EXPECT_EQ(s.x[static_cast<size_t>(i)], 1.0f) << i;
}

// A topology switch fades the output from the old topology to the new one over the ramp; the style ramp's blend of
// incoming and outgoing style enters both.
TEST(MixStage, TopologyAndStyleCrossfades)
{
    MixStage stage;
    constexpr int n = 9600;
    stage.prepare(rate, n);
    stage.armBypassRamp(1.0f, 1, rate);
    stage.armMixTopologyRamp(false, 1, rate);
    stage.armMixTopologyRamp(true, 1, rate);
    ASSERT_EQ(remainingSteps(stage.getPrePostRamp()), n);

    zundrel::LinearRamp styleRamp;
    styleRamp.reset(4);
    styleRamp.setCurrentAndTargetValue(0.0f);
    styleRamp.setTargetValue(1.0f);

    // Band-added topology fading in over the input-crossfaded one, mix 1, drive 1: x 1, f 0, y 1, old style 0.
    Signals s(n, 1.0f, 0.0f, 1.0f, 0.0f);
    stage.process(settingsFor(true, 1.0f, 1.0f), styleRamp, s.x.data(), s.f.data(), s.y.data(), s.old.data(), n);
    // The topology ramp's own values, accumulated step by step as the stage's ramp accumulates them.
    juce::SmoothedValue<float> ramp;
    ramp.reset(n);
    ramp.setCurrentAndTargetValue(0.0f);
    ramp.setTargetValue(1.0f);
    for (int i = 0; i < n; ++i)
    {
        const float y = i < 3 ? 0.25f * static_cast<float>(i + 1) : 1.0f; // the style ramp a quarter per step
        const float tap = ramp.getCurrentValue();                         // a0 x + (1 - a0) f with x 1, f 0
        const float a = ramp.getNextValue();
        const float parallel = 0.4f * (tap + y);
        const float added = 0.85f * (0.73f * tap + 0.27f * y);
        const float expected = ramp.isSmoothing() ? a * added + (1.0f - a) * parallel : added;
        ASSERT_NEAR(s.x[static_cast<size_t>(i)], expected, 1e-6f) << i;
    }
}

// A run that the ramp writes at once must equal the additions one at a time, also where a run ends next to a binade's
// edge: values a few units from the edges, steps that are whole, half (ties) or fractional units, both signs.
TEST(LinearRamp, ExactRunsEqualOneAdditionAtATime)
{
    juce::Random random(0x7a11);
    int steps = 0;
    for (int trial = 0; trial < 20000; ++trial)
    {
        const int exponent = random.nextInt({-30, 30});
        const float unit = std::ldexp(1.0f, exponent - 23);
        const auto near = static_cast<float>(random.nextInt(40));
        const float magnitude = random.nextBool() ? std::ldexp(1.0f, exponent) + near * unit
                                                  : std::ldexp(1.0f, exponent + 1) - (near + 1.0f) * unit;
        const float value = random.nextBool() ? magnitude : -magnitude;
        const auto units = static_cast<float>(random.nextInt(12));
        const float fraction = trial % 3 == 0 ? 0.5f : random.nextFloat();
        const float step = (random.nextBool() ? 1.0f : -1.0f) * (units + fraction) * unit;

        const auto run = zundrel::exactRunOfSteps(value, step, 200);
        float serial = value;
        for (int k = 1; k <= run.count; ++k)
        {
            serial += step;
            ASSERT_EQ(value + static_cast<float>(k) * run.increment, serial)
                << value << " + " << step << ", step " << k << " of " << run.count;
        }
        steps += run.count;
    }
    EXPECT_GT(steps, 20000 * 20) << "most runs are long";
}

// The crossfade ramp against the JUCE ramp it reproduces: every value, every running flag and the state after each
// block, whether it steps one value at a time or fills blocks of values at once. The cases cross binades up and
// down, cross zero, round ties at every step, take steps below half a unit that leave the value where it is, and
// restart mid-ramp.
TEST(LinearRamp, StepsExactlyAsJuceSmoothedValue)
{
    struct Case
    {
        float start, target;
        int steps;
    };
    std::vector<Case> cases = {
        {0.0f, 1.0f, 959},
        {1.0f, 0.0f, 12000},
        {0.0f, 1.0f, 28800},
        {1.0f, 0.0f, 28800},
        {-1.0f, 1.0f, 5001},
        {0.3f, -0.7f, 777},
        {1.0f, 1.0f + 1500.0f * std::ldexp(1.0f, -23), 1000},
        {1000.0f, 1000.001f, 10000},
        {1e-30f, 1e-37f, 300},
        {3e38f, -3e38f, 64},
        {0.0f, 1.0f, 1},
    };
    juce::Random random(0x5eed);
    for (int i = 0; i < 300; ++i)
    {
        const float scale = std::ldexp(1.0f, random.nextInt({-20, 20}));
        cases.push_back({scale * (random.nextFloat() * 2.0f - 1.0f), scale * (random.nextFloat() * 2.0f - 1.0f),
                         1 + random.nextInt(20000)});
    }

    constexpr int blockSizes[] = {512, 1, 7, 2048, 96};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.target << " in " << c.steps);
        juce::SmoothedValue<float> reference(c.start);
        zundrel::LinearRamp ramp(c.start);
        reference.reset(c.steps);
        ramp.reset(c.steps);
        reference.setTargetValue(c.target);
        ramp.setTargetValue(c.target);

        std::vector<float> values(2049), running(2049);
        for (int block = 0; block < 40 && reference.isSmoothing(); ++block)
        {
            const int n = blockSizes[block % 5];
            if (block == 17)
            {
                // A new target mid-ramp starts a fresh ramp from the value reached.
                reference.setTargetValue(-c.start);
                ramp.setTargetValue(-c.start);
            }
            if (block % 3 == 2)
            {
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(ramp.getNextValue(), reference.getNextValue()) << "block " << block << " step " << i;
            }
            else
            {
                ramp.fill(values.data(), running.data(), n);
                ASSERT_EQ(values[0], reference.getCurrentValue());
                for (int i = 1; i <= n; ++i)
                {
                    const float expected = reference.getNextValue();
                    ASSERT_EQ(values[static_cast<size_t>(i)], expected) << "block " << block << " step " << i;
                    ASSERT_EQ(running[static_cast<size_t>(i)], reference.isSmoothing() ? 1.0f : 0.0f) << i;
                }
            }
            ASSERT_EQ(ramp.isSmoothing(), reference.isSmoothing());
            ASSERT_EQ(ramp.getCurrentValue(), reference.getCurrentValue());
            ASSERT_EQ(ramp.getTargetValue(), reference.getTargetValue());
        }
    }
}
