#pragma once

// SIMD evaluation of the saturation styles on x86-64, templated on the xsimd architecture so that the same source
// can be compiled for the SSE2 baseline and for AVX2. Every step follows the scalar forms operation by
// operation, in the same precision and order; only the transcendental functions differ (xsimd's instead of libm's).

#include "PluginProcessor_BandFilter.h"
#include "PluginProcessor_SaturationAlgos.h"

#include <xsimd/xsimd.hpp>

#include <utility>

namespace zundrel
{
namespace kernel
{
template <class Arch>
using FloatBatch = xsimd::batch<float, Arch>;

template <class Arch>
using DoubleBatch = xsimd::batch<double, Arch>;

template <class Arch>
using DoublePair = std::pair<DoubleBatch<Arch>, DoubleBatch<Arch>>;

// Float lanes to double lanes (low half, high half) and back, rounding to nearest like a scalar conversion.
template <class Arch>
inline DoublePair<Arch> widen(FloatBatch<Arch> x) noexcept
{
#if XSIMD_WITH_AVX
    if constexpr (FloatBatch<Arch>::size == 8)
    {
        const __m256 v = x;
        return {_mm256_cvtps_pd(_mm256_castps256_ps128(v)), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1))};
    }
    else
#endif
    {
        static_assert(FloatBatch<Arch>::size == 4 || XSIMD_WITH_AVX, "SSE or AVX registers expected");
        const __m128 v = x;
        return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
    }
}

