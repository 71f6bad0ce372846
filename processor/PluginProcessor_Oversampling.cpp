#include "PluginProcessor_Oversampling.h"

#include "PluginProcessor_FilterStage.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zundrel
{
namespace
{
std::unique_ptr<juce::dsp::Oversampling<float>> juceOversampler(size_t numStages)
{
    return std::make_unique<juce::dsp::Oversampling<float>>(
        2, numStages, juce::dsp::Oversampling<float>::FilterType::filterHalfBandPolyphaseIIR, true, false);
}
} // namespace

std::unique_ptr<juce::dsp::Oversampling<float>> makeJuceOversampler(int factor)
{
    return juceOversampler(static_cast<size_t>(oversamplingStages(factor)));
}

#if defined(__x86_64__) || defined(_M_X64)
namespace
{
// The design arguments JUCE's oversampler uses for stage n at maximum quality.
struct StageDesign
{
    float transitionWidthUp, stopbandDbUp, transitionWidthDown, stopbandDbDown;
};

StageDesign maximumQualityDesign(size_t n)
{
    const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
    const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
    return {twUp, -90.0f + 10.0f * static_cast<float>(n), twDown, -75.0f + 10.0f * static_cast<float>(n)};
}

// Lane coefficients of one direction: section k holds the direct path's k-th coefficient in lanes 0 and 1 and the
// delayed path's in lanes 2 and 3 (the delayed path's first element is the pure delay that the polyphase split
// itself provides, so it has no section).
constexpr size_t maxSections = 8;

void designCascade(float transitionWidth, float stopbandDb, std::vector<float>& coefficients, bool& delayedInLast)
{
    const auto structure =
        juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod(transitionWidth, stopbandDb);
    const auto direct = static_cast<size_t>(structure.directPath.size());
    const auto delayed = static_cast<size_t>(structure.delayedPath.size()) - 1;
    jassert(direct == delayed || direct == delayed + 1);
    jassert(direct <= maxSections);

    coefficients.assign(4 * direct, 0.0f);
    for (size_t k = 0; k < direct; ++k)
    {
        const float d = structure.directPath.getObjectPointer(static_cast<int>(k))->coefficients[0];
        const float e =
            k < delayed ? structure.delayedPath.getObjectPointer(static_cast<int>(k + 1))->coefficients[0] : 0.0f;
        coefficients[4 * k] = coefficients[4 * k + 1] = d;
        coefficients[4 * k + 2] = coefficients[4 * k + 3] = e;
    }
    delayedInLast = direct == delayed;
}

// One allpass section per lane: y = a x + s, s' = x - a y (JUCE's order of operations, no contraction).
template <size_t K, bool DelayedInLast>
inline __m128 runCascade(__m128 x, const __m128 (&a)[K], __m128 (&s)[K]) noexcept
{
    for (size_t k = 0; k < K; ++k)
    {
        const __m128 y = _mm_add_ps(_mm_mul_ps(a[k], x), s[k]);
        s[k] = _mm_sub_ps(x, _mm_mul_ps(a[k], y));
        // Where the delayed path has no last section its lanes keep the section's input.
        x = (!DelayedInLast && k + 1 == K) ? _mm_shuffle_ps(y, x, _MM_SHUFFLE(3, 2, 1, 0)) : y;
    }
    return x;
}

template <size_t K>
void loadCascade(const float* coefficients, const float* states, __m128 (&a)[K], __m128 (&s)[K])
{
    for (size_t k = 0; k < K; ++k)
    {
        a[k] = _mm_loadu_ps(coefficients + 4 * k);
        s[k] = _mm_loadu_ps(states + 4 * k);
    }
}

template <size_t K>
void storeStates(float* states, const __m128 (&s)[K])
{
    for (size_t k = 0; k < K; ++k)
        _mm_storeu_ps(states + 4 * k, s[k]);
}

// Way up: each input frame {L, R} feeds both paths; the output {L direct, R direct, L delayed, R delayed} is the two
// output frames 2i and 2i + 1.
template <size_t K, bool DelayedInLast>
void upsampleFrames(const float* coefficients, float* states, const float* in, float* out, size_t frames) noexcept
{
    __m128 a[K], s[K];
    loadCascade(coefficients, states, a, s);
    for (size_t i = 0; i < frames; ++i)
    {
        const __m128 frame = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(in + 2 * i));
        _mm_storeu_ps(out + 4 * i, runCascade<K, DelayedInLast>(_mm_movelh_ps(frame, frame), a, s));
    }
    storeStates(states, s);
}

// Way down: input frames 2i and 2i + 1 feed the direct and the delayed path; the output is the mean of the direct
// path's result and the delayed path's result of the previous frame.
template <size_t K, bool DelayedInLast>
void downsampleFrames(const float* coefficients, float* states, float* delay, const float* in, float* out,
                      size_t frames) noexcept
{
    __m128 a[K], s[K];
    loadCascade(coefficients, states, a, s);
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 delayed = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(delay));
    for (size_t i = 0; i < frames; ++i)
    {
        const __m128 y = runCascade<K, DelayedInLast>(_mm_loadu_ps(in + 4 * i), a, s);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * i), _mm_mul_ps(_mm_add_ps(delayed, y), half));
        delayed = _mm_movehl_ps(y, y);
    }
    _mm_storel_pi(reinterpret_cast<__m64*>(delay), delayed);
    storeStates(states, s);
}

