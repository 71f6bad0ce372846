/*
 * Builds each case's processor, drives it through a fixed run of host blocks and records what
 * comes out. renderScript sets the layout and parameters, then calls prepareToPlay. For each block
 * it applies that block's scheduled changes, fills the buffer from input(), processes it and
 * appends the samples and the two published levels. The block sizes, amplitudes, silences and the
 * non-finite burst are fixed functions of the block number, so every render of a case sees the
 * same input. scriptCases lists the cases to run at one host rate.
 */
#include "tests/unit/EngineScript.h"

#include "tests/unit/ProcessorTestAccess.h"
#include "tests/unit/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>

namespace zundrel::test
{
namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace id = zundrel::params;

constexpr int preparedBlockSize = 512;

// Each channel gets its own low tone (110 Hz on channel 0, 147 Hz on the others) plus shared 2750
// Hz and 15100 Hz tones. A repeatable noise term in [-0.5, 0.5) comes from the sample index; for
// example index 1 on channel 0 gives 7919 % 1000 = 919, so 0.419.
float input(int channel, int index, float amplitude, double sampleRate)
{
    const double t = index / sampleRate;
    const double tone = std::sin(2.0 * juce::MathConstants<double>::pi * (channel == 0 ? 110.0 : 147.0) * t) +
                        0.35 * std::sin(2.0 * juce::MathConstants<double>::pi * 2750.0 * t) +
                        0.1 * std::sin(2.0 * juce::MathConstants<double>::pi * 15100.0 * t);
    const auto noise = static_cast<float>((index * 7919 + channel * 104729) % 1000) / 1000.0f - 0.5f;
    return amplitude * (0.7f * static_cast<float>(tone) + 0.05f * noise);
}

// Host block sizes, cycled: odd sizes, single samples and blocks larger than the prepared size, which the engine
// cuts into slices.
constexpr int blockSizes[] = {512, 300, 1, 77, 512, 1024, 129, 8, 511, 256, 512, 640};
// Seventy-two blocks is six passes through the twelve sizes, 26892 samples in all, so index * 7919
// in input() stays within int.
constexpr int numBlocks = 72;

// The parameter changes made before block `block`.
void changeBefore(int block, Processor& p, const ScriptCase& c)
{
    // The changes land at block starts. (style + 3) % 7 and (style + 5) % 7 differ from each other
    // and from the case's style, so both steps are real switches. For example, style 3 goes to 6,
    // then to 1.
    switch (block)
    {
    case 4: // a style fade, restarted mid-fade two blocks later
        setReal(p, id::saturationStyle, static_cast<float>((c.style + 3) % 7));
        break;
    case 6:
        setReal(p, id::saturationStyle, static_cast<float>((c.style + 5) % 7));
        setReal(p, id::mix, 1.0f);
        break;
    case 10: // a mix-topology fade, run to its end
        setReal(p, id::toggleLeft, c.toggleLeft ? 0.0f : 1.0f);
        break;
    case 24: // the topology back, restarted mid-fade
        setReal(p, id::toggleLeft, c.toggleLeft ? 1.0f : 0.0f);
        setReal(p, id::inputGain, 0.3f);
        break;
    case 27:
        setReal(p, id::toggleLeft, c.toggleLeft ? 0.0f : 1.0f);
        break;
    case 30: // effect off, run to its end, then on, restarted mid-fade
        setReal(p, id::bypass, 0.0f);
        break;
    case 46:
        setReal(p, id::bypass, 1.0f);
        setReal(p, id::frequency, 100.0f);
        break;
    case 48:
        setReal(p, id::bypass, 0.0f);
        setReal(p, id::frequency, 500.0f); // a jump that clears the filters
        setReal(p, id::resonance, 1.0f);
        break;
    case 50:
        setReal(p, id::bypass, 1.0f);
        setReal(p, id::bandwidth, 3000.0f);
        setReal(p, id::frequency, 12000.0f);
        break;
    case 56:
        setReal(p, id::saturationStyle, static_cast<float>(c.style));
        setReal(p, id::inputGain, 1.0f);
        setReal(p, id::mix, 0.0f);
        break;
    default:
        break;
    }
}
} // namespace

