#include <gtest/gtest.h>

#include "processor/PluginProcessor_BandAndStyle.h"
#include "processor/PluginProcessor_BandFilter.h"
#include "processor/PluginProcessor_FilterStage.h"
#include "processor/PluginProcessor_Oversampling.h"
#include "processor/PluginProcessor_SaturationAlgos.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The engine's SIMD oversampler and band filters against the JUCE classes they replace: the same input through both
// must give the same output, bit for bit, at every factor and filter rate, for one and two channels, with
// flush-to-zero on and off, over odd block sizes, a reset in the middle, a nonlinearity between the way up and the way
// down, silence decaying into the range where small states snap to zero, and NaN input.

#if defined(__x86_64__) || defined(_M_X64)
namespace
{
enum class Input
{
    Tones,      // loud tones with noise
    Decay,      // a short burst, then silence that decays through the subnormal and snap ranges
    NaNs,       // tones with NaN and infinities in the middle
    ResetMidway // tones, with both sides reset halfway
};

// Channels of a case whose blocks change their number of channels (see channelsOf).
constexpr int changingChannels = -1;

struct KernelCase
{
    int factor; // oversampling factor; for the band filters the multiple of 48 kHz they run at
    int channels;
    bool flushToZero;
    Input input;
};

std::string describe(const KernelCase& c)
{
    static const char* const inputs[] = {"tones", "decay", "nans", "reset"};
    return "x" + std::to_string(c.factor) + " " +
           (c.channels == changingChannels ? std::string("changing") : std::to_string(c.channels) + "ch") +
           (c.flushToZero ? " ftz " : " ") + inputs[static_cast<int>(c.input)];
}

// Channels of a block: the case's, or for changingChannels a pattern that goes from two to one to none and back, so a
// block with a channel missing follows one that had it.
int channelsOf(const KernelCase& c, int block)
{
    constexpr int pattern[] = {2, 1, 0, 1, 2, 2, 0, 2};
    return c.channels == changingChannels ? pattern[static_cast<size_t>(block) % std::size(pattern)] : c.channels;
}

std::vector<KernelCase> cases(std::initializer_list<int> factors)
{
    std::vector<KernelCase> all;
    for (int factor : factors)
        for (int channels : {1, 2})
            for (bool ftz : {false, true})
                for (auto input : {Input::Tones, Input::Decay, Input::NaNs, Input::ResetMidway})
                    all.push_back({factor, channels, ftz, input});
    return all;
}

constexpr int maxBlock = 512;
// Odd sizes, and sizes below, at and just past the number of steps the oversampler's pipeline of stages takes to fill.
constexpr int blockSizes[] = {1, 7, 512, 333, 64, 2, 511, 128, 3, 256, 12, 13};
constexpr int numBlocks = 36;

float sample(Input input, int channel, int index)
{
    const auto t = static_cast<double>(index);
    const auto tone =
        static_cast<float>(0.8 * std::sin(0.031 * t + channel) + 0.3 * std::sin(1.9 * t) + 0.2 * std::sin(2.9 * t));
    if (input == Input::Decay)
        return index < 300 ? tone : 0.0f;
    if (input == Input::NaNs && index >= 2000 && index < 2040)
        return index % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                              : (index % 3 == 1 ? std::numeric_limits<float>::infinity()
                                                : -std::numeric_limits<float>::infinity());
    return tone;
}

// Largest difference between two arrays; NaN against NaN counts as equal, NaN against a number as infinite.
float largestDifference(const float* a, const float* b, size_t n)
{
    float largest = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        if (std::isnan(a[i]) || std::isnan(b[i]))
        {
            if (std::isnan(a[i]) != std::isnan(b[i]))
                return std::numeric_limits<float>::infinity();
            continue;
        }
        if (a[i] != b[i] || std::signbit(a[i]) != std::signbit(b[i]))
            largest = std::max(largest, a[i] == b[i] ? std::numeric_limits<float>::min() : std::abs(a[i] - b[i]));
    }
    return largest;
}

// A memoryless nonlinearity standing in for the engine's work between the way up and the way down.
void shape(juce::dsp::AudioBlock<float> block)
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const float x = block.getSample(static_cast<int>(c), static_cast<int>(i));
            block.setSample(static_cast<int>(c), static_cast<int>(i), x - 0.3f * x * x * x);
        }
}
} // namespace