using UpKernel = HalfBandOversampler::UpKernel;
using DownKernel = HalfBandOversampler::DownKernel;

template <size_t K>
UpKernel upKernel(bool delayedInLast)
{
    return delayedInLast ? &upsampleFrames<K, true> : &upsampleFrames<K, false>;
}

template <size_t K>
DownKernel downKernel(bool delayedInLast)
{
    return delayedInLast ? &downsampleFrames<K, true> : &downsampleFrames<K, false>;
}

template <typename Kernel, template <size_t> class Pick>
Kernel pickKernel(size_t sections, bool delayedInLast)
{
    switch (sections)
    {
    case 1:
        return Pick<1>::get(delayedInLast);
    case 2:
        return Pick<2>::get(delayedInLast);
    case 3:
        return Pick<3>::get(delayedInLast);
    case 4:
        return Pick<4>::get(delayedInLast);
    case 5:
        return Pick<5>::get(delayedInLast);
    case 6:
        return Pick<6>::get(delayedInLast);
    case 7:
        return Pick<7>::get(delayedInLast);
    default:
        return Pick<8>::get(delayedInLast);
    }
}

template <size_t K>
struct PickUp
{
    static UpKernel get(bool delayedInLast) { return upKernel<K>(delayedInLast); }
};

template <size_t K>
struct PickDown
{
    static DownKernel get(bool delayedInLast) { return downKernel<K>(delayedInLast); }
};

// JUCE's snap to zero, after every call on x86: states within ±1e-8, and NaN, become +0.
void snapToZero(std::vector<float>& states) noexcept
{
    const __m128 above = _mm_set1_ps(1.0e-8f);
    const __m128 below = _mm_set1_ps(-1.0e-8f);
    for (size_t i = 0; i < states.size(); i += 4)
    {
        const __m128 s = _mm_loadu_ps(states.data() + i);
        const __m128 keep = _mm_or_ps(_mm_cmplt_ps(s, below), _mm_cmpgt_ps(s, above));
        _mm_storeu_ps(states.data() + i, _mm_and_ps(s, keep));
    }
}

// Lanes of a channel: its direct and its delayed lane.
constexpr bool laneOfChannel(size_t lane, size_t channel) noexcept
{
    return lane % 2 == channel;
}

