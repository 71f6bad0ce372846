#include "PluginProcessor_MixStage.h"

#include "PluginProcessor_ClippingAlgos.h"
#include "PluginProcessor_SaturationAlgos.h"

#include <algorithm>
#include <cmath>

namespace zundrel
{
namespace
{
// The band-added topology's weights at full precision, for its steady state, which is evaluated in double.
constexpr double addedBandShareDouble = 0.27;
static_assert(static_cast<float>(addedBandShareDouble) == addedBandShare);

// Clipping as a per-block choice, so that the mix loop has no branch: off, hard, soft.
enum ClipMode
{
    noClip,
    hardClipMode,
    softClipMode
};

// The mix while no crossfade runs, the loop of almost every block. It is built for AVX2 as well, which converts and
// multiplies twice as many values per instruction, and runs there on processors that have it, as the style kernel
// does. Neither version contracts into FMA, so both round alike.
[[gnu::always_inline]] inline void mixSteadyLoops(const MixSettings& settings, float* samples, const float* band,
                                                  const float* styled, int numSamples) noexcept
{
    const float mix = settings.mix;
    const float outputGain = outputGainFactor(settings.outputGainDb);
    const float compensation = bandGainCompensation(settings.drive);
    const bool clipOn = settings.clippingOn;
    const float clipCurve = settings.clipCurve;
    if (settings.toggleLeftOn)
    {
        const double m = mix;
        const double tapWeight = 1.0 - addedBandShareDouble * m;
        const double bandWeight = addedBandShareDouble * m;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto out = static_cast<float>(compensation * (tapWeight * samples[i] + bandWeight * styled[i]));
            samples[i] = clipSample(out * outputGain, clipOn, clipCurve);
        }
    }
    else
    {
        const float inputWeight = parallelWeightAtDry * (1.0f - mix) + parallelWeightAtWet * mix;
        for (int i = 0; i < numSamples; ++i)
        {
            const float out = inputWeight * ((1.0f - mix) * samples[i] + mix * band[i] + mix * styled[i]);
            samples[i] = clipSample(out * outputGain, clipOn, clipCurve);
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void mixSteadyAvx2(const MixSettings& settings, float* samples, const float* band,
                                           const float* styled, int numSamples) noexcept
{
    mixSteadyLoops(settings, samples, band, styled, numSamples);
}
#endif

void mixSteady(const MixSettings& settings, float* samples, const float* band, const float* styled,
               int numSamples) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (engineUsesAvx2())
        return mixSteadyAvx2(settings, samples, band, styled, numSamples);
#endif
    mixSteadyLoops(settings, samples, band, styled, numSamples);
}

template <int Mode>
inline float clip(float x) noexcept
{
    if constexpr (Mode == hardClipMode)
        return hardClip(x);
    else if constexpr (Mode == softClipMode)
        return softClip(x);
    else
        return x;
}
} // namespace

int rampSteps(float seconds, double sampleRate) noexcept
{
    return static_cast<int>(std::floor(static_cast<double>(seconds) * sampleRate));
}

float bandGainCompensation(float drive) noexcept
{
    const float rest = 1.0f - drive;
    return compensationAtNoDrive + (compensationAtFullDrive - compensationAtNoDrive) * (1.0f - rest * rest * rest);
}

float outputGainFactor(float decibels) noexcept
{
    return std::pow(10.0f, 0.05f * decibels);
}

void MixStage::prepare(double sampleRate, int maxSamples)
{
    prePostRamp.reset(sampleRate, initialMixTopologyRampSeconds);
    prePostRamp.setCurrentAndTargetValue(0.0f);

    const auto size = static_cast<size_t>(std::max(maxSamples, 0)) + 1;
    for (auto* values :
         {&topologyValues, &topologyRunning, &styleValues, &styleRunning, &bypassValues, &bypassRunning, &idleTrack})
        values->assign(size, 0.0f);
}

void MixStage::armBypassRamp(float bypass, int oversamplingFactor, double baseRate) noexcept
{
    const float target = bypass != 0.0f ? 1.0f : 0.0f;
    if (lastBypassTarget != -1.0f && lastBypassTarget == target)
        return;

    // Switching off fades from processed to dry, switching on from dry to processed; the first block with the
    // effect on arms nothing, the first with it off fades to dry.
    const float start = (bypass == 0.0f || lastBypassTarget == -1.0f) ? 1.0f : 0.0f;
    lastBypassTarget = target;
    bypassRamp.reset(rampSteps(rampSecondsFor(oversamplingFactor).bypass, baseRate));
    bypassRamp.setCurrentAndTargetValue(start);
    bypassRamp.setTargetValue(target);
}

void MixStage::armMixTopologyRamp(bool toggleLeftOn, int oversamplingFactor, double baseRate) noexcept
{
    const float target = toggleLeftOn ? 1.0f : 0.0f;
    if (lastToggleLeftTarget != -1.0f && lastToggleLeftTarget == target)
        return;

    // After a switch the ramp runs from 0 to 1 whichever way the switch went; on the first block it stays at 1.
    const float start = lastToggleLeftTarget == -1.0f ? 1.0f : 0.0f;
    lastToggleLeftTarget = target;
    prePostRamp.reset(rampSteps(rampSecondsFor(oversamplingFactor).mixTopology, baseRate));
    prePostRamp.setCurrentAndTargetValue(start);
    prePostRamp.setTargetValue(1.0f);
}

void MixStage::settle(float bypass, bool toggleLeftOn) noexcept
{
    lastBypassTarget = bypass != 0.0f ? 1.0f : 0.0f;
    bypassRamp.setCurrentAndTargetValue(lastBypassTarget);
    lastToggleLeftTarget = toggleLeftOn ? 1.0f : 0.0f;
    prePostRamp.setCurrentAndTargetValue(1.0f);
}

MixStage::RampTrack MixStage::track(LinearRamp& ramp, std::vector<float>& values, std::vector<float>& running,
                                    int numSamples) noexcept
{
    if (!ramp.isSmoothing())
        return {idleTrack.data(), idleTrack.data()};

    ramp.fill(values.data(), running.data(), numSamples);
    return {values.data(), running.data()};
}

namespace
{
// Whether `ramp` runs at entry `index` of its track: read from the track in the general loop, known at compile time
// in the loops of a single ramp.
template <auto Kind, typename Fade>
inline bool runs(Fade ramp, const float* running, int index) noexcept
{
    if constexpr (Kind == Fade::general)
        return running[index] != 0.0f;
    else
        return Kind == ramp;
}
} // namespace

template <bool LeftOn, int ClipMode, MixStage::Fade Kind>
void MixStage::mixDuringFades(const MixSettings& settings, float* samples, const float* band, const float* styled,
                              const float* outgoing, RampTrack topology, RampTrack style, RampTrack bypass,
                              int numSamples) noexcept
{
    const float mix = settings.mix;
    const float outputGain = outputGainFactor(settings.outputGainDb);
    const float compensation = bandGainCompensation(settings.drive);
    const float inputWeight = parallelWeightAtDry * (1.0f - mix) + parallelWeightAtWet * mix;
    const float dryShare = 1.0f - mix;
    const float tapShare = 1.0f - addedBandShare * mix;
    const float bandShare = addedBandShare * mix;
    const double tapShareDouble = 1.0 - addedBandShareDouble * static_cast<double>(mix);
    const double bandShareDouble = addedBandShareDouble * static_cast<double>(mix);
    const bool effectOff = settings.effectOff;

    // Every value is loaded and both sides of every choice computed, so that the choices become selects; in the
    // loops of a single ramp the choices are constant and the unused side drops out.
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float f = band[i];
        const float yNew = styled[i];
        const float yOld = outgoing[i];

        // The tap moves from the old topology's signal to the new one's while the topology ramp runs (a0 is its
        // value before this sample's step, a after it).
        const float a0 = topology.values[i];
        const float a = topology.values[i + 1];
        const float fadedTap = LeftOn ? a0 * x + (1.0f - a0) * f : a0 * f + (1.0f - a0) * x;
        const float tap = runs<Kind>(Fade::topology, topology.running, i) ? fadedTap : (LeftOn ? x : f);

        const float w = style.values[i + 1];
        const float fadedStyle = w * yNew + (1.0f - w) * yOld;
        const float y = runs<Kind>(Fade::style, style.running, i + 1) ? fadedStyle : yNew;

        const float parallel = inputWeight * (dryShare * x + mix * tap + mix * y);
        const float added = compensation * (tapShare * tap + bandShare * y);
        const bool topologyFades = runs<Kind>(Fade::topology, topology.running, i + 1);
        float out;
        if constexpr (LeftOn)
        {
            const auto steady = static_cast<float>(compensation * (tapShareDouble * tap + bandShareDouble * y));
            out = topologyFades ? a * added + (1.0f - a) * parallel : steady;
        }
        else
        {
            out = topologyFades ? a * parallel + (1.0f - a) * added : parallel;
        }

        const float c = clip<ClipMode>(out * outputGain);
        const float b = bypass.values[i + 1];
        const float fadedBypass = b * c + (1.0f - b) * x;
        samples[i] = runs<Kind>(Fade::bypass, bypass.running, i + 1) ? fadedBypass : (effectOff ? x : c);
    }
}

template <bool LeftOn, int ClipMode>
MixStage::Mixer MixStage::mixerFor(Fade kind) noexcept
{
    switch (kind)
    {
    case Fade::topology:
        return &MixStage::mixDuringFades<LeftOn, ClipMode, Fade::topology>;
    case Fade::style:
        return &MixStage::mixDuringFades<LeftOn, ClipMode, Fade::style>;
    case Fade::bypass:
        return &MixStage::mixDuringFades<LeftOn, ClipMode, Fade::bypass>;
    case Fade::none:
        return &MixStage::mixDuringFades<LeftOn, ClipMode, Fade::none>;
    case Fade::general:
        break;
    }
    return &MixStage::mixDuringFades<LeftOn, ClipMode, Fade::general>;
}

template <bool LeftOn>
MixStage::Mixer MixStage::mixerFor(int clipMode, Fade kind) noexcept
{
    switch (clipMode)
    {
    case hardClipMode:
        return mixerFor<LeftOn, hardClipMode>(kind);
    case softClipMode:
        return mixerFor<LeftOn, softClipMode>(kind);
    default:
        return mixerFor<LeftOn, noClip>(kind);
    }
}

void MixStage::process(const MixSettings& settings, LinearRamp& styleRamp, float* samples, const float* band,
                       const float* styled, const float* outgoing, int numSamples) noexcept
{
    const int clipMode = !settings.clippingOn ? noClip : (settings.clipCurve < 0.5f ? hardClipMode : softClipMode);

    if (!prePostRamp.isSmoothing() && !styleRamp.isSmoothing() && !bypassRamp.isSmoothing())
    {
        // No crossfade runs, and none can start before the next block.
        if (settings.effectOff)
            return;

        mixSteady(settings, samples, band, styled, numSamples);
        return;
    }

    const bool topologyRuns = prePostRamp.isSmoothing();
    const bool styleRuns = styleRamp.isSmoothing();
    const bool bypassRuns = bypassRamp.isSmoothing();
    // When a single ramp runs: the steps it still fades, read before tracking advances it.
    const auto kind = topologyRuns ? Fade::topology : styleRuns ? Fade::style : Fade::bypass;
    const LinearRamp& single = topologyRuns ? prePostRamp : styleRuns ? styleRamp : bypassRamp;
    const int fadeSteps = single.getStepsStillRunning();
    const auto topology = track(prePostRamp, topologyValues, topologyRunning, numSamples);
    const auto style = track(styleRamp, styleValues, styleRunning, numSamples);
    const auto bypass = track(bypassRamp, bypassValues, bypassRunning, numSamples);

    // With the effect off and no bypass fade the output is the input, whatever the other ramps do.
    if (settings.effectOff && !bypassRuns)
        return;

    const auto mix = [&](Fade loop, int start, int end)
    { mixRange(settings, clipMode, loop, samples, band, styled, outgoing, topology, style, bypass, start, end); };
    if (topologyRuns + styleRuns + bypassRuns != 1)
    {
        mix(Fade::general, 0, numSamples);
        return;
    }

    // Sample i fades while the ramp still runs after its step i + 1. The topology's tap fades one sample longer,
    // so the sample of its last step takes the general loop.
    const int fadeEnd = std::min(fadeSteps, numSamples);
    mix(kind, 0, fadeEnd);
    int restStart = fadeEnd;
    if (kind == Fade::topology && fadeEnd < numSamples)
    {
        mix(Fade::general, fadeEnd, fadeEnd + 1);
        restStart = fadeEnd + 1;
    }
    mix(Fade::none, restStart, numSamples);
}

void MixStage::mixRange(const MixSettings& settings, int clipMode, Fade kind, float* samples, const float* band,
                        const float* styled, const float* outgoing, RampTrack topology, RampTrack style,
                        RampTrack bypass, int start, int end) noexcept
{
    if (start >= end)
        return;

    const auto from = [start](RampTrack t) { return RampTrack{t.values + start, t.running + start}; };
    const auto mixer = settings.toggleLeftOn ? mixerFor<true>(clipMode, kind) : mixerFor<false>(clipMode, kind);
    (this->*mixer)(settings, samples + start, band + start, styled + start, outgoing + start, from(topology),
                   from(style), from(bypass), end - start);
}

} // namespace zundrel
