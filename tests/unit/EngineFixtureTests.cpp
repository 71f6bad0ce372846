#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/unit/ProcessorTestAccess.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The whole engine's output, byte for byte, against hashes recorded from an earlier build: every style, both mix
// topologies, clipping off, hard and soft, every oversampling factor and the three layouts, through a script of
// blocks that runs every kind of crossfade (style, mix topology, bypass off and on, restarted mid-fade and run to
// its end), glides with and without filter reset, loud and silent passages and a non-finite burst. Any change to
// how the engine computes that alters one bit of output or of the published levels changes a hash (every NaN
// counts as the same value).
//
// Set ZUNDREL_WRITE_ENGINE_FIXTURE=1 to rewrite the fixture from the current build (only when an output change is
// intended).

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace id = zundrel::params;

constexpr double sampleRate = 48000.0;
constexpr int preparedBlockSize = 512;
const char* const fixturePath = ZUNDREL_SOURCE_DIR "/tests/unit/fixtures/engine_output_hashes.txt";

enum class Layout
{
    Stereo,
    MonoToStereo,
    Mono
};

struct Case
{
    int factor;
    int style;
    bool toggleLeft;
    int clipMode; // 0 off, 1 hard, 2 soft
    Layout layout;

    std::string name() const
    {
        static const char* const layouts[] = {"stereo", "mono-stereo", "mono"};
        static const char* const clips[] = {"noclip", "hard", "soft"};
        std::ostringstream text;
        text << "x" << factor << "-style" << style << "-" << (toggleLeft ? "on" : "off") << "-" << clips[clipMode]
             << "-" << layouts[static_cast<int>(layout)];
        return text.str();
    }
};

// 64-bit FNV-1a over raw bytes.
struct Hash
{
    std::uint64_t value = 1469598103934665603ull;

    void add(float sample)
    {
        // Which NaN an operation returns depends on its operand order, which the compiler may swap; any NaN counts
        // as the same value.
        if (std::isnan(sample))
            sample = std::numeric_limits<float>::quiet_NaN();
        unsigned char bytes[sizeof(float)];
        std::memcpy(bytes, &sample, sizeof(float));
        for (auto byte : bytes)
            value = (value ^ byte) * 1099511628211ull;
    }
};

void setReal(Processor& p, const char* parameterId, float value)
{
    auto* parameter = p.apvts.getParameter(parameterId);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

float input(int channel, int index, float amplitude)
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
constexpr int numBlocks = 72;

// Renders the script for one case and returns the hash of every output sample and every published level.
std::uint64_t render(const Case& c)
{
    Processor p;
    // The script runs blocks back to back; a stall of the test machine must not count as the host pausing.
    ProcessorTestAccess::usePauseClock(p, []() noexcept { return zundrel::PauseClock::time_point{}; });
    if (c.layout != Layout::Stereo)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(c.layout == Layout::Mono ? juce::AudioChannelSet::mono()
                                                        : juce::AudioChannelSet::stereo());
        EXPECT_TRUE(p.setBusesLayout(layout));
    }
    p.oversamplingFactor.store(c.factor);
    setReal(p, id::saturationStyle, static_cast<float>(c.style));
    setReal(p, id::toggleLeft, c.toggleLeft ? 1.0f : 0.0f);
    setReal(p, id::clippingFlag, c.clipMode != 0 ? 1.0f : 0.0f);
    setReal(p, id::toggleRight, c.clipMode == 1 ? 1.0f : 0.0f);
    setReal(p, id::outputGain, 6.0f);
    p.prepareToPlay(sampleRate, preparedBlockSize);

    const int channels = p.getTotalNumOutputChannels();
    Hash hash;
    int position = 0;
    for (int block = 0; block < numBlocks; ++block)
    {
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

        const int size = blockSizes[static_cast<std::size_t>(block) % std::size(blockSizes)];
        const float amplitude = block >= 16 && block < 22 ? 3.0f : 0.9f;
        const bool silent = block >= 62 && block < 70;
        juce::AudioBuffer<float> buffer(channels, size);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < size; ++i)
                buffer.setSample(channel, i, silent ? 0.0f : input(channel, position + i, amplitude));
        if (block == 40)
            for (int i = 5; i < 60; ++i)
                buffer.setSample(0, i,
                                 i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                            : std::numeric_limits<float>::infinity());
        position += size;

        juce::MidiBuffer midi;
        p.processBlock(buffer, midi);

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < size; ++i)
                hash.add(buffer.getSample(channel, i));
        hash.add(p.outputLevelLeft.load());
        hash.add(p.outputLevelRight.load());
    }
    return hash.value;
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int factor : {1, 2, 4, 8, 16})
    {
        for (int style = 0; style < zundrel::numSaturationStyles; ++style)
            for (bool toggleLeft : {true, false})
                for (int clipMode : {0, 1, 2})
                    cases.push_back({factor, style, toggleLeft, clipMode, Layout::Stereo});
        for (auto layout : {Layout::MonoToStereo, Layout::Mono})
            cases.push_back({factor, 3, false, 2, layout});
    }
    return cases;
}

std::map<std::string, std::string> readFixture()
{
    std::map<std::string, std::string> hashes;
    std::ifstream file(fixturePath);
    std::string name, hash;
    while (file >> name >> hash)
        hashes[name] = hash;
    return hashes;
}

std::string hex(std::uint64_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}
} // namespace

TEST(EngineFixture, OutputIsByteIdenticalToTheRecordedOutput)
{
#if !(defined(__x86_64__) || defined(_M_X64))
    GTEST_SKIP() << "the recorded output is that of x86-64 builds";
#endif
    const auto cases = allCases();
    if (std::getenv("ZUNDREL_WRITE_ENGINE_FIXTURE") != nullptr)
    {
        std::ofstream file(fixturePath);
        for (const auto& c : cases)
            file << c.name() << ' ' << hex(render(c)) << '\n';
        GTEST_SKIP() << "fixture written to " << fixturePath;
    }

    const auto expected = readFixture();
    ASSERT_EQ(expected.size(), cases.size()) << "fixture missing or incomplete: " << fixturePath;
    for (const auto& c : cases)
    {
        const auto found = expected.find(c.name());
        ASSERT_NE(found, expected.end()) << c.name();
        EXPECT_EQ(hex(render(c)), found->second) << c.name();
    }
}
