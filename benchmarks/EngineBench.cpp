#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_InputGuard.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// One processor at a factor with a fixed stereo test block, stereo 512-sample blocks at 48 kHz.
struct EngineUnderTest
{
    explicit EngineUnderTest(int factor)
    {
        processor.oversamplingFactor.store(factor);
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                source.setSample(c, i,
                                 0.5f * std::sin(0.0577f * static_cast<float>(i + 7 * c)) +
                                     0.2f * std::sin(0.413f * static_cast<float>(i)));
    }

    // Past the first style fade-in, so that the steady state is measured.
    void warmUp()
    {
        for (int warm = 0; warm < 8; ++warm)
            processBlock();
    }

    void processBlock()
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, source, c, 0, blockSize);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }

    QmSaturationPluginAudioProcessor processor;
    juce::AudioBuffer<float> source{2, blockSize};
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
};

// The counter x_realtime is seconds of audio processed per second of CPU time.
void reportRealtime(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole processBlock with default parameters except the style.
void processBlockAtFactor(benchmark::State& state)
{
    const auto style = static_cast<int>(state.range(0));
    EngineUnderTest engine(static_cast<int>(state.range(1)));
    auto* styleParameter = engine.processor.apvts.getParameter(zundrel::params::saturationStyle);
    styleParameter->setValueNotifyingHost(styleParameter->convertTo0to1(static_cast<float>(style)));
    engine.warmUp();

    for (auto _ : state)
        engine.processBlock();
    reportRealtime(state);
}

// processBlock with default parameters while a crossfade runs all the time: every block flips the bypass switch
// (kind 1), the mix topology (kind 2) or the style between its first two entries (kind 3), so the ramp restarts
// at every block; kind 0 is the steady state for comparison.
void processBlockDuringCrossfade(benchmark::State& state)
{
    const auto kind = static_cast<int>(state.range(1));
    EngineUnderTest engine(static_cast<int>(state.range(0)));
    engine.warmUp();

    const char* const switched[] = {nullptr, zundrel::params::bypass, zundrel::params::toggleLeft,
                                    zundrel::params::saturationStyle};
    auto* parameter = switched[kind] != nullptr ? engine.processor.apvts.getParameter(switched[kind]) : nullptr;
    // Two values with a ramp between them, the first one away from the default.
    const float values[] = {kind == 3 ? 1.0f / 6.0f : 0.0f, kind == 3 ? 0.0f : 1.0f};
    int flip = 0;

    for (auto _ : state)
    {
        if (parameter != nullptr)
        {
            parameter->setValueNotifyingHost(values[flip]);
            flip ^= 1;
        }
        engine.processBlock();
    }
    reportRealtime(state);
}

// An idle instance: default parameters, silent input for 20 s after a sound; once the chain has settled, a silent
// block costs what replaying a recorded one costs.
void processBlockWhenSilent(benchmark::State& state)
{
    EngineUnderTest engine(static_cast<int>(state.range(0)));
    engine.warmUp();
    engine.source.clear();
    for (int settle = 0; settle < 2000; ++settle)
        engine.processBlock();

    for (auto _ : state)
        engine.processBlock();
    reportRealtime(state);
}

// The input check that every block pays before the chain runs: one pass over a stereo block of sound (kind 0); with
// a NaN in each channel (kind 1, put back before every pass), the pass that then puts silence in its place.
void inputGuard(benchmark::State& state)
{
    EngineUnderTest engine(1);
    for (int c = 0; c < 2; ++c)
        engine.buffer.copyFrom(c, 0, engine.source, c, 0, blockSize);
    const bool unusable = state.range(0) == 1;

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* samples = engine.buffer.getWritePointer(c);
            if (unusable)
                samples[100 + c] = std::numeric_limits<float>::quiet_NaN();
            benchmark::DoNotOptimize(zundrel::silenceUnusableSamples(samples, blockSize));
        }
        benchmark::ClobberMemory();
    }
    reportRealtime(state);
}
} // namespace

BENCHMARK(inputGuard)->ArgName("unusable")->Arg(0)->Arg(1);
BENCHMARK(processBlockWhenSilent)->ArgName("factor")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(processBlockDuringCrossfade)->ArgNames({"factor", "fade"})->ArgsProduct({{1, 2, 4, 8, 16}, {0, 1, 2, 3}});
BENCHMARK(processBlockAtFactor)->ArgNames({"style", "factor"})->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {1, 2, 4, 8, 16}});