// Puts back the states of the channels at and above `numChannels`, which JUCE leaves untouched when a block has fewer
// channels than the oversampler.
void restoreUnprocessedChannels(std::vector<float>& states, const std::array<float, 4 * maxSections>& saved,
                                size_t numChannels) noexcept
{
    for (size_t i = 0; i < states.size(); ++i)
        for (size_t channel = numChannels; channel < 2; ++channel)
            if (laneOfChannel(i % 4, channel))
                states[i] = saved[i];
}

void interleave(const float* left, const float* right, float* frames, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
    {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right != nullptr ? right[i] : 0.0f;
    }
}

// Writes the first `numChannels` channels of the frames into the block.
void deinterleave(const float* frames, const juce::dsp::AudioBlock<float>& block, size_t numChannels,
                  size_t numSamples) noexcept
{
    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        float* samples = block.getChannelPointer(channel);
        for (size_t i = 0; i < numSamples; ++i)
            samples[i] = frames[2 * i + channel];
    }
}
} // namespace

HalfBandOversampler::HalfBandOversampler(size_t numStages)
{
    latency = juceOversampler(numStages)->getLatencyInSamples();
    stages.resize(numStages);
    for (size_t n = 0; n < numStages; ++n)
    {
        const auto design = maximumQualityDesign(n);
        auto& stage = stages[n];
        designCascade(design.transitionWidthUp, design.stopbandDbUp, stage.up.coefficients,
                      stage.up.delayedLanesInLast);
        designCascade(design.transitionWidthDown, design.stopbandDbDown, stage.down.coefficients,
                      stage.down.delayedLanesInLast);
        stage.up.states.assign(stage.up.coefficients.size(), 0.0f);
        stage.down.states.assign(stage.down.coefficients.size(), 0.0f);
        stage.runUp = pickKernel<UpKernel, PickUp>(stage.up.sections(), stage.up.delayedLanesInLast);
        stage.runDown = pickKernel<DownKernel, PickDown>(stage.down.sections(), stage.down.delayedLanesInLast);
        factor *= 2;
    }
}

void HalfBandOversampler::initProcessing(size_t maximumNumberOfSamplesBeforeOversampling)
{
    maxInputSamples = maximumNumberOfSamplesBeforeOversampling;
    for (size_t n = 0; n + 1 < stages.size(); ++n)
        stages[n].frames.assign(2 * (maximumNumberOfSamplesBeforeOversampling << (n + 1)), 0.0f);
    lastStageBuffer.setSize(2, static_cast<int>(maximumNumberOfSamplesBeforeOversampling * factor), false, false, true);
    scratch.assign(2 * maximumNumberOfSamplesBeforeOversampling * factor, 0.0f);
    inputFrames.assign(2 * maximumNumberOfSamplesBeforeOversampling, 0.0f);
    ready = true;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        std::fill(stage.up.states.begin(), stage.up.states.end(), 0.0f);
        std::fill(stage.down.states.begin(), stage.down.states.end(), 0.0f);
        stage.delay[0] = stage.delay[1] = 0.0f;
        std::fill(stage.frames.begin(), stage.frames.end(), 0.0f);
    }
    lastStageBuffer.clear();
}

