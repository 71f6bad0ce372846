#pragma once

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>

// One frame of the band filters in the lanes of an SSE register, for the band pass and for kernels that put other
// work between its steps. The steps are always inlined so that their states stay in registers within large loops. Every
// function is a template on the code-generation target of the translation unit that uses it, so that a unit built for
// AVX2 gets instantiations of its own instead of sharing one with the baseline through the linker's choice.

namespace zundrel::bandsteps
{
// The target of translation units built for the SSE2 baseline.
struct Baseline
{
};

struct Lanes
{
    __m128 g, gR, h;
};

// One step of JUCE's processSample in every lane, in its order of operations.
template <class Target>
[[gnu::always_inline]] inline void step(const Lanes& c, __m128 x, __m128& s1, __m128& s2, __m128& yLP,
                                        __m128& yHP) noexcept
{
    yHP = _mm_mul_ps(c.h, _mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(s1, c.gR)), s2));
    const __m128 yBP = _mm_add_ps(_mm_mul_ps(yHP, c.g), s1);
    s1 = _mm_add_ps(_mm_mul_ps(yHP, c.g), yBP);
    yLP = _mm_add_ps(_mm_mul_ps(yBP, c.g), s2);
    s2 = _mm_add_ps(_mm_mul_ps(yBP, c.g), yLP);
}

// {left, right, 0, 0} of frame i; the right lane is 0 for one channel.
template <class Target, bool Stereo>
[[gnu::always_inline]] inline __m128 loadFrame(const float* left, const float* right, int i) noexcept
{
    if constexpr (Stereo)
        return _mm_unpacklo_ps(_mm_load_ss(left + i), _mm_load_ss(right + i));
    else
        return _mm_load_ss(left + i);
}

// The high-pass output of frame i from lanes 2 and 3.
template <class Target, bool Stereo>
[[gnu::always_inline]] inline void storeBand(__m128 yHP, float* left, float* right, int i) noexcept
{
    _mm_store_ss(left + i, _mm_movehl_ps(yHP, yHP));
    if constexpr (Stereo)
        _mm_store_ss(right + i, _mm_shuffle_ps(yHP, yHP, _MM_SHUFFLE(3, 3, 3, 3)));
}

// Frames [from, to) into the low-pass, each with the low-pass output of the frame two before it into the high-pass;
// `yLP` and `yLPBefore` hold the low-pass outputs of the last two frames fed. With a lag of one frame, the shuffle
// that hands a low-pass output to the high-pass lanes sits in the chain from one step to the next; with two, it
// works beside the chain, and each step waits on the recursion alone.
template <class Target, bool Stereo>
[[gnu::always_inline]] inline void feedFrames(const Lanes& c, __m128& s1, __m128& s2, __m128& yLP, __m128& yLPBefore,
                                              const float* inL, const float* inR, float* outL, float* outR, int from,
                                              int to) noexcept
{
    __m128 yHP;
    for (int i = from; i < to; ++i)
    {
        const __m128 x = _mm_movelh_ps(loadFrame<Target, Stereo>(inL, inR, i), yLPBefore);
        yLPBefore = yLP;
        step<Target>(c, x, s1, s2, yLP, yHP);
        storeBand<Target, Stereo>(yHP, outL, outR, i - 2);
    }
}
} // namespace zundrel::bandsteps
#endif
