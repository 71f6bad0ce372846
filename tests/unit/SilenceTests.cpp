#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_Silence.h"
#include "tests/unit/ProcessorTestAccess.h"
#include "tests/unit/ProcessorTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

// Silence costs next to nothing: once the chain has shown that a silent block leaves it exactly where it was, the
// following silent blocks replay that block. The output and the meter must stay bit for bit what the whole chain
// gives.

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace id = zundrel::params;
using zundrel::test::process;
using zundrel::test::setReal;

constexpr double rate = 48000.0;

// One input block: a tone, silence, or silence with a single click at `clickAt`.
enum class Input
{
    tone,
    silence,
    click
};

struct Step
{
    Input input;
    int blocks;
    std::function<void(Processor&)> change; // applied before the step's first block
};

struct Run
{
    std::vector<std::uint32_t> outputBits;
    std::vector<float> meter;
    int blocksAtRest = 0; // blocks after which a silent block was recorded for replaying
};

Run runSteps(int factor, int blockSize, int clickAt, bool lowBand, const std::vector<Step>& steps, bool replaySilence)
{
    Processor p;
    if (lowBand)
    {
        setReal(p, id::frequency, 100.0f);
        setReal(p, id::bandwidth, 2000.0f);
    }
    p.oversamplingFactor.store(factor);
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
    ProcessorTestAccess::setReplaySilence(p, replaySilence);

    Run run;
    int sample = 0;
    for (const auto& step : steps)
    {
        if (step.change)
            step.change(p);
        for (int block = 0; block < step.blocks; ++block, sample += blockSize)
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto t = static_cast<double>(sample + i) / rate;
                    if (step.input == Input::tone)
                        buffer.setSample(c, i, static_cast<float>(0.6 * std::sin(2.0 * M_PI * (220.0 + 90 * c) * t)));
                }
            if (step.input == Input::click)
                buffer.setSample(0, clickAt, 0.8f);

            process(p, buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    std::uint32_t bits;
                    const float y = buffer.getSample(c, i);
                    std::memcpy(&bits, &y, sizeof bits);
                    run.outputBits.push_back(bits);
                }
            run.meter.push_back(p.outputLevelLeft.load());
            run.meter.push_back(p.outputLevelRight.load());
            run.blocksAtRest += ProcessorTestAccess::silenceRecorded(p) ? 1 : 0;
        }
    }
    return run;
}

struct SilenceCase
{
    int factor;
    int blockSize;
    int clickAt;
    bool lowBand; // a band from 100 Hz to 2.1 kHz instead of the default one
};

// The filters' states take a few seconds of silence to settle (the lowest band edge decays slowest).
constexpr int restSeconds = 6;
} // namespace

// Sound, silence until the chain rests, a click, silence again, a style change during silence (its fade ends within
// the block) and a click right after it: bit for bit the whole chain's output and meter, at every factor, with the
// click inside a style batch and at the block's first and last sample.
TEST(Silence, ReplayingKeepsTheChainsOutputAndMeterBitForBit)
{
    // At the base rate the default band's low-pass sits close to half the sample rate, where on silence its states
    // would wander among the smallest normal floats for good; snapped to zero after each block, they come to rest.
    const SilenceCase cases[] = {{1, 512, 301, true}, {2, 512, 0, false}, {4, 256, 255, false}, {8, 512, 77, false},
                                 {16, 128, 5, false}, {1, 37, 13, true},  {1, 512, 100, false}};
    for (const auto& c : cases)
    {
        const int restBlocks = static_cast<int>(restSeconds * rate) / c.blockSize;
        const std::vector<Step> steps = {
            {Input::tone, 40, nullptr},
            {Input::silence, restBlocks, nullptr},
            {Input::click, 1, nullptr},
            {Input::silence, restBlocks, nullptr},
            {Input::silence, 3, [](Processor& p) { setReal(p, id::saturationStyle, 4.0f); }},
            {Input::click, 1, nullptr},
            {Input::silence, 20, nullptr},
        };
        const auto replaying = runSteps(c.factor, c.blockSize, c.clickAt, c.lowBand, steps, true);
        const auto whole = runSteps(c.factor, c.blockSize, c.clickAt, c.lowBand, steps, false);

        EXPECT_GT(replaying.blocksAtRest, restBlocks / 2)
            << "factor " << c.factor << (c.lowBand ? " low band" : " default band") << ": the chain never came to rest";
        ASSERT_EQ(replaying.outputBits.size(), whole.outputBits.size());
        size_t firstDifference = 0;
        while (firstDifference < whole.outputBits.size() &&
               replaying.outputBits[firstDifference] == whole.outputBits[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, whole.outputBits.size()) << "factor " << c.factor << " block size " << c.blockSize
                                                            << ": outputs differ at value " << firstDifference;
        EXPECT_EQ(replaying.meter, whole.meter) << "factor " << c.factor;

        // At rest, before the second click's step, the output is exact silence.
        const auto values = static_cast<size_t>(2 * c.blockSize);
        const auto lastRestingBlock = static_cast<size_t>(40 + 2 * restBlocks);
        const auto first = whole.outputBits.begin() + static_cast<std::ptrdiff_t>(lastRestingBlock * values);
        EXPECT_TRUE(
            std::all_of(first, first + static_cast<std::ptrdiff_t>(values), [](auto bits) { return bits == 0; }))
            << "factor " << c.factor << ": the resting output is not +0";
    }
}

TEST(Silence, OnlyPositiveZeroIsSilence)
{
    juce::AudioBuffer<float> buffer(2, 64);
    juce::dsp::AudioBlock<float> block(buffer);
    for (float sound : {-0.0f, std::numeric_limits<float>::denorm_min()})
    {
        buffer.clear();
        EXPECT_TRUE(zundrel::isSilent(block, 2));
        buffer.setSample(1, 40, sound);
        EXPECT_FALSE(zundrel::isSilent(block, 2)) << sound;
        EXPECT_TRUE(zundrel::isSilent(block, 1)) << "only the input channels count";
    }
}
