/*
 * Times each saturation style on one 512-sample mono block in two forms: one applyStyle call per
 * sample, and the whole-block applyStyleBlock the engine uses. Both forms use the same input block
 * and drive, so their items-per-second figures compare directly.
 */
#include "processor/PluginProcessor_SaturationAlgos.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace zundrel;

namespace
{
constexpr int blockSize = 512;

// A sum of two sines whose peaks add to at most 0.9, so every input sample stays within ±0.9.
std::vector<float> bandBlock()
{
    std::vector<float> block(blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[(size_t)i] =
            0.8f * std::sin(0.05f * static_cast<float>(i)) + 0.1f * std::sin(0.71f * static_cast<float>(i));
    return block;
}

// Scalar reference forms, one call per sample.
void scalarStyle(benchmark::State& state)
{
    const auto style = static_cast<int>(state.range(0));
    const auto d = styleDrive(style, 0.8267717f);
    const auto in = bandBlock();
    std::vector<float> out(blockSize);

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
            out[(size_t)i] = applyStyle(style, in[(size_t)i], d, styleGain);
        benchmark::DoNotOptimize(out.data());
    }
    // One item per sample, so 1000 iterations count as 512000 items.
    state.SetItemsProcessed(state.iterations() * blockSize);
}

// Whole-block SIMD evaluation as the engine runs it.
void blockStyle(benchmark::State& state)
{
    const auto style = static_cast<int>(state.range(0));
    // The parameters are built once, outside the loop, so only the block call is timed.
    const auto params = makeStyleParams(style, styleDrive(style, 0.8267717f));
    const auto in = bandBlock();
    std::vector<float> out(blockSize);

    for (auto _ : state)
    {
        applyStyleBlock(params, in.data(), out.data(), blockSize);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
} // namespace

// One run per style index, from 0 up to numSaturationStyles - 1.
BENCHMARK(scalarStyle)->DenseRange(0, numSaturationStyles - 1);
BENCHMARK(blockStyle)->DenseRange(0, numSaturationStyles - 1);
