/*
 * Defines seven saturation curves as scalar reference functions chosen by style index, and gathers
 * each style's drive-dependent constants into StyleParams for block processing. On x86-64, blocks
 * go to a SIMD kernel, AVX2 when the processor has it (checked once at load) and SSE2 otherwise;
 * other processors loop over applyStyle. Crossfades between styles arm a ramp from 0 to 1 when the
 * style value changes, and the outgoing style's parameters process the same block alongside.
 */
#include "PluginProcessor_SaturationAlgos.h"

#if defined(__x86_64__)
#include "PluginProcessor_SaturationKernel.h"
#endif

#include <algorithm>
#include <cmath>

namespace zundrel
{
namespace
{
constexpr double pi = 3.141592653589793;

// Single-precision transcendental functions, evaluated in double precision and rounded once, so that the reference
// forms do not inherit the last-place errors of a particular maths library (the H curve's 2 sin + 1 cancels near
// sin = -0.5 and magnifies them).
float sinSingle(float x) noexcept
{
    return static_cast<float>(std::sin(static_cast<double>(x)));
}

float tanhSingle(float x) noexcept
{
    return static_cast<float>(std::tanh(static_cast<double>(x)));
}

float logSingle(float x) noexcept
{
    return static_cast<float>(std::log(static_cast<double>(x)));
}

float expSingle(float x) noexcept
{
    return static_cast<float>(std::exp(static_cast<double>(x)));
}

// Zero gives 0, and so does NaN, since both comparisons are false for it.
float sign(float s) noexcept
{
    return s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f);
}

// H: the shared odd curve of "Radiant Curve", "Thermal Tone" and "Warm Wave".
float hCurve(float s, float d) noexcept
{
    // The tanh term is bounded by ±0.16, so for large |s| the curve grows like 0.844 s; at s = 0
    // it is 0.
    return 0.844f * s + 0.16f * tanhSingle((2.0f * sinSingle(0.2f * s) + 1.0f) * (28.0f * d + 3.0f) * s);
}

// W_c: the gentle curve with its sum formed in double precision.
float wCurve(float s, float d, float c) noexcept
{
    // The bend is at most 0.0314159 in magnitude, so inner differs from s by at most about 0.099
    // before the gain of 1 + 0.7 d.
    const auto bend = 0.0314159f * tanhSingle(c * d * s);
    const auto inner = static_cast<float>(static_cast<double>(s) + pi * static_cast<double>(bend));
    return static_cast<float>((1.0 + 0.7 * static_cast<double>(d)) * static_cast<double>(inner));
}

float blazeDrive(float d) noexcept
{
    // Drives below 0.3 behave as 0.3.
    return std::max(0.3f, d);
}

float blazeA(float dp) noexcept
{
    // For dp = 0.3: (8 × 1.3 + 2) × 2.1 × 0.3 = 12.4 × 0.63 ≈ 7.81.
    return (8.0f * (dp + 1.0f) + 2.0f) * 2.1f * dp;
}

float blazeLevel(float dp, float k) noexcept
{
    // Above 0.7 the level drops by the excess, so dp = 1 with k = 1 gives 0.7; it never goes below
    // 0.
    const auto level = dp > 0.7f ? k - (dp - 0.7f) : k;
    return std::max(0.0f, level);
}

float sizzleLevel(float d, float kFifth) noexcept
{
    // Below 0.7 the level rises: d = 0.3 with kFifth = 0.2 gives 0.2 + 0.5 × 0.4 = 0.4.
    return d < 0.7f ? kFifth + 0.5f * (0.7f - d) : kFifth;
}
} // namespace

int styleIndexFromValue(float styleValue) noexcept
{
    // Only the exact values 0.0, 1.0, … match; fractions, NaN and out-of-range values all fall
    // back to style 0.
    for (int i = 0; i < numSaturationStyles; ++i)
        if (styleValue == static_cast<float>(i))
            return i;

    return 0;
}

float styleDrive(int style, float inputGain) noexcept
{
    // Only the sizzle style scales its input gain, with the product formed in double and rounded
    // once.
    if (style == sizzleStyle)
        return static_cast<float>(static_cast<double>(inputGain) * sizzleDriveScale);

    return inputGain;
}

