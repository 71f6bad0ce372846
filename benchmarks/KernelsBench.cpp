#include "processor/Parameters.h"
#include "processor/PluginProcessor_BandAndStyle.h"
#include "processor/PluginProcessor_BandFilter.h"
#include "processor/PluginProcessor_FilterStage.h"
#include "processor/PluginProcessor_LinearRamp.h"
#include "processor/PluginProcessor_Oversampling.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// JUCE's oversampler, band filters and crossfade ramp against the engine's, and the band and style one after the
// other against interleaved, in pairs at each factor: stereo 512-sample blocks at 48 kHz. The counter x_realtime is
// seconds of audio processed per second of CPU time.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> testBlock(int numSamples)
{
    juce::AudioBuffer<float> buffer(2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(c, i, 0.5f * std::sin(0.0577f * static_cast<float>(i + 7 * c)));
    return buffer;
}

void setRealtimeCounter(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

// The way up and down for one block: the floor under processBlock at each factor.
template <typename Oversampler>
void roundTrip(benchmark::State& state, Oversampler& oversampler)
{
    oversampler.initProcessing(blockSize);
    auto buffer = testBlock(blockSize);
    juce::dsp::AudioBlock<float> block(buffer);
    for (auto _ : state)
    {
        oversampler.processSamplesUp(block);
        oversampler.processSamplesDown(block);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    setRealtimeCounter(state);
}

void oversamplerJuce(benchmark::State& state)
{
    const auto oversampler = zundrel::makeJuceOversampler(static_cast<int>(state.range(0)));
    roundTrip(state, *oversampler);
}

void oversamplerEngine(benchmark::State& state)
{
    const auto oversampler = zundrel::makeOversampler(static_cast<int>(state.range(0)));
    roundTrip(state, *oversampler);
}

// The default band's low-pass and high-pass at the factor's rate.
template <typename Filter>
void setUpBand(Filter& lowPass, Filter& highPass, int factor)
{
    const juce::dsp::ProcessSpec spec{sampleRate * factor, static_cast<juce::uint32>(blockSize * factor), 2};
    lowPass.prepare(spec);
    highPass.prepare(spec);
    highPass.setType(juce::dsp::StateVariableTPTFilterType::highpass);
    lowPass.setCutoffFrequency(19020.0f);
    lowPass.setResonance(zundrel::resonanceToQ(DEFAULT_RESONANCE));
    highPass.setCutoffFrequency(20.0f);
    highPass.setResonance(1.0f);
}

// Low-pass and high-pass over both channels of one block at the factor's rate, with the default band.
template <typename Filter>
void band(benchmark::State& state)
{
    const auto factor = static_cast<int>(state.range(0));
    const int numSamples = blockSize * factor;
    Filter lowPass, highPass;
    setUpBand(lowPass, highPass, factor);

    const auto input = testBlock(numSamples);
    juce::AudioBuffer<float> output(2, numSamples);
    const float* in[] = {input.getReadPointer(0), input.getReadPointer(1)};
    float* out[] = {output.getWritePointer(0), output.getWritePointer(1)};
    for (auto _ : state)
    {
        zundrel::filterBand(lowPass, highPass, in, out, 2, numSamples);
        benchmark::DoNotOptimize(out[0]);
    }
    setRealtimeCounter(state);
}

void bandJuce(benchmark::State& state)
{
    band<juce::dsp::StateVariableTPTFilter<float>>(state);
}

void bandEngine(benchmark::State& state)
{
    band<zundrel::BandFilter>(state);
}
// The band and the default style over both channels of one block: the filters over the block and then the style
// over each channel, against the style's batches run between the filters' steps, as the engine runs them.
template <bool Interleaved>
void bandAndStyle(benchmark::State& state)
{
    const auto factor = static_cast<int>(state.range(0));
    const int numSamples = blockSize * factor;
    zundrel::BandFilter lowPass, highPass;
    setUpBand(lowPass, highPass, factor);
    // "Radiant Curve" at the default drive.
    const auto params = zundrel::makeStyleParams(0, zundrel::styleDrive(0, 0.8267717f));

    const auto input = testBlock(numSamples);
    juce::AudioBuffer<float> band(2, numSamples), styled(2, numSamples);
    const float* in[] = {input.getReadPointer(0), input.getReadPointer(1)};
    float* bands[] = {band.getWritePointer(0), band.getWritePointer(1)};
    float* styles[] = {styled.getWritePointer(0), styled.getWritePointer(1)};
    for (auto _ : state)
    {
        if constexpr (Interleaved)
        {
            zundrel::filterBandAndStyle(lowPass, highPass, params, in, bands, styles, 2, numSamples);
        }
        else
        {
            zundrel::filterBand(lowPass, highPass, in, bands, 2, numSamples);
            for (int c = 0; c < 2; ++c)
                zundrel::applyStyleBlock(params, bands[c], styles[c], numSamples);
        }
        benchmark::DoNotOptimize(styles[0]);
    }
    setRealtimeCounter(state);
}

void bandThenStyle(benchmark::State& state)
{
    bandAndStyle<false>(state);
}

void bandWithStyle(benchmark::State& state)
{
    bandAndStyle<true>(state);
}

// A mix-topology crossfade ramp's values for one stereo block, one step per sample and channel as the mix takes
// them: JUCE's ramp stepped value by value against the engine's, which writes runs of exact values at once. The ramp
// restarts from 0 whenever it ends.
template <typename Ramp, typename StepBlock>
void ramp(benchmark::State& state, StepBlock stepBlock)
{
    const int numSamples = blockSize * static_cast<int>(state.range(0));
    Ramp r(0.0f);
    r.reset(sampleRate, 0.2);
    std::vector<float> values(static_cast<size_t>(numSamples) + 1), running(values.size());
    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            if (!r.isSmoothing())
            {
                r.setCurrentAndTargetValue(0.0f);
                r.setTargetValue(1.0f);
            }
            stepBlock(r, values.data(), running.data(), numSamples);
        }
        benchmark::DoNotOptimize(values.data());
    }
    setRealtimeCounter(state);
}

void rampJuce(benchmark::State& state)
{
    ramp<juce::SmoothedValue<float>>(state,
                                     [](auto& r, float* values, float* running, int n)
                                     {
                                         values[0] = r.getCurrentValue();
                                         for (int i = 1; i <= n; ++i)
                                         {
                                             values[i] = r.getNextValue();
                                             running[i] = r.isSmoothing() ? 1.0f : 0.0f;
                                         }
                                     });
}

void rampEngine(benchmark::State& state)
{
    ramp<zundrel::LinearRamp>(state, [](auto& r, float* values, float* running, int n) { r.fill(values, running, n); });
}
} // namespace

BENCHMARK(oversamplerJuce)->ArgName("factor")->Arg(2)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(oversamplerEngine)->ArgName("factor")->Arg(2)->Arg(4)->Arg(8)->Arg(16);
BENCHMARK(bandJuce)->ArgName("factor")->Arg(1)->Arg(2)->Arg(16);
BENCHMARK(bandEngine)->ArgName("factor")->Arg(1)->Arg(2)->Arg(16);
BENCHMARK(bandThenStyle)->ArgName("factor")->Arg(1)->Arg(2)->Arg(16);
BENCHMARK(bandWithStyle)->ArgName("factor")->Arg(1)->Arg(2)->Arg(16);
BENCHMARK(rampJuce)->ArgName("factor")->Arg(1)->Arg(16);
BENCHMARK(rampEngine)->ArgName("factor")->Arg(1)->Arg(16);
