#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

// The engine's oversampler: half-band polyphase IIR, maximum quality, two channels, 1 to 16 times.

namespace zundrel
{
#if defined(__x86_64__) || defined(_M_X64)
// Computes exactly what juce::dsp::Oversampling<float> (filterHalfBandPolyphaseIIR, maximum quality, no integer
// latency, two channels) computes for the same number of 2x stages, with the same coefficients, latency, reset and
// snapping of small filter states to zero after every call. Each allpass cascade runs its four independent chains
// {left direct, right direct, left delayed, right delayed} in the four lanes of one SSE register, and the stages of a
// direction advance together as a software pipeline, so the core overlaps their recursions: a block costs about the
// latency of the highest-rate stage's recursion rather than the sum of all stages'.
class HalfBandOversampler
{
public:
    static constexpr size_t maxStages = 4; // factors 1 to 16

    // numStages 0 to maxStages; 0 is JUCE's pass-through stage.
    explicit HalfBandOversampler(size_t numStages);

    // Allocates the buffers for blocks of up to `maximumNumberOfSamplesBeforeOversampling` and resets.
    void initProcessing(size_t maximumNumberOfSamplesBeforeOversampling);
    void reset() noexcept;

    // Upsamples every channel of the block (one or two); the result has two channels and numSamples × factor
    // samples, as JUCE's has.
    juce::dsp::AudioBlock<float> processSamplesUp(const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;
    // Downsamples the block processSamplesUp returned into `outputBlock`.
    void processSamplesDown(juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    // The filter states, for a caller that checks whether a block left them as they were: saveStates writes
    // numStateValues() values, statesEqual compares them bit for bit.
    size_t numStateValues() const noexcept;
    void saveStates(float* saved) const noexcept;
    bool statesEqual(const float* saved) const noexcept;

    float getLatencyInSamples() const noexcept { return latency; }
    size_t getOversamplingFactor() const noexcept { return factor; }

private:
    static constexpr size_t maxSections = 4; // the most a maximum-quality cascade has

    // One direction of one 2x stage: a cascade of allpass sections per lane, four floats per section for the lanes'
    // coefficients and four for their states.
    struct Cascade
    {
        alignas(16) std::array<float, 4 * maxSections> coefficients{};
        alignas(16) std::array<float, 4 * maxSections> states{};
    };

    struct Stage
    {
        Cascade up, down;
        alignas(8) float delay[2] = {0.0f,
                                     0.0f}; // the downsampler's delayed-path output of the last sample, per channel
        // Interleaved stereo frames at this stage's output rate: its output on the way up, the output of the stage
        // above on the way down (all stages but the last).
        std::vector<float> frames;
    };

    std::vector<Stage> stages;
    juce::AudioBuffer<float> lastStageBuffer; // planar output of the last stage, the block the engine works on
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
