#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_InputGuard.h"
#include "tests/support/TestSignal.h"
#include "tests/unit/ProcessorTestHelpers.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// Input the chain cannot carry (NaN, infinities, magnitudes of 2^20 and more) is taken as silence: the output is
// finite and bit for bit what the same input with 0 in those places gives, in the block that holds them and in every
// block after it.

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace id = zundrel::params;
using zundrel::test::process;
using zundrel::test::setReal;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();
const float largestUsable = std::nextafter(zundrel::unusableInputMagnitude, 0.0f);

float tone(int channel, int index, float level)
{
    return static_cast<float>(
        level * zundrel::test::toneAndNoise({110.0, 165.0, 0.6, 3100.0, 0.3, 0.05}, channel, index, rate));
}

std::uint32_t bitsOf(float x)
{
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// Where the unusable samples go in a run of blocks: (block, channel, first sample, count, values cycled).
struct Placement
{
    int block;
    int channel;
    int start;
    int count;
    std::vector<float> values;
};

const std::vector<Placement>& placements()
{
    static const std::vector<Placement> all{
        {2, 0, 0, 1, {notANumber}},
        {3, 1, blockSize - 1, 1, {inf}},
        {4, 0, 100, 60, {notANumber, inf, -inf, 1e38f, -1e38f, largest, -largest, 1048576.0f, -3e6f}},
        {4, 1, 130, 60, {-inf, -notANumber, 1e30f}},
        {5, 0, 0, blockSize, {notANumber}},
        {5, 1, 0, blockSize, {-inf}},
        {6, 1, 7, 3, {2e9f}},
    };
    return all;
}

struct Setting
{
    int factor;
    bool toggleLeft;
    int inputChannels;
    int outputChannels;
};

// Runs twelve blocks of a loud tone through a fresh processor; with `unusable` the placements hold their values,
// without it 0. Returns every output sample and published level.
std::vector<float> run(const Setting& s, bool unusable)
{
    Processor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::canonicalChannelSet(s.inputChannels));
    layout.outputBuses.add(juce::AudioChannelSet::canonicalChannelSet(s.outputChannels));
    EXPECT_TRUE(p.setBusesLayout(layout));
    p.oversamplingFactor.store(s.factor);
    setReal(p, id::toggleLeft, s.toggleLeft ? 1.0f : 0.0f);
    setReal(p, id::saturationStyle, 3.0f);
    setReal(p, id::resonance, 1.0f);
    setReal(p, id::outputGain, 6.0f);
    p.prepareToPlay(rate, blockSize);

    std::vector<float> out;
    for (int block = 0; block < 12; ++block)
    {
        juce::AudioBuffer<float> buffer(std::max(s.inputChannels, s.outputChannels), blockSize);
        buffer.clear();
        for (int c = 0; c < s.inputChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(c, i, tone(c, block * blockSize + i, 1.5f));
        for (const auto& placed : placements())
            if (placed.block == block && placed.channel < s.inputChannels)
                for (int i = 0; i < placed.count; ++i)
                    buffer.setSample(placed.channel, placed.start + i,
                                     unusable ? placed.values[static_cast<size_t>(i) % placed.values.size()] : 0.0f);
        process(p, buffer);
        for (int c = 0; c < s.outputChannels; ++c)
            out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + blockSize);
        out.push_back(p.outputLevelLeft.load());
        out.push_back(p.outputLevelRight.load());
    }
    return out;
}
} // namespace