float radiantCurve(float s, float d, float k) noexcept
{
    // Positive samples take W with c = 20 and the rest take H, and both are 0 at s = 0, so the
    // halves meet there.
    if (s > 0.0f)
        return k * (1.0f - 0.3f * d) * wCurve(s, d, 20.0f);

    return k * (1.0f - 0.3f * d) * hCurve(s, d);
}

float thermalTone(float s, float d, float k) noexcept
{
    return k * (1.0f - 0.3f * d) * hCurve(s, d);
}

float warmWave(float s, float d, float k) noexcept
{
    // The mean of the tapered H curve and W with c = 14, scaled by k.
    return 0.5f * k * ((1.0f - 0.3f * d) * hCurve(s, d) + wCurve(s, d, 14.0f));
}

float sunsetHaze(float s, float d, float k) noexcept
{
    const auto a = std::abs(s);
    // The cubic term uses |s|³, so its sign follows 2d − 1 and not s; at d = 0.5 it vanishes.
    const auto t = tanhSingle((0.2f + 0.40000004f * d) * (s + (2.0f * d - 1.0f) * (a * a * a)));
    return (k / 5.0f) * (t + (0.5f * d + 1.5f) * sinSingle(15.0f * t));
}

float blazeHarmonic(float s, float d, float k) noexcept
{
    const auto dp = blazeDrive(d);
    const auto A = blazeA(dp);
    const auto a = std::abs(s);
    const auto sg = sign(s);
    // Multiplying by sg makes the log and exp terms odd in s, like the tanh term.
    const auto core =
        0.2f * tanhSingle(A * s) + 0.4f * sg * logSingle(1.0f + A * a) + 0.4f * sg * (1.0f - expSingle(-A * a));
    return core * 0.25f * (1.0f - 0.1f * dp) * blazeLevel(dp, k);
}

float summertime(float s, float d, float k) noexcept
{
    const auto t = tanhSingle(14.0f * d * s);
    // The sine of π t is taken in double precision and only the sum is rounded to float.
    const auto inner = static_cast<float>(static_cast<double>(s) + 0.0314159 * std::sin(pi * static_cast<double>(t)));
    return k * static_cast<float>((1.0 + 0.7 * static_cast<double>(d)) * static_cast<double>(inner));
}

float sizzle(float s, float d, float k) noexcept
{
    const auto kFifth = k / 5.0f;
    const auto kk = sizzleLevel(d, kFifth);
    const auto q = static_cast<double>(4.0f * d);
    const auto sd = static_cast<double>(s);

    // The sin(π q) and tanh(π q) factors depend only on d, which is why makeStyleParams computes
    // them once per block.
    const auto p = 0.26666668f * s / (1.0f + std::abs(static_cast<float>(q) * s)) +
                   static_cast<float>(0.2666666805744171 * sd * std::sin(pi * q)) +
                   static_cast<float>(0.2666666805744171 * static_cast<double>(92.0f * d * s) * std::tanh(pi * q)) +
                   static_cast<float>(static_cast<double>(2.5f * d) * std::sin(12.5 * static_cast<double>(d) * sd));

    return p / (2.0f - kFifth) * (1.0f - 0.45f * d) * kk;
}

float applyStyle(int style, float s, float d, float k) noexcept
{
    // Any index outside 1 to 6, negative ones included, uses radiantCurve.
    switch (style)
    {
    case 1:
        return thermalTone(s, d, k);
    case 2:
        return warmWave(s, d, k);
    case 3:
        return sunsetHaze(s, d, k);
    case 4:
        return blazeHarmonic(s, d, k);
    case 5:
        return summertime(s, d, k);
    case 6:
        return sizzle(s, d, k);
    default:
        return radiantCurve(s, d, k);
    }
}

