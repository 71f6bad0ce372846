#include "PluginProcessor_BandFilter.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zundrel
{
void filterBand(juce::dsp::StateVariableTPTFilter<float>& lowPass, juce::dsp::StateVariableTPTFilter<float>& highPass,
                const float* const* in, float* const* out, int numChannels, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            out[channel][i] = highPass.processSample(channel, lowPass.processSample(channel, in[channel][i]));
}

#if defined(__x86_64__) || defined(_M_X64)
void StateVariableFilter::setCutoffFrequency(float newFrequencyHz) noexcept
{
    cutoffFrequency = newFrequencyHz;
    update();
}

void StateVariableFilter::setResonance(float newResonance) noexcept
{
    resonance = newResonance;
    update();
}

void StateVariableFilter::prepare(const juce::dsp::ProcessSpec& spec) noexcept
{
    jassert(spec.numChannels <= 2);
    sampleRate = spec.sampleRate;
    reset();
    update();
}

void StateVariableFilter::reset() noexcept
{
    s1 = {};
    s2 = {};
}

void StateVariableFilter::update() noexcept
{
    g = static_cast<float>(std::tan(juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
    R2 = static_cast<float>(1.0 / resonance);
    h = static_cast<float>(1.0 / (1.0 + R2 * g + g * g));
}

namespace
{
struct Lanes
{
    __m128 g, gR, h;
};

// One step of JUCE's processSample in every lane, in its order of operations.
inline void step(const Lanes& c, __m128 x, __m128& s1, __m128& s2, __m128& yLP, __m128& yHP) noexcept
{
    yHP = _mm_mul_ps(c.h, _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(s1, c.gR)), s2));
    const __m128 yBP = _mm_add_ps(_mm_mul_ps(yHP, c.g), s1);
    s1 = _mm_add_ps(_mm_mul_ps(yHP, c.g), yBP);
    yLP = _mm_add_ps(_mm_mul_ps(yBP, c.g), s2);
    s2 = _mm_add_ps(_mm_mul_ps(yBP, c.g), yLP);
}

// {left, right, 0, 0} of sample i; the right lane is 0 for one channel.
template <bool Stereo>
inline __m128 loadFrame(const float* left, const float* right, int i) noexcept
{
    if constexpr (Stereo)
        return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
    else
        return _mm_load_ss(left + i);
}

// Lanes 0 and 1 from a, 2 and 3 from b.
inline __m128 lowFromHighFrom(__m128 a, __m128 b) noexcept
{
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0));
}

template <bool Stereo>
void runBand(const Lanes& c, __m128& s1, __m128& s2, const float* inL, const float* inR, float* outL, float* outR,
             int numSamples) noexcept
{
    __m128 yLP, yHP;

    // Sample 0 enters the low-pass only: the high-pass lanes keep their states.
    {
        const __m128 keep1 = s1, keep2 = s2;
        step(c, loadFrame<Stereo>(inL, inR, 0), s1, s2, yLP, yHP);
        s1 = lowFromHighFrom(s1, keep1);
        s2 = lowFromHighFrom(s2, keep2);
    }

    for (int i = 1; i < numSamples; ++i)
    {
        step(c, _mm_movelh_ps(loadFrame<Stereo>(inL, inR, i), yLP), s1, s2, yLP, yHP);
        _mm_store_ss(outL + i - 1, _mm_movehl_ps(yHP, yHP));
        if constexpr (Stereo)
            _mm_store_ss(outR + i - 1, _mm_shuffle_ps(yHP, yHP, _MM_SHUFFLE(3, 3, 3, 3)));
    }

    // The last low-pass output through the high-pass: the low-pass lanes keep their states.
    {
        const __m128 keep1 = s1, keep2 = s2;
        step(c, _mm_movelh_ps(_mm_setzero_ps(), yLP), s1, s2, yLP, yHP);
        s1 = lowFromHighFrom(keep1, s1);
        s2 = lowFromHighFrom(keep2, s2);
    }
    _mm_store_ss(outL + numSamples - 1, _mm_movehl_ps(yHP, yHP));
    if constexpr (Stereo)
        _mm_store_ss(outR + numSamples - 1, _mm_shuffle_ps(yHP, yHP, _MM_SHUFFLE(3, 3, 3, 3)));
}
} // namespace

void filterBand(StateVariableFilter& lowPass, StateVariableFilter& highPass, const float* const* in, float* const* out,
                int numChannels, int numSamples) noexcept
{
    if (numSamples <= 0 || numChannels <= 0)
        return;

    jassert(lowPass.getType() == juce::dsp::StateVariableTPTFilterType::lowpass);
    jassert(highPass.getType() == juce::dsp::StateVariableTPTFilterType::highpass);

    // g + R2 once per block rounds as JUCE's per-sample sum does.
    const float lowGR = lowPass.g + lowPass.R2;
    const float highGR = highPass.g + highPass.R2;
    const Lanes lanes{_mm_setr_ps(lowPass.g, lowPass.g, highPass.g, highPass.g),
                      _mm_setr_ps(lowGR, lowGR, highGR, highGR),
                      _mm_setr_ps(lowPass.h, lowPass.h, highPass.h, highPass.h)};
    __m128 s1 = _mm_setr_ps(lowPass.s1[0], lowPass.s1[1], highPass.s1[0], highPass.s1[1]);
    __m128 s2 = _mm_setr_ps(lowPass.s2[0], lowPass.s2[1], highPass.s2[0], highPass.s2[1]);

    if (numChannels >= 2)
    {
        runBand<true>(lanes, s1, s2, in[0], in[1], out[0], out[1], numSamples);
    }
    else
    {
        // The right lanes run on silence; their states are put back afterwards.
        const __m128 right1 = s1, right2 = s2;
        runBand<false>(lanes, s1, s2, in[0], nullptr, out[0], nullptr, numSamples);
        const __m128 leftLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
        s1 = _mm_or_ps(_mm_and_ps(leftLanes, s1), _mm_andnot_ps(leftLanes, right1));
        s2 = _mm_or_ps(_mm_and_ps(leftLanes, s2), _mm_andnot_ps(leftLanes, right2));
    }

    alignas(16) float states[8];
    _mm_store_ps(states, s1);
    _mm_store_ps(states + 4, s2);
    lowPass.s1 = {states[0], states[1]};
    highPass.s1 = {states[2], states[3]};
    lowPass.s2 = {states[4], states[5]};
    highPass.s2 = {states[6], states[7]};
}
#endif
} // namespace zundrel
