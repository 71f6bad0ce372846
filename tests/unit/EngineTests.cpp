#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_FilterStage.h"
#include "processor/PluginProcessor_Oversampling.h"
#include "processor/PluginProcessor_SaturationAlgos.h"
#include "tests/support/TestSignal.h"
#include "tests/unit/ProcessorTestHelpers.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// The engine as a whole: the processor against a plain sample-by-sample model of the chain, the band filters and
// the oversampler through their audible effect, and robustness at the edges of what hosts send.

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace id = zundrel::params;
using zundrel::test::process;
using zundrel::test::realValue;
using zundrel::test::setReal;

// Two tones and a little deterministic noise per channel, loud enough to drive every style hard.
float testSignal(int channel, int index, double rate, float amplitude = 0.9f)
{
    const auto sample = zundrel::test::toneAndNoise({110.0, 147.0, 0.75, 2750.0, 0.2625, 0.05}, channel, index, rate);
    return amplitude * static_cast<float>(sample);
}

juce::AudioBuffer<float> signalBlock(int channels, int samples, int start, double rate, float amplitude = 0.9f)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample(c, i, testSignal(c, start + i, rate, amplitude));
    return buffer;
}

// The chain one sample at a time, written from the behaviour the engine must have: mirrors read at the block
// start, glide and reset of the lower edge, band edges, ramps armed per block and advanced channel after channel per
// processed sample, the styles through their scalar forms, the two mix topologies, output gain, clipping and bypass,
// all of it between the oversampler's way up and down when the factor is 2 or more. It is an independent model of
// the engine, not a copy of its code: a change of the engine's behaviour must change this model too.
struct ReferenceChain
{
    double rate = 0.0;
    int factor = 1;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    juce::dsp::StateVariableTPTFilter<float> lowPass, highPass;
    juce::SmoothedValue<float> styleRamp, mixRamp, bypassRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> glide{1.0f};
    float lastStyle = -1.0f, previousStyle = -1.0f, lastToggle = -1.0f, lastBypass = -1.0f, lastRaw = 0.0f;