std::string ScriptCase::name() const
{
    // The arrays are indexed by ScriptLayout's order and by clipMode 0, 1 and 2.
    static const char* const layouts[] = {"stereo", "mono-stereo", "mono"};
    static const char* const clips[] = {"noclip", "hard", "soft"};
    std::ostringstream text;
    text << "x" << factor << "-style" << style << "-" << (toggleLeft ? "on" : "off") << "-" << clips[clipMode] << "-"
         << layouts[static_cast<int>(layout)];
    return text.str();
}

ScriptOutput renderScript(const ScriptCase& c, const std::function<void(Processor&)>& setUp)
{
    Processor p;
    // The script runs blocks back to back; a stall of the test machine must not count as the host pausing.
    ProcessorTestAccess::usePauseClock(p, []() noexcept { return zundrel::PauseClock::time_point{}; });
    // Both non-stereo layouts take a mono input. If the layout is refused, EXPECT_TRUE records a
    // failure and the render still continues.
    if (c.layout != ScriptLayout::Stereo)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(c.layout == ScriptLayout::Mono ? juce::AudioChannelSet::mono()
                                                              : juce::AudioChannelSet::stereo());
        EXPECT_TRUE(p.setBusesLayout(layout));
    }
    // The factor and the defaults are set before prepareToPlay so that prepare builds for them.
    // setUp runs after the defaults, so it can override any of them.
    p.oversamplingFactor.store(c.factor);
    setReal(p, id::saturationStyle, static_cast<float>(c.style));
    setReal(p, id::toggleLeft, c.toggleLeft ? 1.0f : 0.0f);
    // With clipMode 0, clipping is off. With 1, clipping is on and toggleRight is 1 (hard). With
    // 2, clipping is on and toggleRight is 0 (soft).
    setReal(p, id::clippingFlag, c.clipMode != 0 ? 1.0f : 0.0f);
    setReal(p, id::toggleRight, c.clipMode == 1 ? 1.0f : 0.0f);
    setReal(p, id::outputGain, 6.0f);
    if (setUp)
        setUp(p);
    p.prepareToPlay(c.sampleRate, preparedBlockSize);

    // The buffer has as many channels as the output bus, and input() fills all of them, including
    // the second channel in the mono-to-stereo layout.
    const int channels = p.getTotalNumOutputChannels();
    ScriptOutput output;
    int position = 0;
    for (int block = 0; block < numBlocks; ++block)
    {
        changeBefore(block, p, c);

        const int size = blockSizes[static_cast<std::size_t>(block) % std::size(blockSizes)];
        // Blocks 16 to 21 are driven at 3.0 for the loud passage, and blocks 62 to 69 are all
        // zeros.
        const float amplitude = block >= 16 && block < 22 ? 3.0f : 0.9f;
        const bool silent = block >= 62 && block < 70;
        juce::AudioBuffer<float> buffer(channels, size);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < size; ++i)
                buffer.setSample(channel, i, silent ? 0.0f : input(channel, position + i, amplitude, c.sampleRate));
        // Block 40 is 512 samples long (size index 40 % 12 = 4), so samples 5 to 59 always fit.
        // Only channel 0 gets the NaN and infinity burst.
        if (block == 40)
            for (int i = 5; i < 60; ++i)
                buffer.setSample(0, i,
                                 i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                            : std::numeric_limits<float>::infinity());
        position += size;

        process(p, buffer);

        auto& samples = output.blocks.emplace_back();
        for (int channel = 0; channel < channels; ++channel)
            samples.insert(samples.end(), buffer.getReadPointer(channel), buffer.getReadPointer(channel) + size);
        // Two levels per block, so a full render holds 144 levels.
        output.levels.push_back(p.outputLevelLeft.load());
        output.levels.push_back(p.outputLevelRight.load());
    }
    return output;
}

std::vector<ScriptCase> scriptCases(double sampleRate)
{
    std::vector<ScriptCase> cases;
    for (int factor : {1, 2, 4, 8, 16})
    {
        for (int style = 0; style < zundrel::numSaturationStyles; ++style)
            for (bool toggleLeft : {true, false})
                for (int clipMode : {0, 1, 2})
                    cases.push_back({factor, style, toggleLeft, clipMode, ScriptLayout::Stereo, sampleRate});
        // Each factor gives numSaturationStyles * 2 * 3 stereo cases plus two mono ones, which use
        // style 3, topology off and soft clipping.
        for (auto layout : {ScriptLayout::MonoToStereo, ScriptLayout::Mono})
            cases.push_back({factor, 3, false, 2, layout, sampleRate});
    }
    return cases;
}
} // namespace zundrel::test