StyleParams makeStyleParams(int style, float d, float k) noexcept
{
    StyleParams p;
    // The index is clamped to the valid range so the kernel always finds a style branch.
    p.style = std::clamp(style, 0, numSaturationStyles - 1);
    p.d = d;
    p.k = k;

    // These constants are the d- and k-only factors of the scalar forms above, such as k(1 − 0.3d)
    // in radiantCurve and thermalTone.
    p.hTaper = 1.0f - 0.3f * d;
    p.hScale = k * p.hTaper;
    p.hDrive = 28.0f * d + 3.0f;
    p.wGain = 1.0 + 0.7 * static_cast<double>(d);
    // W's tanh drive c·d, with c = 20 for radiantCurve and 14 for the other styles.
    p.wDrive = (p.style == 0 ? 20.0f : 14.0f) * d;
    p.halfK = 0.5f * k;

    p.hazeDrive = 0.2f + 0.40000004f * d;
    p.hazeCubic = 2.0f * d - 1.0f;
    p.hazeSine = 0.5f * d + 1.5f;
    p.kFifth = k / 5.0f;

    const auto dp = blazeDrive(d);
    p.blazeA = blazeA(dp);
    p.blazeTaper = 1.0f - 0.1f * dp;
    p.blazeLevel = blazeLevel(dp, k);

    const auto q = 4.0f * d;
    p.sizzleQ = q;
    p.sizzleSinPiQ = std::sin(pi * static_cast<double>(q));
    p.sizzleTanhPiQ = std::tanh(pi * static_cast<double>(q));
    p.sizzleSteepDrive = 92.0f * d;
    p.sizzleSineAmp = 2.5f * d;
    p.sizzleSineRate = 12.5 * static_cast<double>(d);
    p.sizzleDivisor = 2.0f - p.kFifth;
    p.sizzleTaper = 1.0f - 0.45f * d;
    p.sizzleLevel = sizzleLevel(d, p.kFifth);
    return p;
}

#if defined(__x86_64__)
namespace
{
bool processorHasAvx2() noexcept
{
    // The CPU model must be initialised before querying features, because this runs during static
    // initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

// Decided when the library loads, so that the audio thread never runs a first-use initialisation.
const bool hasAvx2 = processorHasAvx2();
} // namespace

bool engineUsesAvx2() noexcept
{
    return hasAvx2;
}

void applyStyleBlock(const StyleParams& p, const float* in, float* out, int numSamples) noexcept
{
    if (engineUsesAvx2())
        kernel::styleBlockAvx2(p, in, out, numSamples);
    else
        applyStyleBlockBaseline(p, in, out, numSamples);
}

void applyStyleBlockBaseline(const StyleParams& p, const float* in, float* out, int numSamples) noexcept
{
    // SSE2 is part of every x86-64 processor, so it serves as the fallback.
    kernel::styleBlock<xsimd::sse2>(p, in, out, numSamples);
}
#else
// Other processors use the scalar forms.
bool engineUsesAvx2() noexcept
{
    return false;
}

void applyStyleBlock(const StyleParams& p, const float* in, float* out, int numSamples) noexcept
{
    applyStyleBlockBaseline(p, in, out, numSamples);
}

void applyStyleBlockBaseline(const StyleParams& p, const float* in, float* out, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        out[i] = applyStyle(p.style, in[i], p.d, p.k);
}
#endif

OutgoingStyle makeOutgoingStyle(float previousStyle, float d) noexcept
{
    // A negative previous style means there is no outgoing style, and a default OutgoingStyle is
    // returned.
    if (previousStyle < 0.0f)
        return {};
    return {false, makeStyleParams(styleIndexFromValue(previousStyle), d)};
}

void applyOutgoingStyleBlock(const OutgoingStyle& outgoing, const float* in, float* out, int numSamples) noexcept
{
    // An unsaturated outgoing path passes the input through, and the copy is skipped when
    // processing in place.
    if (!outgoing.unsaturated)
        applyStyleBlock(outgoing.params, in, out, numSamples);
    else if (in != out)
        std::copy(in, in + numSamples, out);
}

void armStyleCrossfade(StyleCrossfadeRefs state, float style, int rampSteps) noexcept
{
    // The exact comparison leaves a running ramp untouched while the style stays the same.
    if (style == state.lastStyle)
        return;

    // Taken before lastStyle is overwritten; if a fade was running, it restarts from 0 with the
    // most recent style as the outgoing one.
    state.previousStyle = state.lastStyle;
    state.ramp.reset(rampSteps);
    state.ramp.setCurrentAndTargetValue(0.0f);
    state.ramp.setTargetValue(1.0f);
    state.lastStyle = style;
}

void settleStyleCrossfade(StyleCrossfadeRefs state, float style) noexcept
{
    // With the ramp at 1 and both styles equal, no outgoing style is blended.
    state.ramp.setCurrentAndTargetValue(1.0f);
    state.previousStyle = style;
    state.lastStyle = style;
}
} // namespace zundrel