    void prepare(double sampleRate, int blockSize, int channels, int oversamplingFactor)
    {
        rate = sampleRate;
        factor = oversamplingFactor;
        oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
            2, static_cast<size_t>(std::log2(factor)), juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
            false);
        oversampler->initProcessing(static_cast<size_t>(blockSize));
        styleRamp.reset(sampleRate, 0.02);
        mixRamp.reset(sampleRate, 0.02);
        glide.reset(sampleRate, 0.001);
        glide.setCurrentAndTargetValue(20.0f);
        for (auto* filter : {&lowPass, &highPass})
        {
            filter->prepare({sampleRate * factor, static_cast<juce::uint32>(blockSize * factor),
                             static_cast<juce::uint32>(channels)});
            filter->reset();
            filter->setResonance(1.0f);
        }
        lowPass.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
        highPass.setType(juce::dsp::StateVariableTPTFilterType::highpass);
    }

    // Ramp lengths in seconds (bypass, style, topology) for the factor.
    std::array<float, 3> rampSeconds() const
    {
        switch (factor)
        {
        case 2:
            return {0.3f, 0.03f, 0.3f};
        case 4:
            return {0.4f, 0.04f, 0.4f};
        case 8:
            return {0.5f, 0.05f, 0.5f};
        case 16:
            return {0.6f, 0.06f, 0.6f};
        default:
            return {0.25f, 0.02f, 0.2f};
        }
    }

    static void arm(juce::SmoothedValue<float>& ramp, float seconds, double rate, float from, float to)
    {
        ramp.reset(static_cast<int>(std::floor(static_cast<double>(seconds) * rate)));
        ramp.setCurrentAndTargetValue(from);
        ramp.setTargetValue(to);
    }

    void process(Processor& p, juce::AudioBuffer<float>& buffer, int inputChannels)
    {
        const float raw = realValue(p, id::frequency);
        glide.setTargetValue(raw);
        float lo = glide.getNextValue();
        if (lastRaw > 0.0f && (raw / lastRaw >= 4.0f || raw / lastRaw <= 0.25f))
        {
            lowPass.reset();
            highPass.reset();
        }
        lastRaw = raw;
        const float bw = realValue(p, id::bandwidth);
        const float hi = std::min(20000.0f, lo + bw);
        if (lo > hi - bw)
            lo = hi - bw;
        lowPass.setCutoffFrequency(hi);
        highPass.setCutoffFrequency(lo);
        lowPass.setResonance(std::pow(10.0f, realValue(p, id::resonance) * 12.0f / 20.0f));

        const float bypass = realValue(p, id::bypass);
        const float bypassTarget = bypass != 0.0f ? 1.0f : 0.0f;
        if (lastBypass == -1.0f || lastBypass != bypassTarget)
        {
            const float start = (bypass == 0.0f || lastBypass == -1.0f) ? 1.0f : 0.0f;
            lastBypass = bypassTarget;
            arm(bypassRamp, rampSeconds()[0], rate, start, bypassTarget);
        }

        const float style = realValue(p, id::saturationStyle);
        if (style != lastStyle)
        {
            previousStyle = lastStyle;
            arm(styleRamp, rampSeconds()[1], rate, 0.0f, 1.0f);
            lastStyle = style;
        }
        const float g = realValue(p, id::inputGain);
        const float d = style == 6.0f ? static_cast<float>(g * 1.22) : g;

        const bool leftOn = realValue(p, id::toggleLeft) > 0.5f;
        const float toggleTarget = leftOn ? 1.0f : 0.0f;
        if (lastToggle == -1.0f || lastToggle != toggleTarget)
        {
            const float start = lastToggle == -1.0f ? 1.0f : 0.0f;
            lastToggle = toggleTarget;
            arm(mixRamp, rampSeconds()[2], rate, start, 1.0f);
        }

        const float m = realValue(p, id::mix);
        const float V = std::pow(10.0f, 0.05f * realValue(p, id::outputGain));
        const float C = 1.3f + (0.85f - 1.3f) * (1.0f - (1.0f - g) * (1.0f - g) * (1.0f - g));
        const bool clipOn = realValue(p, id::clippingFlag) > 0.5f;
        const bool hard = realValue(p, id::toggleRight) > 0.5f;

        juce::dsp::AudioBlock<float> hostBlock(buffer);
        auto work = factor >= 2 ? oversampler->processSamplesUp(hostBlock) : hostBlock;
        for (int c = 0; c < inputChannels; ++c)
            for (int i = 0; i < static_cast<int>(work.getNumSamples()); ++i)
            {
                const float x = work.getSample(c, i);
                const float f = highPass.processSample(c, lowPass.processSample(c, x));
                float tap = leftOn ? x : f;
                if (mixRamp.isSmoothing())
                {
                    const float a0 = mixRamp.getCurrentValue();
                    tap = leftOn ? a0 * x + (1 - a0) * f : a0 * f + (1 - a0) * x;
                }

                const float yNew = zundrel::applyStyle(static_cast<int>(style), f, d, 0.85f);
                float y = yNew;
                if (styleRamp.isSmoothing())
                {
                    const float a = styleRamp.getNextValue();
                    const float yOld =
                        previousStyle < 0 ? f : zundrel::applyStyle(static_cast<int>(previousStyle), f, d, 0.85f);
                    if (styleRamp.isSmoothing())
                        y = a * yNew + (1 - a) * yOld;
                }

                const float a = mixRamp.getNextValue();
                const float A = (0.7f * (1 - m) + 0.4f * m) * ((1 - m) * x + m * tap + m * y);
                const float B = C * ((1 - 0.27f * m) * tap + 0.27f * m * y);
                float out;
                if (mixRamp.isSmoothing())
                    out = leftOn ? a * B + (1 - a) * A : a * A + (1 - a) * B;
                else
                    out = leftOn ? static_cast<float>(C * ((1.0 - 0.27 * m) * tap + 0.27 * m * y)) : A;
                out *= V;

                if (clipOn)
                    out = hard ? (out > 1 ? 1.0f : std::max(-1.0f, out))
                               : static_cast<float>((out > 0 ? 1.0 : (out < 0 ? -1.0 : 0.0)) *
                                                    (1.0 - std::pow(2.7182818, -std::abs(double(out)))));

                float result = out;
                if (bypassRamp.isSmoothing())
                {
                    const float b = bypassRamp.getNextValue();
                    if (bypassRamp.isSmoothing())
                        result = b * out + (1 - b) * x;
                }
                if (bypass == 0.0f && !bypassRamp.isSmoothing())
                    result = x;
                work.setSample(c, i, result);
            }
        if (factor >= 2)
            oversampler->processSamplesDown(hostBlock);
    }
};