TEST(EngineKernels, OversamplerEqualsJuceBitForBit)
{
    auto all = cases({2, 4, 8, 16});
    // A missing channel leaves what the first stage's buffer held for it, which the second stage then reads.
    for (int factor : {2, 4, 8, 16})
        for (auto input : {Input::Tones, Input::NaNs})
            all.push_back({factor, changingChannels, false, input});

    for (const auto& c : all)
    {
        SCOPED_TRACE(describe(c));
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (c.flushToZero)
            noDenormals.emplace();

        const auto reference = zundrel::makeJuceOversampler(c.factor);
        zundrel::HalfBandOversampler ours(static_cast<size_t>(zundrel::oversamplingStages(c.factor)));
        ASSERT_EQ(ours.getOversamplingFactor(), reference->getOversamplingFactor());
        EXPECT_EQ(ours.getLatencyInSamples(), reference->getLatencyInSamples());
        reference->initProcessing(maxBlock);
        ours.initProcessing(maxBlock);

        float largestUp = 0.0f, largestDown = 0.0f;
        int position = 0;
        for (int block = 0; block < numBlocks; ++block)
        {
            if (c.input == Input::ResetMidway && block == numBlocks / 2)
            {
                reference->reset();
                ours.reset();
            }
            const int size = blockSizes[static_cast<size_t>(block) % std::size(blockSizes)];
            const int channels = channelsOf(c, block);
            juce::AudioBuffer<float> theirs(channels, size), mine(channels, size);
            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < size; ++i)
                    theirs.setSample(channel, i, sample(c.input, channel, position + i));
            mine.makeCopyOf(theirs);
            position += size;

            juce::dsp::AudioBlock<float> theirBlock(theirs), myBlock(mine);
            auto theirUp = reference->processSamplesUp(theirBlock);
            auto myUp = ours.processSamplesUp(myBlock);
            ASSERT_EQ(myUp.getNumChannels(), theirUp.getNumChannels());
            ASSERT_EQ(myUp.getNumSamples(), theirUp.getNumSamples());
            for (size_t channel = 0; channel < theirUp.getNumChannels(); ++channel)
                largestUp =
                    std::max(largestUp, largestDifference(theirUp.getChannelPointer(channel),
                                                          myUp.getChannelPointer(channel), theirUp.getNumSamples()));

            shape(theirUp);
            shape(myUp);
            reference->processSamplesDown(theirBlock);
            ours.processSamplesDown(myBlock);
            for (int channel = 0; channel < channels; ++channel)
                largestDown =
                    std::max(largestDown, largestDifference(theirs.getReadPointer(channel),
                                                            mine.getReadPointer(channel), static_cast<size_t>(size)));
        }
        EXPECT_EQ(largestUp, 0.0f);
        EXPECT_EQ(largestDown, 0.0f);
    }
}

TEST(EngineKernels, BandFilterEqualsJuceBitForBit)
{
    constexpr double baseRate = 48000.0;
    for (const auto& c : cases({1, 2, 16}))
    {
        SCOPED_TRACE(describe(c));
        std::optional<juce::ScopedNoDenormals> noDenormals;
        if (c.flushToZero)
            noDenormals.emplace();

        const juce::dsp::ProcessSpec spec{baseRate * c.factor, static_cast<juce::uint32>(maxBlock * c.factor),
                                          static_cast<juce::uint32>(c.channels)};
        juce::dsp::StateVariableTPTFilter<float> theirLow, theirHigh;
        zundrel::StateVariableFilter myLow, myHigh;
        theirLow.prepare(spec);
        theirHigh.prepare(spec);
        myLow.prepare(spec);
        myHigh.prepare(spec);
        theirHigh.setType(juce::dsp::StateVariableTPTFilterType::highpass);
        myHigh.setType(juce::dsp::StateVariableTPTFilterType::highpass);
        theirHigh.setResonance(1.0f);
        myHigh.setResonance(1.0f);

        float largest = 0.0f;
        int position = 0;
        for (int block = 0; block < numBlocks; ++block)
        {
            if (c.input == Input::ResetMidway && block == numBlocks / 2)
            {
                for (auto* filter : {&theirLow, &theirHigh})
                    filter->reset();
                myLow.reset();
                myHigh.reset();
            }

            // New band edges and resonance every block, from a narrow band near the top to a wide one.
            const auto high = zundrel::limitCutoff(20000.0f - 450.0f * static_cast<float>(block), spec.sampleRate);
            const auto low = 20.0f + 97.0f * static_cast<float>(block % 11);
            const auto q = zundrel::resonanceToQ(static_cast<float>(block % 5) / 4.0f);
            theirLow.setCutoffFrequency(high);
            myLow.setCutoffFrequency(high);
            theirLow.setResonance(q);
            myLow.setResonance(q);
            theirHigh.setCutoffFrequency(low);
            myHigh.setCutoffFrequency(low);

            const int size = blockSizes[static_cast<size_t>(block) % std::size(blockSizes)] * c.factor;
            std::vector<float> input(2 * static_cast<size_t>(size)), theirOut(input.size()), myOut(input.size());
            for (int channel = 0; channel < c.channels; ++channel)
                for (int i = 0; i < size; ++i)
                    input[static_cast<size_t>(channel * size + i)] = sample(c.input, channel, position + i);
            position += size;

            const float* in[] = {input.data(), input.data() + size};
            float* theirs[] = {theirOut.data(), theirOut.data() + size};
            float* mine[] = {myOut.data(), myOut.data() + size};
            zundrel::filterBand(theirLow, theirHigh, in, theirs, c.channels, size);
            if (block % 2 == 0)
            {
                zundrel::filterBand(myLow, myHigh, in, mine, c.channels, size);
            }
            else
            {
                // The same block fed in pieces, as the engine feeds it between other work.
                zundrel::BandFilterPass pass(myLow, myHigh, in, mine, c.channels);
                constexpr int pieces[] = {8, 1, 5, 13};
                for (int start = 0, k = 0; start < size; ++k)
                {
                    const int length = std::min(pieces[k % 4], size - start);
                    pass.feed(start, length);
                    start += length;
                }
                pass.finish();
            }
            largest = std::max(
                largest, largestDifference(theirOut.data(), myOut.data(), static_cast<size_t>(c.channels * size)));
        }
        EXPECT_EQ(largest, 0.0f);
    }
}

