#pragma once

#include "PluginProcessor_LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The seven saturation styles. Each style is a memoryless curve of the filtered band sample s, the drive d and the
// style gain k. The scalar functions below are the reference forms, including where the curves mix single and double
// precision; the block functions evaluate the same curves with SIMD maths and per-block constants.

namespace zundrel
{
constexpr int numSaturationStyles = 7;
constexpr int sizzleStyle = 6;

// Style gain k, the same for every style.
constexpr float styleGain = 0.85f;

// "Sizzle" drives harder than the other styles.
constexpr double sizzleDriveScale = 1.22;

// The style index held as a float mirror mapped to 0..6; anything else (never produced by the choice parameter)
// selects the first style.
int styleIndexFromValue(float styleValue) noexcept;

// Drive d used while `style` is in force, for an input gain of 0..1.
float styleDrive(int style, float inputGain) noexcept;

// Reference scalar forms of the seven curves.
float radiantCurve(float s, float d, float k) noexcept;
float thermalTone(float s, float d, float k) noexcept;
float warmWave(float s, float d, float k) noexcept;
float sunsetHaze(float s, float d, float k) noexcept;
float blazeHarmonic(float s, float d, float k) noexcept;
float summertime(float s, float d, float k) noexcept;
float sizzle(float s, float d, float k) noexcept;

// Reference scalar evaluation of style 0..6.
float applyStyle(int style, float s, float d, float k) noexcept;

// Everything a style needs that depends on the drive only, computed once per block.
struct StyleParams
{
    int style = 0;
    float d = 0.0f;
    float k = styleGain;

    // "Radiant Curve", "Thermal Tone", "Warm Wave" and "Summertime": the H and W curves.
    float hTaper = 0.0f; // 1 - 0.3 d
    float hScale = 0.0f; // k (1 - 0.3 d)
    float hDrive = 0.0f; // 28 d + 3
    double wGain = 0.0;  // 1 + 0.7 d
    float wDrive = 0.0f; // c d of the W curve (20 d or 14 d)
    float halfK = 0.0f;  // 0.5 k

    // "Sunset Haze".
    float hazeDrive = 0.0f; // 0.2 + 0.4 d, the tanh's drive
    float hazeCubic = 0.0f; // 2 d - 1, weight of the cubic term
    float hazeSine = 0.0f;  // 0.5 d + 1.5, weight of the sine term
    float kFifth = 0.0f;    // k / 5, also the "Sizzle" level

    // "Blaze Harmonic", from its drive d' = max(0.3, d).
    float blazeA = 0.0f;     // (8 (d' + 1) + 2) 2.1 d', the drive of its three terms
    float blazeTaper = 0.0f; // 1 - 0.1 d'
    float blazeLevel = 0.0f; // k, lowered by d' - 0.7 above d' = 0.7, never below 0

    // "Sizzle", q = 4 d.
    float sizzleQ = 0.0f;
    double sizzleSinPiQ = 0.0;     // sin(pi q), weight of the linear term
    double sizzleTanhPiQ = 0.0;    // tanh(pi q), weight of the steep term
    float sizzleSteepDrive = 0.0f; // 92 d, the steep term's drive
    float sizzleSineAmp = 0.0f;    // 2.5 d
    double sizzleSineRate = 0.0;   // 12.5 d
    float sizzleDivisor = 0.0f;    // 2 - k / 5
    float sizzleTaper = 0.0f;      // 1 - 0.45 d
    float sizzleLevel = 0.0f;      // k / 5, raised by 0.5 (0.7 - d) below d = 0.7
};

// Parameters of `style` for drive d (d already includes the "Sizzle" scale).
StyleParams makeStyleParams(int style, float d, float k = styleGain) noexcept;

// The style over a whole block with SIMD maths: out[i] = style (in[i]) for i < numSamples. `in` and `out` may be the
// same array. Agrees with the scalar forms to well within 1e-6 for |s| <= 4 and maps 0 to 0.
void applyStyleBlock(const StyleParams& p, const float* in, float* out, int numSamples) noexcept;

// The engine's kernels (applyStyleBlock, filterBandAndStyle, the steady mix) run SSE2 code on any x86-64 processor
// and AVX2 code where the processor has it, which engineUsesAvx2 tells; both round identically.
// applyStyleBlockBaseline names the SSE2 path for tests.
bool engineUsesAvx2() noexcept;
void applyStyleBlockBaseline(const StyleParams& p, const float* in, float* out, int numSamples) noexcept;

// applyStyleBlock evaluates batches of 4 or 8 samples from `in` on, and the samples of a batch can share a choice of
// method: a block's frames rounded up to whole batches of either width.
constexpr int styleBatchFrames = 8;
constexpr int roundUpToStyleBatches(int frames) noexcept
{
    return (frames + styleBatchFrames - 1) / styleBatchFrames * styleBatchFrames;
}

// Style crossfade tracking, owned by the processor as `styleRamp`, `lastStyle` and `previousStyle`.
struct StyleCrossfadeRefs
{
    LinearRamp& ramp;
    float& lastStyle;
    float& previousStyle;
};

// Once per block: arms the crossfade when `style` differs from the last style seen. A change during a running fade
// restarts it with the style that was fading in as the outgoing style. The first block after construction fades in
// from the unsaturated band (`previousStyle` -1).
void armStyleCrossfade(StyleCrossfadeRefs state, float style, int rampSteps) noexcept;

// Puts the stage where a finished crossfade to `style` leaves it: no fade runs, and the next block arms none unless
// the style changes again.
void settleStyleCrossfade(StyleCrossfadeRefs state, float style) noexcept;

// Per sample, given the incoming style's value `yNew` and the outgoing style's `yOld` for the same input: advances the
// ramp when it runs and returns the blend, or `yNew` once the ramp has taken its last step.
inline float crossfadeStyles(LinearRamp& ramp, float yNew, float yOld) noexcept
{
    if (!ramp.isSmoothing())
        return yNew;

    const auto a = ramp.getNextValue();
    if (!ramp.isSmoothing())
        return yNew;

    return a * yNew + (1.0f - a) * yOld;
}

// Outgoing style of a fade: the style's own curve, or the unsaturated band when `previousStyle` is -1. Made once per
// block, so that a block evaluated in pieces sets up the curve's constants once.
struct OutgoingStyle
{
    bool unsaturated = true;
    StyleParams params;
};

OutgoingStyle makeOutgoingStyle(float previousStyle, float d) noexcept;
void applyOutgoingStyleBlock(const OutgoingStyle& outgoing, const float* in, float* out, int numSamples) noexcept;
} // namespace zundrel
