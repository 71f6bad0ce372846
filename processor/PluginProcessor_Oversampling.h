#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// The engine's oversampler: half-band polyphase IIR, maximum quality, two channels, 1 to 16 times.

namespace zundrel
{
#if defined(__x86_64__) || defined(_M_X64)
// Computes exactly what juce::dsp::Oversampling<float> (filterHalfBandPolyphaseIIR, maximum quality, no integer
// latency, two channels) computes for the same number of 2x stages, with the same coefficients, latency, reset and
// snapping of small filter states to zero after every call. Each allpass cascade runs its four independent chains
// {left direct, right direct, left delayed, right delayed} in the four lanes of one SSE register, so a sample costs
// one chain's latency instead of four chains' instructions. Between its stages the signal is stored as interleaved
// stereo frames; the block it returns is planar, as JUCE's is.
class HalfBandOversampler
{
public:
    // numStages 0 to 4 (factors 1 to 16); 0 is JUCE's pass-through stage.
    explicit HalfBandOversampler(size_t numStages);

    // Allocates the buffers for blocks of up to `maximumNumberOfSamplesBeforeOversampling` and resets.
    void initProcessing(size_t maximumNumberOfSamplesBeforeOversampling);
    void reset() noexcept;

    // Upsamples every channel of the block (one or two); the result has two channels and numSamples × factor
    // samples, as JUCE's has.
    juce::dsp::AudioBlock<float> processSamplesUp(const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;
    // Downsamples the block processSamplesUp returned into `outputBlock`.
    void processSamplesDown(juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    float getLatencyInSamples() const noexcept { return latency; }
    size_t getOversamplingFactor() const noexcept { return factor; }

    // A cascade's kernel on the way up and on the way down, compiled for its number of sections.
    using UpKernel = void (*)(const float* coefficients, float* states, const float* in, float* out,
                              size_t frames) noexcept;
    using DownKernel = void (*)(const float* coefficients, float* states, float* delay, const float* in, float* out,
                                size_t frames) noexcept;

private:
    // One direction of one 2x stage: a cascade of allpass sections per lane, four floats per section for the lanes'
    // coefficients and four for their states. When the direct path has one section more than the delayed path, the
    // delayed lanes skip the last section (`delayedLanesInLast` false).
    struct Cascade
    {
        std::vector<float> coefficients;
        std::vector<float> states;
        bool delayedLanesInLast = true;

        size_t sections() const noexcept { return coefficients.size() / 4; }
    };

    struct Stage
    {
        Cascade up, down;
        UpKernel runUp = nullptr;     // chosen once, for the up cascade's sections
        DownKernel runDown = nullptr; // and for the down cascade's
        alignas(8) float delay[2] = {0.0f,
                                     0.0f}; // the downsampler's delayed-path output of the last sample, per channel
        std::vector<float> frames;          // interleaved stereo output of the way up (all stages but the last)
    };

    std::vector<Stage> stages;
    juce::AudioBuffer<float> lastStageBuffer; // planar output of the last stage, the block the engine works on
    std::vector<float> scratch;               // interleaved frames at the highest rate
    std::vector<float> inputFrames;           // interleaved frames of the host block
    float latency = 0.0f;
    size_t factor = 1;
    size_t maxInputSamples = 0;
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE(HalfBandOversampler)
};

using Oversampler = HalfBandOversampler;
#else
using Oversampler = juce::dsp::Oversampling<float>;
#endif

// A new two-channel oversampler for `factor` (half-band polyphase IIR, maximum quality, no integer latency).
std::unique_ptr<Oversampler> makeOversampler(int factor);

// JUCE's own oversampler for the same factor: the reference the engine's oversampler must equal.
std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceOversampler(int factor);

// Latency to report to the host for an oversampler: its delay rounded to whole base-rate samples, 0 when the
// factor is 1.
int reportedLatencySamples(const Oversampler& oversampler) noexcept;
} // namespace zundrel