struct Change
{
    int block;
    const char* parameterId;
    float value;
};

// Runs the processor and the model side by side over `blocks` blocks, applying the changes at block starts, and
// returns the largest output difference.
float largestDifferenceFromModel(const std::vector<Change>& changes, int blocks, int blockSize, bool monoInput,
                                 int factor = 1)
{
    constexpr double rate = 48000.0;
    Processor p;
    p.oversamplingFactor.store(factor);
    if (monoInput)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::stereo());
        EXPECT_TRUE(p.setBusesLayout(layout));
    }
    p.prepareToPlay(rate, blockSize);
    ReferenceChain model;
    model.prepare(rate, blockSize, 2, factor);

    float largest = 0.0f;
    for (int block = 0; block < blocks; ++block)
    {
        for (const auto& change : changes)
            if (change.block == block)
                setReal(p, change.parameterId, change.value);

        auto actual = signalBlock(2, blockSize, block * blockSize, rate);
        auto expected = actual;
        if (monoInput)
        {
            actual.clear(1, 0, blockSize);
            expected.clear(1, 0, blockSize);
        }
        process(p, actual);
        model.process(p, expected, monoInput ? 1 : 2);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                largest = std::max(largest, std::abs(actual.getSample(c, i) - expected.getSample(c, i)));
    }
    return largest;
}
} // namespace

// Style changes with their fades (first block, change at a block start, a second change mid-fade, a fade into
// "Sizzle" with its own drive), topology and bypass fades, glides with and without filter reset, resonance,
// clipping, with and without oversampling: the block-wise engine gives the sample-by-sample result.
TEST(Engine, MatchesTheSampleBySampleChain)
{
    const std::vector<Change> styleChanges{{3, id::saturationStyle, 2.0f},  {4, id::saturationStyle, 4.0f},
                                           {9, id::saturationStyle, 6.0f},  {9, id::inputGain, 0.9f},
                                           {14, id::saturationStyle, 5.0f}, {14, id::mix, 1.0f},
                                           {17, id::saturationStyle, 3.0f}, {21, id::saturationStyle, 1.0f}};
    EXPECT_LT(largestDifferenceFromModel(styleChanges, 26, 256, false), 2.0e-5f);

    const std::vector<Change> switches{
        {2, id::toggleLeft, 0.0f},     {5, id::bypass, 0.0f},          {7, id::bypass, 1.0f},
        {8, id::clippingFlag, 1.0f},   {8, id::outputGain, 6.0f},      {11, id::toggleRight, 1.0f},
        {12, id::toggleLeft, 1.0f},    {13, id::frequency, 100.0f},    {16, id::frequency, 500.0f},
        {19, id::frequency, 300.0f},   {20, id::bandwidth, 3000.0f},   {22, id::resonance, 1.0f},
        {24, id::frequency, 12000.0f}, {25, id::saturationStyle, 6.0f}};
    EXPECT_LT(largestDifferenceFromModel(switches, 120, 512, false), 2.0e-5f);

    EXPECT_LT(largestDifferenceFromModel(switches, 30, 512, true), 2.0e-5f);

    for (int factor : {2, 4})
    {
        SCOPED_TRACE(factor);
        EXPECT_LT(largestDifferenceFromModel(styleChanges, 26, 256, false, factor), 2.0e-5f);
        EXPECT_LT(largestDifferenceFromModel(switches, 30, 256, false, factor), 2.0e-5f);
    }
}