TEST(UnusableInput, RecognisesExactlyTheSamplesBeyondTheLimit)
{
    const float denormal = std::numeric_limits<float>::denorm_min();
    const struct
    {
        float value;
        bool usable;
    } cases[] = {{0.0f, true},          {-0.0f, true},          {denormal, true},    {1.0f, true},
                 {largestUsable, true}, {-largestUsable, true}, {1048576.0f, false}, {-1048576.0f, false},
                 {largest, false},      {inf, false},           {-inf, false},       {notANumber, false},
                 {-notANumber, false}};
    // Every position of an odd-sized block, so that every lane and the scalar tail of the vectorised scan see it.
    constexpr int size = 37;
    for (const auto& c : cases)
        for (int at = 0; at < size; ++at)
        {
            SCOPED_TRACE(::testing::Message() << c.value << " at " << at);
            std::vector<float> samples(size, 0.25f);
            samples[static_cast<size_t>(at)] = c.value;
            EXPECT_EQ(zundrel::isUsableSample(c.value), c.usable);
            EXPECT_EQ(zundrel::holdsUnusableSamples(samples.data(), size), !c.usable);

            zundrel::silenceUnusableSamples(samples.data(), size);
            EXPECT_EQ(bitsOf(samples[static_cast<size_t>(at)]), bitsOf(c.usable ? c.value : 0.0f));
            EXPECT_EQ(samples[static_cast<size_t>((at + 1) % size)], 0.25f);
        }
}

TEST(UnusableInput, SoundsAsSilenceAtEveryFactorTopologyAndLayout)
{
    std::vector<Setting> settings;
    for (int factor : {1, 2, 4, 8, 16})
        for (bool toggleLeft : {true, false})
            settings.push_back({factor, toggleLeft, 2, 2});
    for (int factor : {1, 16})
    {
        settings.push_back({factor, false, 1, 2});
        settings.push_back({factor, true, 1, 1});
    }

    for (const auto& s : settings)
    {
        SCOPED_TRACE(::testing::Message() << "x" << s.factor << (s.toggleLeft ? " on " : " off ") << s.inputChannels
                                          << " in, " << s.outputChannels << " out");
        const auto withUnusable = run(s, true);
        const auto withSilence = run(s, false);
        ASSERT_EQ(withUnusable.size(), withSilence.size());
        for (size_t i = 0; i < withUnusable.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(withUnusable[i])) << "value " << i;
            ASSERT_EQ(bitsOf(withUnusable[i]), bitsOf(withSilence[i])) << "value " << i;
        }
    }
}

// The loudest input still taken as audio, through every style at the settings that amplify most: every stage stays
// finite.
TEST(UnusableInput, TheLargestUsableInputStaysFiniteThroughEveryStyle)
{
    for (int factor : {1, 2, 4, 8, 16})
        for (int style = 0; style < zundrel::numSaturationStyles; ++style)
            for (bool toggleLeft : {true, false})
            {
                SCOPED_TRACE(::testing::Message()
                             << "x" << factor << " style " << style << (toggleLeft ? " on" : " off"));
                Processor p;
                p.oversamplingFactor.store(factor);
                setReal(p, id::saturationStyle, static_cast<float>(style));
                setReal(p, id::toggleLeft, toggleLeft ? 1.0f : 0.0f);
                setReal(p, id::resonance, 1.0f);
                setReal(p, id::inputGain, 1.0f);
                setReal(p, id::mix, 1.0f);
                setReal(p, id::outputGain, 6.0f);
                setReal(p, id::frequency, 2000.0f);
                setReal(p, id::bandwidth, 19000.0f);
                p.prepareToPlay(rate, blockSize);

                for (int block = 0; block < 4; ++block)
                {
                    juce::AudioBuffer<float> buffer(2, blockSize);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                        {
                            // Full-scale steps and a square wave near the band's upper edge at the largest usable
                            // value.
                            const int n = block * blockSize + i;
                            const float sign = (n / (c == 0 ? 3 : 97)) % 2 == 0 ? 1.0f : -1.0f;
                            buffer.setSample(c, i, sign * largestUsable);
                        }
                    process(p, buffer);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            ASSERT_TRUE(std::isfinite(buffer.getSample(c, i))) << "block " << block << " sample " << i;
                }
            }
}

// A host that sends a block before preparing gets its input back, with unusable samples as silence.
TEST(UnusableInput, NeverReachesTheOutputOfAnUnpreparedProcessor)
{
    Processor p;
    juce::AudioBuffer<float> buffer(2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(c, i, i % 5 == 0 ? (i % 2 == 0 ? notANumber : -inf) : 0.5f);
    process(p, buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(buffer.getSample(c, i), i % 5 == 0 ? 0.0f : 0.5f) << c << " " << i;
}