template <class Arch>
inline FloatBatch<Arch> narrow(DoubleBatch<Arch> low, DoubleBatch<Arch> high) noexcept
{
#if XSIMD_WITH_AVX
    if constexpr (FloatBatch<Arch>::size == 8)
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
    else
#endif
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

constexpr double pi = 3.141592653589793;

// xsimd's sine, without the cosine polynomial and the quadrant selection when every lane lies within +-pi/4: there
// the library leaves the argument unreduced and returns the sine polynomial with the argument's sign, so this is
// the same result for less work. The styles' sine arguments stay in that range for all but extreme samples.
template <class Batch>
[[gnu::always_inline]] inline Batch sineOf(Batch x) noexcept
{
    const auto magnitude = xsimd::abs(x);
    if (xsimd::all(magnitude <= xsimd::constants::pio4<Batch>()))
        return xsimd::kernel::detail::sin_eval(magnitude * magnitude, magnitude) ^ xsimd::bitofsign(x);
    return xsimd::sin(x);
}

// xsimd's hyperbolic tangent, which for |x| >= 10 computes 1 - 2 / (1 + e^2|x|) and rounds it to exactly 1 in
// single precision: where every lane is that large the result is the argument's sign alone, without the
// exponential and the division. Hard-driven samples are mostly there.
template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> tanhOf(FloatBatch<Arch> x) noexcept
{
    using F = FloatBatch<Arch>;
    if (xsimd::all(xsimd::abs(x) >= F(10.0f)))
        return F(1.0f) ^ xsimd::bitofsign(x);
    return xsimd::tanh(x);
}

// The H curve's tangent argument, (2 sin (0.2 s) + 1) hDrive s. 2 sin (0.2 s) + 1 cancels near s = -2.618, which
// magnifies the last-place error of a single-precision sine; where a lane of the batch comes near there the sine is
// rounded from double precision, as a correctly rounded sine would be.
template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> hArgument(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    using F = FloatBatch<Arch>;
    const auto x = F(0.2f) * s;
    F sine;
    if (xsimd::any(s < F(-1.5f)))
    {
        const auto [xLow, xHigh] = widen<Arch>(x);
        sine = narrow<Arch>(sineOf(xLow), sineOf(xHigh));
    }
    else
    {
        sine = sineOf(x);
    }
    return (F(2.0f) * sine + F(1.0f)) * F(p.hDrive) * s;
}

// The H curve from s and the hyperbolic tangent of its argument.
template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> hFromTangent(FloatBatch<Arch> s, FloatBatch<Arch> t) noexcept
{
    using F = FloatBatch<Arch>;
    return F(0.844f) * s + F(0.16f) * t;
}

template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> hCurve(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    return hFromTangent<Arch>(s, tanhOf<Arch>(hArgument<Arch>(p, s)));
}

// The W curve from s and the hyperbolic tangent of wDrive s.
template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> wFromTangent(const StyleParams& p, FloatBatch<Arch> s,
                                                            FloatBatch<Arch> t) noexcept
{
    using F = FloatBatch<Arch>;
    using D = DoubleBatch<Arch>;
    const auto bend = F(0.0314159f) * t;
    const auto [sLow, sHigh] = widen<Arch>(s);
    const auto [bLow, bHigh] = widen<Arch>(bend);
    const auto inner = narrow<Arch>(sLow + D(pi) * bLow, sHigh + D(pi) * bHigh);
    const auto [iLow, iHigh] = widen<Arch>(inner);
    return narrow<Arch>(D(p.wGain) * iLow, D(p.wGain) * iHigh);
}

template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> wCurve(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    using F = FloatBatch<Arch>;
    return wFromTangent<Arch>(p, s, tanhOf<Arch>(F(p.wDrive) * s));
}

// W for positive s, H otherwise. A batch of both signs takes one tangent of the two curves' arguments, each lane
// the one its sign picks: the tangent is evaluated lane by lane, so every lane gets what a tangent of its own
// curve's argument gives, and H's sine is still chosen over the whole batch, as hCurve chooses it.
template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> radiantCurve(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    using F = FloatBatch<Arch>;
    const auto positive = s > F(0.0f);
    if (xsimd::all(positive))
        return F(p.hScale) * wCurve<Arch>(p, s);
    if (xsimd::none(positive))
        return F(p.hScale) * hCurve<Arch>(p, s);
    const auto t = tanhOf<Arch>(xsimd::select(positive, F(p.wDrive) * s, hArgument<Arch>(p, s)));
    return xsimd::select(positive, F(p.hScale) * wFromTangent<Arch>(p, s, t), F(p.hScale) * hFromTangent<Arch>(s, t));
}

template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> thermalTone(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    return FloatBatch<Arch>(p.hScale) * hCurve<Arch>(p, s);
}

template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> warmWave(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    using F = FloatBatch<Arch>;
    return F(p.halfK) * (F(p.hTaper) * hCurve<Arch>(p, s) + wCurve<Arch>(p, s));
}

template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> sunsetHaze(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    using F = FloatBatch<Arch>;
    const auto a = xsimd::abs(s);
    const auto t = xsimd::tanh(F(p.hazeDrive) * (s + F(p.hazeCubic) * (a * a * a)));
    return F(p.kFifth) * (t + F(p.hazeSine) * xsimd::sin(F(15.0f) * t));
}

template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> blazeHarmonic(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    using F = FloatBatch<Arch>;
    const F A(p.blazeA);
    const auto a = xsimd::abs(s);
    const auto sg = xsimd::select(s > F(0.0f), F(1.0f), xsimd::select(s < F(0.0f), F(-1.0f), F(0.0f)));
    const auto Aa = A * a;
    const auto core = F(0.2f) * tanhOf<Arch>(A * s) + F(0.4f) * sg * xsimd::log(F(1.0f) + Aa) +
                      F(0.4f) * sg * (F(1.0f) - xsimd::exp(-Aa));
    return core * F(0.25f) * F(p.blazeTaper) * F(p.blazeLevel);
}

template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> summertime(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    using F = FloatBatch<Arch>;
    using D = DoubleBatch<Arch>;
    const auto t = tanhOf<Arch>(F(p.wDrive) * s);
    const auto [tLow, tHigh] = widen<Arch>(t);
    const auto [sLow, sHigh] = widen<Arch>(s);
    const auto inner =
        narrow<Arch>(sLow + D(0.0314159) * xsimd::sin(D(pi) * tLow), sHigh + D(0.0314159) * xsimd::sin(D(pi) * tHigh));
    const auto [iLow, iHigh] = widen<Arch>(inner);
    return F(p.k) * narrow<Arch>(D(p.wGain) * iLow, D(p.wGain) * iHigh);
}

template <class Arch>
[[gnu::always_inline]] inline FloatBatch<Arch> sizzle(const StyleParams& p, FloatBatch<Arch> s) noexcept
{
    using F = FloatBatch<Arch>;
    using D = DoubleBatch<Arch>;
    const D third(0.2666666805744171);

    const auto t1 = F(0.26666668f) * s / (F(1.0f) + xsimd::abs(F(p.sizzleQ) * s));

    const auto [sLow, sHigh] = widen<Arch>(s);
    const auto t2 = narrow<Arch>(third * sLow * D(p.sizzleSinPiQ), third * sHigh * D(p.sizzleSinPiQ));

    const auto [mLow, mHigh] = widen<Arch>(F(p.sizzleSteepDrive) * s);
    const auto t3 = narrow<Arch>(third * mLow * D(p.sizzleTanhPiQ), third * mHigh * D(p.sizzleTanhPiQ));

    const D amp(static_cast<double>(p.sizzleSineAmp));
    const D rate(p.sizzleSineRate);
    const auto t4 = narrow<Arch>(amp * sineOf(rate * sLow), amp * sineOf(rate * sHigh));

    const auto sum = t1 + t2 + t3 + t4;
    return sum / F(p.sizzleDivisor) * F(p.sizzleTaper) * F(p.sizzleLevel);
}

template <class Arch, class Curve>
inline void runBlock(const float* in, float* out, int numSamples, Curve curve) noexcept
{
    using F = FloatBatch<Arch>;
    constexpr int width = static_cast<int>(F::size);

    int i = 0;
    for (; i + width <= numSamples; i += width)
        curve(F::load_unaligned(in + i)).store_unaligned(out + i);

    // Plain loops rather than library helpers: this header is compiled for several instruction sets, and only code
    // that is specific to one of them may be emitted from it.
    if (i < numSamples)
    {
        alignas(64) float tail[F::size] = {};
        for (int j = 0; j < numSamples - i; ++j)
            tail[j] = in[i + j];
        curve(F::load_aligned(tail)).store_aligned(tail);
        for (int j = 0; j < numSamples - i; ++j)
            out[i + j] = tail[j];
    }
}

// A style's curve as a function object. The curves are inlined wherever they are called, so that a loop around
// them keeps its own values in registers instead of saving them around a call.
template <class Arch, FloatBatch<Arch> (*Curve)(const StyleParams&, FloatBatch<Arch>) noexcept>
struct StyleCurve
{
    const StyleParams& p;
    [[gnu::always_inline]] FloatBatch<Arch> operator()(FloatBatch<Arch> s) const noexcept { return Curve(p, s); }
};

// Calls run with the curve of style p.style.
template <class Arch, class Run>
inline void withStyleCurve(const StyleParams& p, Run&& run) noexcept
{
    switch (p.style)
    {
    case 1:
        return run(StyleCurve<Arch, thermalTone<Arch>>{p});
    case 2:
        return run(StyleCurve<Arch, warmWave<Arch>>{p});
    case 3:
        return run(StyleCurve<Arch, sunsetHaze<Arch>>{p});
    case 4:
        return run(StyleCurve<Arch, blazeHarmonic<Arch>>{p});
    case 5:
        return run(StyleCurve<Arch, summertime<Arch>>{p});
    case 6:
        return run(StyleCurve<Arch, sizzle<Arch>>{p});
    default:
        return run(StyleCurve<Arch, radiantCurve<Arch>>{p});
    }
}

template <class Arch>
void styleBlock(const StyleParams& p, const float* in, float* out, int numSamples) noexcept
{
    withStyleCurve<Arch>(p, [&](auto curve) { runBlock<Arch>(in, out, numSamples, curve); });
}

// The style of one channel's batch of a finished piece, put between the band filters' steps by
// BandFilterPass::feedPieces; inlined there like the curve, for the same reason.
template <class Arch, class Curve>
struct StyleOfPiece
{
    Curve curve;
    float* band[2];
    float* styled[2];
    int numChannels;

    [[gnu::always_inline]] void operator()(int piece, int channel) const noexcept
    {
        if (channel < numChannels)
            curve(FloatBatch<Arch>::load_unaligned(band[channel] + piece)).store_unaligned(styled[channel] + piece);
    }
};

// The band filters over a block and the style over their output, as filterBand followed by styleBlock on each
// channel, bit for bit: the batches are those of styleBlock over the whole block. The filters' recursion is bound by
// the latency of its chain; each batch is issued between two of its steps and runs on the units the chain leaves
// idle. (Run one after the other in pieces, they barely overlap: the chain's waiting steps fill the scheduler.)
template <class Arch>
void filterBandAndStyle(BandFilterPass& pass, const StyleParams& p, float* const* band, float* const* styled,
                        int numChannels, int numFrames) noexcept
{
    constexpr int width = static_cast<int>(FloatBatch<Arch>::size);
    const int wholePieces = numFrames - numFrames % width;
    withStyleCurve<Arch>(p,
                         [&](auto curve)
                         {
                             int styledFrames = 0;
                             int fedFrames = 0;
                             if (wholePieces >= width)
                             {
                                 pass.feed(0, width);
                                 StyleOfPiece<Arch, decltype(curve)> between{
                                     curve,
                                     {band[0], numChannels > 1 ? band[1] : nullptr},
                                     {styled[0], numChannels > 1 ? styled[1] : nullptr},
                                     numChannels};
                                 pass.feedPieces<Arch, width>(wholePieces, between);
                                 styledFrames = wholePieces - width;
                                 fedFrames = wholePieces;
                             }
                             pass.feed(fedFrames, numFrames - fedFrames);
                             pass.finish();
                             for (int channel = 0; channel < numChannels; ++channel)
                                 runBlock<Arch>(band[channel] + styledFrames, styled[channel] + styledFrames,
                                                numFrames - styledFrames, curve);
                         });
}

// Built in its own translation unit with AVX2 code generation.
void styleBlockAvx2(const StyleParams& p, const float* in, float* out, int numSamples) noexcept;
void filterBandAndStyleAvx2(BandFilterPass& pass, const StyleParams& p, float* const* band, float* const* styled,
                            int numChannels, int numFrames) noexcept;
} // namespace kernel
} // namespace zundrel