namespace
{
// Peak of the second half of the output for a steady sine through a band of [1000, 3000] Hz with an output that is
// 0.74 times the band: parallel topology, mix 1, drive 0 and "Summertime" (exactly 0.85 s at drive 0).
float bandPeak(double sineHz, int factor)
{
    constexpr double rate = 48000.0;
    Processor p;
    p.oversamplingFactor.store(factor);
    setReal(p, id::frequency, 1000.0f);
    setReal(p, id::bandwidth, 2000.0f);
    setReal(p, id::toggleLeft, 0.0f);
    setReal(p, id::mix, 1.0f);
    setReal(p, id::inputGain, 0.0f);
    setReal(p, id::saturationStyle, 5.0f);
    setReal(p, id::outputGain, 0.0f);
    p.prepareToPlay(rate, 480);

    // The lower edge glides up from its 20 Hz start over 48 blocks; the peak is taken after that.
    float peak = 0.0f;
    for (int block = 0; block < 80; ++block)
    {
        juce::AudioBuffer<float> buffer(2, 480);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                buffer.setSample(c, i,
                                 0.5f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * sineHz *
                                                                    (block * 480 + i) / rate)));
        process(p, buffer);
        if (block >= 60)
            for (int i = 0; i < 480; ++i)
                peak = std::max(peak, std::abs(buffer.getSample(0, i)));
    }
    return peak / (0.74f * 0.5f);
}
} // namespace

// The band passes a sine inside it and attenuates one far below its lower edge, with and without oversampling (at
// factor 4 the filters run at 192 kHz; prepared at the wrong rate, the band would sit elsewhere).
TEST(Engine, BandPassesItsInsideAndAttenuatesFarBelow)
{
    for (int factor : {1, 4})
    {
        SCOPED_TRACE(factor);
        const auto inside = bandPeak(1800.0, factor);
        EXPECT_GT(inside, 0.7f);
        EXPECT_LT(inside, 1.5f);
        EXPECT_LT(bandPeak(60.0, factor), 0.01f);
        EXPECT_LT(bandPeak(20000.0, factor), 0.1f);
    }
}

// A change of the lower edge glides in log-frequency over floor (0.001 x 48000) = 48 blocks.
TEST(Engine, LowerEdgeGlidesOverFortyEightBlocks)
{
    Processor p;
    setReal(p, id::frequency, 100.0f);
    p.prepareToPlay(48000.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    for (int block = 0; block < 48; ++block)
    {
        buffer.clear();
        process(p, buffer);
    }
    EXPECT_EQ(p.cachedFrequency.load(), 100.0f);

    setReal(p, id::frequency, 300.0f);
    for (int block = 1; block <= 48; ++block)
    {
        buffer.clear();
        process(p, buffer);
        EXPECT_NEAR(p.cachedFrequency.load(), 100.0 * std::pow(3.0, block / 48.0), 0.01) << block;
    }
    EXPECT_EQ(p.cachedFrequency.load(), 300.0f);
}

TEST(Engine, LatencyFollowsTheOversampler)
{
    // The oversampler's latency rounded to whole base-rate samples; an invalid factor runs without oversampling.
    for (const auto& [factor, expected] : {std::pair{1, 0}, {2, 3}, {4, 4}, {8, 5}, {16, 5}, {3, 0}})
    {
        Processor p;
        p.oversamplingFactor.store(factor);
        p.prepareToPlay(48000.0, 256);
        EXPECT_EQ(p.getLatencySamples(), expected) << factor;
    }
}

// A factor outside 1, 2, 4, 8, 16 runs exactly as factor 1.
TEST(Engine, InvalidFactorRunsAsOne)
{
    Processor plain, odd;
    odd.oversamplingFactor.store(3);
    plain.prepareToPlay(48000.0, 256);
    odd.prepareToPlay(48000.0, 256);
    for (int block = 0; block < 4; ++block)
    {
        auto a = signalBlock(2, 256, block * 256, 48000.0);
        auto b = a;
        process(plain, a);
        process(odd, b);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(a.getSample(c, i), b.getSample(c, i));
    }
}

// The re-prepare for a new factor starts from fresh filters and a fresh oversampler: silence after a loud
// signal is then exactly silent.
TEST(Engine, FactorChangeReprepareClearsState)
{
    Processor p;
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);
    auto loud = signalBlock(2, 256, 0, 48000.0);
    process(p, loud);

    p.oversamplingFactor.store(4);
    p.oversamplingChanged.store(true);
    p.applyOversamplingChange();
    EXPECT_GT(p.getLatencySamples(), 0);

    juce::AudioBuffer<float> silence(2, 256);
    silence.clear();
    process(p, silence);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(silence.getSample(c, i), 0.0f);
}

