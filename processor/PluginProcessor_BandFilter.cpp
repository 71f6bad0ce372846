/*
 * Computes the band: a low-pass at the upper edge feeding a high-pass at the lower edge.
 * filterBand on JUCE's filter is the reference, running sample by sample. On x86-64,
 * StateVariableFilter keeps JUCE's coefficients and states but is run only through BandFilterPass.
 * The pass copies the four filters {low left, low right, high left, high right} into SSE lanes.
 * feed() steps the low-pass two frames ahead of the high-pass, and finish() drains the last two
 * outputs, writes the states back and snaps them. The calls must come in this order: feed pieces
 * from frame 0 without gaps, then finish. Elsewhere, the pass wraps JUCE's per-sample calls.
 */
#include "PluginProcessor_BandFilter.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zundrel
{
void filterBand(juce::dsp::StateVariableTPTFilter<float>& lowPass, juce::dsp::StateVariableTPTFilter<float>& highPass,
                const float* const* in, float* const* out, int numChannels, int numSamples) noexcept
{
    // Frame by frame, and within a frame channel by channel; each sample passes through the
    // low-pass and then the high-pass.
    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            out[channel][i] = highPass.processSample(channel, lowPass.processSample(channel, in[channel][i]));
    lowPass.snapToZero();
    highPass.snapToZero();
}

#if defined(__x86_64__) || defined(_M_X64)
// The engine sets both every block; the coefficients, with their tangent, change only with the values.
void StateVariableFilter::setCutoffFrequency(float newFrequencyHz) noexcept
{
    // The comparison is exact, so any different bit pattern recomputes g, R2 and h, tan included.
    if (newFrequencyHz == cutoffFrequency)
        return;
    cutoffFrequency = newFrequencyHz;
    update();
}

void StateVariableFilter::setResonance(float newResonance) noexcept
{
    if (newResonance == resonance)
        return;
    resonance = newResonance;
    update();
}

void StateVariableFilter::prepare(const juce::dsp::ProcessSpec& spec) noexcept
{
    jassert(spec.numChannels <= 2);
    sampleRate = spec.sampleRate;
    // Preparing zeroes both channels' states and recomputes the coefficients for the new sample
    // rate.
    reset();
    update();
}

void StateVariableFilter::reset() noexcept
{
    s1 = {};
    s2 = {};
}

void StateVariableFilter::snapToZero() noexcept
{
    for (auto* states : {&s1, &s2})
        for (auto& state : *states)
            juce::dsp::util::snapToZero(state);
}

void StateVariableFilter::saveStates(float* saved) const noexcept
{
    // Layout is s1[0], s1[1], s2[0], s2[1]; the inner copy returns the position where s2 begins.
    std::copy(s2.begin(), s2.end(), std::copy(s1.begin(), s1.end(), saved));
}

bool StateVariableFilter::statesEqual(const float* saved) const noexcept
{
    // memcmp compares bits, so -0 and +0 differ while identical NaN patterns match.
    return std::memcmp(s1.data(), saved, sizeof s1) == 0 && std::memcmp(s2.data(), saved + s1.size(), sizeof s2) == 0;
}

void StateVariableFilter::update() noexcept
{
    // For example, 1000 Hz at 44100 Hz gives pi * 1000 / 44100 ≈ 0.0712 and g ≈ 0.0714.
    g = static_cast<float>(std::tan(juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
    // The default resonance of 1/sqrt(2) gives R2 ≈ 1.414.
    R2 = static_cast<float>(1.0 / resonance);
    h = static_cast<float>(1.0 / (1.0 + R2 * g + g * g));
}

namespace
{
using bandsteps::Lanes;
using Target = bandsteps::Baseline;

// Lanes 0 and 1 from a, 2 and 3 from b.
inline __m128 lowFromHighFrom(__m128 a, __m128 b) noexcept
{
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0));
}
} // namespace

// Missing channels get null pointers; only the first two channels are read, and stereo needs at
// least two.
BandFilterPass::BandFilterPass(StateVariableFilter& low, StateVariableFilter& high, const float* const* in,
                               float* const* out, int numChannels) noexcept
    : lowPass(low), highPass(high), inLeft(numChannels > 0 ? in[0] : nullptr),
      inRight(numChannels > 1 ? in[1] : nullptr), outLeft(numChannels > 0 ? out[0] : nullptr),
      outRight(numChannels > 1 ? out[1] : nullptr), stereo(numChannels > 1)
{
    jassert(lowPass.getType() == juce::dsp::StateVariableTPTFilterType::lowpass);
    jassert(highPass.getType() == juce::dsp::StateVariableTPTFilterType::highpass);

    // g + R2 once per block rounds as JUCE's per-sample sum does.
    const float lowGR = lowPass.g + lowPass.R2;
    const float highGR = highPass.g + highPass.R2;
    // Lane order throughout is low left, low right, high left, high right.
    g = _mm_setr_ps(lowPass.g, lowPass.g, highPass.g, highPass.g);
    gR = _mm_setr_ps(lowGR, lowGR, highGR, highGR);
    h = _mm_setr_ps(lowPass.h, lowPass.h, highPass.h, highPass.h);
    // rightS1 and rightS2 keep the original states so finish() can restore the right lanes of a
    // mono pass.
    s1 = rightS1 = _mm_setr_ps(lowPass.s1[0], lowPass.s1[1], highPass.s1[0], highPass.s1[1]);
    s2 = rightS2 = _mm_setr_ps(lowPass.s2[0], lowPass.s2[1], highPass.s2[0], highPass.s2[1]);
    // No low-pass output is waiting for the high-pass yet.
    lowPassOut = lowPassOutBefore = _mm_setzero_ps();
}

void BandFilterPass::feed(int start, int numFrames) noexcept
{
    jassert(start == fed);
    // Without a first channel there is nothing to feed, and fed stays where it was.
    if (numFrames <= 0 || inLeft == nullptr)
        return;

    const Lanes c{g, gR, h};
    // The work runs on register copies that are written back only after the last frame.
    __m128 states1 = s1, states2 = s2, yLP = lowPassOut, yLPBefore = lowPassOutBefore;
    const int end = start + numFrames;
    int from = start;

    // Frames 0 and 1 enter the low-pass only: the high-pass lanes keep their states until frame 0's low-pass output
    // reaches them.
    for (; from < std::min(end, 2); ++from)
    {
        __m128 yHP;
        const __m128 frame = stereo ? bandsteps::loadFrame<Target, true>(inLeft, inRight, from)
                                    : bandsteps::loadFrame<Target, false>(inLeft, nullptr, from);
        // The high-pass lanes have no input yet, so their states are saved before the step.
        const __m128 high1 = states1, high2 = states2;
        yLPBefore = yLP;
        bandsteps::step<Target>(c, frame, states1, states2, yLP, yHP);
        // The low-pass lanes keep their new states and the high-pass lanes get their old ones
        // back, as if they had not stepped.
        states1 = lowFromHighFrom(states1, high1);
        states2 = lowFromHighFrom(states2, high2);
    }

    // The stereo choice is made once per feed, so the inner loop carries no branch on it.
    if (stereo)
        bandsteps::feedFrames<Target, true>(c, states1, states2, yLP, yLPBefore, inLeft, inRight, outLeft, outRight,
                                            from, end);
    else
        bandsteps::feedFrames<Target, false>(c, states1, states2, yLP, yLPBefore, inLeft, nullptr, outLeft, nullptr,
                                             from, end);

    // Written back so that a following feed, feedPieces or finish resumes from this point.
    s1 = states1;
    s2 = states2;
    lowPassOut = yLP;
    lowPassOutBefore = yLPBefore;
    fed = end;
}

void BandFilterPass::finish() noexcept
{
    if (fed == 0)
        return;

    // The last two low-pass outputs (one, after a single frame) through the high-pass: the low-pass lanes keep their
    // states.
    const __m128 keep1 = s1, keep2 = s2;
    // The low-pass lanes step on zeros in this drain; their results are discarded when keep1 and
    // keep2 are restored.
    const auto highPassStep = [&](__m128 lowPassOutput, int frame)
    {
        __m128 yLP, yHP;
        // movelh puts the waiting low-pass outputs of both channels into the high-pass lanes and
        // zeros into the low-pass lanes.
        bandsteps::step<Target>(Lanes{g, gR, h}, _mm_movelh_ps(_mm_setzero_ps(), lowPassOutput), s1, s2, yLP, yHP);
        if (stereo)
            bandsteps::storeBand<Target, true>(yHP, outLeft, outRight, frame);
        else
            bandsteps::storeBand<Target, false>(yHP, outLeft, nullptr, frame);
    };
    // After a single frame only one output is waiting: with fed == 1, only frame 0 is written.
    if (fed >= 2)
        highPassStep(lowPassOutBefore, fed - 2);
    highPassStep(lowPassOut, fed - 1);
    s1 = lowFromHighFrom(keep1, s1);
    s2 = lowFromHighFrom(keep2, s2);

    if (!stereo)
    {
        // The mask selects lanes 0 and 2, the left channel of each filter; lanes 1 and 3 come from
        // the copies taken at construction.
        const __m128 leftLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
        s1 = _mm_or_ps(_mm_and_ps(leftLanes, s1), _mm_andnot_ps(leftLanes, rightS1));
        s2 = _mm_or_ps(_mm_and_ps(leftLanes, s2), _mm_andnot_ps(leftLanes, rightS2));
    }

    // states[0..3] hold s1 and states[4..7] hold s2, each in lane order.
    alignas(16) float states[8];
    _mm_store_ps(states, s1);
    _mm_store_ps(states + 4, s2);
    lowPass.s1 = {states[0], states[1]};
    highPass.s1 = {states[2], states[3]};
    lowPass.s2 = {states[4], states[5]};
    highPass.s2 = {states[6], states[7]};
    lowPass.snapToZero();
    highPass.snapToZero();
    // A second finish() then returns at once.
    fed = 0;
}

void filterBand(StateVariableFilter& lowPass, StateVariableFilter& highPass, const float* const* in, float* const* out,
                int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0 || numChannels <= 0)
        return;

    // The whole block is fed as a single piece.
    BandFilterPass pass(lowPass, highPass, in, out, numChannels);
    pass.feed(0, numSamples);
    pass.finish();
}
#else
BandFilterPass::BandFilterPass(BandFilter& low, BandFilter& high, const float* const* inputs, float* const* outputs,
                               int channels) noexcept
    : lowPass(low), highPass(high), in(inputs), out(outputs), numChannels(channels)
{
}

void BandFilterPass::feed(int start, int numFrames) noexcept
{
    // Channels beyond the second are neither read nor written.
    const int channels = std::min(numChannels, 2);
    const float* pieceIn[2] = {};
    float* pieceOut[2] = {};
    for (int channel = 0; channel < channels; ++channel)
    {
        // The pointers are offset by start, so i counts frames within the piece.
        pieceIn[channel] = in[channel] + start;
        pieceOut[channel] = out[channel] + start;
    }
    for (int i = 0; i < numFrames; ++i)
        for (int channel = 0; channel < channels; ++channel)
            pieceOut[channel][i] = highPass.processSample(channel, lowPass.processSample(channel, pieceIn[channel][i]));
}

void BandFilterPass::finish() noexcept
{
    // States are snapped only once, after the last piece, as JUCE's block process() does after a
    // block.
    lowPass.snapToZero();
    highPass.snapToZero();
}
#endif
} // namespace zundrel