juce::dsp::AudioBlock<float>
HalfBandOversampler::processSamplesUp(const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    if (!ready)
        return {};

    const auto numSamples = inputBlock.getNumSamples();
    const auto numChannels = std::min<size_t>(inputBlock.getNumChannels(), 2);
    jassert(numSamples <= maxInputSamples);
    auto result = juce::dsp::AudioBlock<float>(lastStageBuffer).getSubBlock(0, numSamples * factor);

    if (stages.empty())
    {
        for (size_t channel = 0; channel < numChannels; ++channel)
            std::copy_n(inputBlock.getChannelPointer(channel), numSamples, result.getChannelPointer(channel));
        return result;
    }

    interleave(inputBlock.getChannelPointer(0), numChannels > 1 ? inputBlock.getChannelPointer(1) : nullptr,
               inputFrames.data(), numChannels > 0 ? numSamples : 0);

    const float* in = inputFrames.data();
    for (size_t n = 0; n < stages.size(); ++n)
    {
        auto& stage = stages[n];
        auto& cascade = stage.up;
        const bool last = n + 1 == stages.size();
        // The first stage sees only the block's channels; every later stage runs both, as JUCE's stages do.
        const size_t channels = n == 0 ? numChannels : 2;
        const size_t frames = numSamples << n;
        float* out = (last || channels < 2) ? scratch.data() : stage.frames.data();

        // With one channel the second channel's lanes run on silence; their states are put back afterwards.
        std::array<float, 4 * maxSections> saved{};
        if (channels < 2)
            std::copy(cascade.states.begin(), cascade.states.end(), saved.begin());
        stage.runUp(cascade.coefficients.data(), cascade.states.data(), in, out, frames);

        if (channels < 2)
        {
            restoreUnprocessedChannels(cascade.states, saved, channels);
            if (last)
            {
                deinterleave(out, result, channels, 2 * frames);
            }
            else
            {
                for (size_t i = 0; i < 2 * frames; ++i)
                    for (size_t channel = 0; channel < channels; ++channel)
                        stage.frames[2 * i + channel] = out[2 * i + channel];
            }
        }
        else if (last)
        {
            deinterleave(out, result, 2, 2 * frames);
        }
        snapToZero(cascade.states);
        in = stage.frames.data();
    }
    return result;
}

void HalfBandOversampler::processSamplesDown(juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    if (!ready)
        return;

    const auto numSamples = outputBlock.getNumSamples();
    const auto numChannels = std::min<size_t>(outputBlock.getNumChannels(), 2);
    jassert(numSamples <= maxInputSamples);
    const auto worked = juce::dsp::AudioBlock<float>(lastStageBuffer).getSubBlock(0, numSamples * factor);

    if (stages.empty())
    {
        for (size_t channel = 0; channel < numChannels; ++channel)
            std::copy_n(worked.getChannelPointer(channel), numSamples, outputBlock.getChannelPointer(channel));
        return;
    }

    interleave(worked.getChannelPointer(0), worked.getChannelPointer(1), scratch.data(), numSamples * factor);

    for (size_t n = stages.size(); n-- > 0;)
    {
        auto& stage = stages[n];
        const bool last = n + 1 == stages.size();
        const size_t channels = n == 0 ? numChannels : 2;
        const size_t frames = numSamples << n;
        const float* in = last ? scratch.data() : stage.frames.data();
        float* out = n > 0 ? stages[n - 1].frames.data() : inputFrames.data();

        std::array<float, 4 * maxSections> saved{};
        if (channels < 2)
            std::copy(stage.down.states.begin(), stage.down.states.end(), saved.begin());
        const float savedDelay[2] = {stage.delay[0], stage.delay[1]};
        stage.runDown(stage.down.coefficients.data(), stage.down.states.data(), stage.delay, in, out, frames);

        if (channels < 2)
        {
            restoreUnprocessedChannels(stage.down.states, saved, channels);
            for (size_t channel = channels; channel < 2; ++channel)
                stage.delay[channel] = savedDelay[channel];
        }
        if (n == 0)
            deinterleave(out, outputBlock, channels, frames);
        snapToZero(stage.down.states);
    }
}

std::unique_ptr<Oversampler> makeOversampler(int factor)
{
    return std::make_unique<HalfBandOversampler>(static_cast<size_t>(oversamplingStages(factor)));
}
#else
std::unique_ptr<Oversampler> makeOversampler(int factor)
{
    return makeJuceOversampler(factor);
}
#endif

int reportedLatencySamples(const Oversampler& oversampler) noexcept
{
    if (oversampler.getOversamplingFactor() <= 1)
        return 0;

    return juce::roundToInt(oversampler.getLatencyInSamples());
}
} // namespace zundrel