// A host block larger than the prepared size gives exactly what the same samples give in prepared-size blocks.
TEST(Engine, LargeHostBlocksEqualTheirSlices)
{
    for (int factor : {1, 8})
    {
        SCOPED_TRACE(factor);
        Processor whole, sliced;
        for (auto* p : {&whole, &sliced})
        {
            p->oversamplingFactor.store(factor);
            p->prepareToPlay(44100.0, 512);
            setReal(*p, id::saturationStyle, 4.0f);
        }

        auto big = signalBlock(2, 2000, 0, 44100.0);
        process(whole, big);

        for (int start = 0; start < 2000; start += 512)
        {
            const int length = std::min(512, 2000 - start);
            auto part = signalBlock(2, length, start, 44100.0);
            process(sliced, part);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(part.getSample(c, i), big.getSample(c, start + i)) << c << " " << start + i;
        }
        EXPECT_EQ(whole.outputLevelLeft.load(), sliced.outputLevelLeft.load());
        EXPECT_EQ(whole.outputLevelRight.load(), sliced.outputLevelRight.load());
    }
}

// Blocks of many sizes at every supported host rate and factors 1 and 16, a burst of NaN and infinities in the
// middle: every block, the burst's own included, is finite and free of subnormals.
TEST(Engine, RobustAcrossRatesBlockSizesAndNonFiniteBursts)
{
    const double rates[] = {22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0};
    const int sizes[] = {1, 3, 512, 4096, 37, 512, 1, 700};
    for (double rate : rates)
        for (int factor : {1, 16})
        {
            SCOPED_TRACE(std::to_string(rate) + " x" + std::to_string(factor));
            Processor p;
            p.oversamplingFactor.store(factor);
            setReal(p, id::clippingFlag, 1.0f);
            p.prepareToPlay(rate, 512);

            int position = 0;
            for (int round = 0; round < 2; ++round)
                for (int blockIndex = 0; blockIndex < 8; ++blockIndex)
                {
                    const int size = sizes[blockIndex];
                    auto buffer = signalBlock(2, size, position, rate, 2.0f);
                    position += size;

                    const bool burst = round == 0 && blockIndex == 3;
                    if (burst)
                        for (int i = 100; i < 200; ++i)
                        {
                            buffer.setSample(0, i, std::numeric_limits<float>::quiet_NaN());
                            buffer.setSample(1, i,
                                             i % 2 == 0 ? std::numeric_limits<float>::infinity()
                                                        : -std::numeric_limits<float>::infinity());
                        }
                    process(p, buffer);

                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < size; ++i)
                        {
                            const float y = buffer.getSample(c, i);
                            ASSERT_TRUE(std::isfinite(y)) << "block " << blockIndex << " round " << round;
                            ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL);
                        }
                    EXPECT_TRUE(std::isfinite(p.outputLevelLeft.load()));
                }
        }
}

// Mono in and out publishes one level on both sides; mono in, stereo out publishes the silent right channel's floor.
TEST(Engine, MonoLevelsArePublishedPerLayout)
{
    for (bool stereoOut : {false, true})
    {
        Processor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(stereoOut ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono());
        ASSERT_TRUE(p.setBusesLayout(layout));
        p.prepareToPlay(48000.0, 256);

        auto buffer = signalBlock(stereoOut ? 2 : 1, 256, 0, 48000.0);
        process(p, buffer);
        EXPECT_GT(p.outputLevelLeft.load(), -30.0f);
        if (stereoOut)
        {
            EXPECT_EQ(p.outputLevelRight.load(), -100.0f);
        }
        else
        {
            EXPECT_EQ(p.outputLevelRight.load(), p.outputLevelLeft.load());
        }
    }
}
