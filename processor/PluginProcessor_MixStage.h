#pragma once

#include "PluginProcessor_LinearRamp.h"

#include <vector>

// The mix stage: the two mix topologies of dry input, filtered band and saturated band, the output gain, the clipping
// stage, and the bypass and mix-topology crossfades with their state.

namespace zundrel
{
// Crossfade durations in seconds for an oversampling factor. They are single-precision constants that are widened
// to double before the multiplication with the sample rate, so 0.02 s at 48 kHz gives 959 steps, not 960.
struct RampSeconds
{
    float bypass;
    float style;
    float mixTopology;
};

constexpr RampSeconds rampSecondsFor(int oversamplingFactor) noexcept
{
    switch (oversamplingFactor)
    {
    case 2:
        return {0.3f, 0.03f, 0.3f};
    case 4:
        return {0.4f, 0.04f, 0.4f};
    case 8:
        return {0.5f, 0.05f, 0.5f};
    case 16:
        return {0.6f, 0.06f, 0.6f};
    default:
        return {0.25f, 0.02f, 0.2f};
    }
}

// Steps of a ramp of the given length at the base sample rate: floor(seconds × rate).
int rampSteps(float seconds, double sampleRate) noexcept;

// Weight G of the input-crossfade topology: 0.7 at mix 0 falling to 0.4 at mix 1.
constexpr float parallelWeightAtDry = 0.7f;
constexpr float parallelWeightAtWet = 0.4f;
// Share of the saturated band in the band-added topology at mix 1.
constexpr float addedBandShare = 0.27f;
// Band gain compensation C at drive 0 and at drive 1.
constexpr float compensationAtNoDrive = 1.3f;
constexpr float compensationAtFullDrive = 0.85f;
// The mix-topology ramp's length until the first switch arms it.
constexpr double initialMixTopologyRampSeconds = 0.02;

// The band-gain compensation C of the mix: 1.3 at drive 0 falling to 0.85 at drive 1.
float bandGainCompensation(float drive) noexcept;

// Output gain factor for a gain in dB (single precision).
float outputGainFactor(float decibels) noexcept;

// What the mix needs of the mirrors, read once per block.
struct MixSettings
{
    float mix = 0.0f;          // m, 0 to 1
    float drive = 0.0f;        // the input gain g, 0 to 1
    float outputGainDb = 0.0f; // output gain
    bool toggleLeftOn = true;  // true: band added to the full-range input; false: input crossfaded to the band
    bool clippingOn = false;
    float clipCurve = 0.0f; // 0 hard, 1 soft
    bool effectOff = false; // the bypass switch is off
};

class MixStage
{
public:
    // Sizes the per-block ramp arrays for working blocks of up to `maxSamples` and sets the mix-topology ramp to
    // 0.02 s at `sampleRate` with value 0. The bypass ramp and the change tracking stay as they are, so a re-prepare
    // neither starts nor restarts a crossfade.
    void prepare(double sampleRate, int maxSamples);

    // Once per block: arm the bypass ramp when the bypass state `bypass` (1 = effect on) changed, and the
    // mix-topology ramp when the topology changed. Ramp lengths follow `oversamplingFactor` at `baseRate`.
    void armBypassRamp(float bypass, int oversamplingFactor, double baseRate) noexcept;
    void armMixTopologyRamp(bool toggleLeftOn, int oversamplingFactor, double baseRate) noexcept;
    // Puts both crossfades where finished ones to these states leave them: nothing runs, and the next block arms
    // nothing unless a state changes again.
    void settle(float bypass, bool toggleLeftOn) noexcept;

    // Mixes one channel of a working block in place: `samples` holds the input x and receives the output; `band` is
    // the filtered band f, `styled` the band through the current style and, while `styleRamp` runs, `outgoing` the
    // band through the outgoing style. Advances the style, topology and bypass ramps by one step per sample.
    void process(const MixSettings& settings, LinearRamp& styleRamp, float* samples, const float* band,
                 const float* styled, const float* outgoing, int numSamples) noexcept;

    const LinearRamp& getPrePostRamp() const noexcept { return prePostRamp; }
    const LinearRamp& getBypassRamp() const noexcept { return bypassRamp; }
    float getLastToggleLeftTarget() const noexcept { return lastToggleLeftTarget; }
    float getLastBypassTarget() const noexcept { return lastBypassTarget; }

private:
    // A ramp's values over one channel's block, computed ahead of the mix loop: entry 0 before the first step,
    // entry i + 1 after step i, and whether the ramp was still running then (1 or 0 as a float, so that the mix loop
    // vectorises). A ramp that is not running reads the shared all-zero track.
    struct RampTrack
    {
        const float* values;
        const float* running;
    };
    RampTrack track(LinearRamp& ramp, std::vector<float>& values, std::vector<float>& running, int numSamples) noexcept;

    // The ramps a mix loop follows. While a single ramp runs, a loop of its own without per-sample choices takes
    // the samples it fades and a loop without fades the samples after its end; several ramps at once take the
    // general loop, which reads every choice from the tracks.
    enum class Fade
    {
        topology,
        style,
        bypass,
        none,
        general
    };
    void mixRange(const MixSettings& settings, int clipMode, Fade kind, float* samples, const float* band,
                  const float* styled, const float* outgoing, RampTrack topology, RampTrack style, RampTrack bypass,
                  int start, int end) noexcept;

    using Mixer = void (MixStage::*)(const MixSettings&, float*, const float*, const float*, const float*, RampTrack,
                                     RampTrack, RampTrack, int);
    template <bool LeftOn, int ClipMode>
    static Mixer mixerFor(Fade kind) noexcept;
    template <bool LeftOn>
    static Mixer mixerFor(int clipMode, Fade kind) noexcept;

    template <bool LeftOn, int ClipMode, Fade Kind>
    void mixDuringFades(const MixSettings& settings, float* samples, const float* band, const float* styled,
                        const float* outgoing, RampTrack topology, RampTrack style, RampTrack bypass,
                        int numSamples) noexcept;

    LinearRamp prePostRamp{0.0f};
    float lastToggleLeftTarget = -1.0f;
    LinearRamp bypassRamp{0.0f};
    float lastBypassTarget = -1.0f;

    std::vector<float> topologyValues, topologyRunning, styleValues, styleRunning, bypassValues, bypassRunning;
    std::vector<float> idleTrack;
};
} // namespace zundrel