// The band filters with the style between their steps against JUCE's filters followed by the baseline style kernel
// over the whole block: every style, both kernels, one and two channels, odd block sizes around the batch widths,
// levels that reach the curves' special paths (double-precision sine below -1.5, tanh arguments beyond 10), and NaN.
TEST(EngineKernels, BandAndStyleEqualsBandThenStyle)
{
    using Kernel = void (*)(zundrel::BandFilter&, zundrel::BandFilter&, const zundrel::StyleParams&,
                            const float* const*, float* const*, float* const*, int, int) noexcept;
    constexpr std::pair<const char*, Kernel> kernels[] = {{"dispatched", zundrel::filterBandAndStyle},
                                                          {"baseline", zundrel::filterBandAndStyleBaseline}};
    constexpr int sizes[] = {1, 7, 8, 9, 15, 16, 17, 24, 333, 512, 4, 511};
    constexpr float levels[] = {1.0f, 6.0f, 40.0f, 0.01f};
    const juce::dsp::ProcessSpec spec{48000.0, static_cast<juce::uint32>(maxBlock), 2};

    for (const auto& [name, kernel] : kernels)
        for (int style = 0; style < zundrel::numSaturationStyles; ++style)
            for (int channels : {1, 2})
                for (bool withNaN : {false, true})
                {
                    SCOPED_TRACE(std::string(name) + " style " + std::to_string(style) + " " +
                                 std::to_string(channels) + "ch" + (withNaN ? " nan" : ""));
                    const auto params = zundrel::makeStyleParams(style, zundrel::styleDrive(style, 0.7f));
                    juce::dsp::StateVariableTPTFilter<float> theirLow, theirHigh;
                    zundrel::BandFilter myLow, myHigh;
                    for (auto* filter : {&theirLow, &theirHigh})
                        filter->prepare(spec);
                    myLow.prepare(spec);
                    myHigh.prepare(spec);
                    theirHigh.setType(juce::dsp::StateVariableTPTFilterType::highpass);
                    myHigh.setType(juce::dsp::StateVariableTPTFilterType::highpass);
                    for (auto* filter : {&theirLow, &theirHigh})
                        filter->setCutoffFrequency(filter == &theirLow ? 15000.0f : 60.0f);
                    myLow.setCutoffFrequency(15000.0f);
                    myHigh.setCutoffFrequency(60.0f);

                    float largestBand = 0.0f, largestStyled = 0.0f;
                    for (int block = 0, position = 0; block < 2 * static_cast<int>(std::size(sizes)); ++block)
                    {
                        const int size = sizes[static_cast<size_t>(block) % std::size(sizes)];
                        const float level = levels[static_cast<size_t>(block) % std::size(levels)];
                        std::vector<float> input(2 * static_cast<size_t>(size));
                        for (int channel = 0; channel < channels; ++channel)
                            for (int i = 0; i < size; ++i)
                                input[static_cast<size_t>(channel * size + i)] =
                                    level * sample(Input::Tones, channel, position + i);
                        if (withNaN && block == 9)
                            input[static_cast<size_t>(size / 2)] = std::numeric_limits<float>::quiet_NaN();
                        position += size;

                        std::vector<float> theirBand(input.size()), theirStyled(input.size()), myBand(input.size()),
                            myStyled(input.size());
                        const float* in[] = {input.data(), input.data() + size};
                        float* theirBands[] = {theirBand.data(), theirBand.data() + size};
                        float* myBands[] = {myBand.data(), myBand.data() + size};
                        float* myStyles[] = {myStyled.data(), myStyled.data() + size};
                        zundrel::filterBand(theirLow, theirHigh, in, theirBands, channels, size);
                        for (int channel = 0; channel < channels; ++channel)
                            zundrel::applyStyleBlockBaseline(params, theirBands[channel],
                                                             theirStyled.data() + channel * size, size);
                        kernel(myLow, myHigh, params, in, myBands, myStyles, channels, size);

                        const auto n = static_cast<size_t>(channels * size);
                        largestBand = std::max(largestBand, largestDifference(theirBand.data(), myBand.data(), n));
                        largestStyled =
                            std::max(largestStyled, largestDifference(theirStyled.data(), myStyled.data(), n));
                    }
                    EXPECT_EQ(largestBand, 0.0f);
                    EXPECT_EQ(largestStyled, 0.0f);
                }
}
#endif
