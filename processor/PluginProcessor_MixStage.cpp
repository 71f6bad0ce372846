#include "PluginProcessor_MixStage.h"

#include "PluginProcessor_ClippingAlgos.h"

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

inline float flag(bool on) noexcept
{
    return on ? 1.0f : 0.0f;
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

MixStage::RampTrack MixStage::track(juce::SmoothedValue<float>& ramp, std::vector<float>& values,
                                    std::vector<float>& running, int numSamples) noexcept
{
    if (!ramp.isSmoothing())
        return {idleTrack.data(), idleTrack.data()};

    // The ramp accumulates its steps one after another, so this loop is serial; it runs on a local copy, which the
    // compiler keeps in registers (the ramp itself might alias the arrays). Once the ramp has ended the rest of the
    // track is its target.
    auto local = ramp;
    float* value = values.data();
    float* runs = running.data();
    value[0] = local.getCurrentValue();
    runs[0] = 1.0f;
    int i = 0;
    for (; i < numSamples && local.isSmoothing(); ++i)
    {
        value[i + 1] = local.getNextValue();
        runs[i + 1] = flag(local.isSmoothing());
    }
    std::fill(value + i + 1, value + numSamples + 1, local.getTargetValue());
    std::fill(runs + i + 1, runs + numSamples + 1, 0.0f);
    ramp = local;
    return {values.data(), running.data()};
}

template <bool LeftOn, int ClipMode, bool Blends>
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

    // Every value is loaded and both sides of every choice computed, so that the choices become selects.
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
        const float tap = Blends && topology.running[i] != 0.0f ? fadedTap : (LeftOn ? x : f);

        const float w = style.values[i + 1];
        const float fadedStyle = w * yNew + (1.0f - w) * yOld;
        const float y = Blends && style.running[i + 1] != 0.0f ? fadedStyle : yNew;

        const float parallel = inputWeight * (dryShare * x + mix * tap + mix * y);
        const float added = compensation * (tapShare * tap + bandShare * y);
        float out;
        if constexpr (LeftOn)
        {
            const auto steady = static_cast<float>(compensation * (tapShareDouble * tap + bandShareDouble * y));
            out = Blends && topology.running[i + 1] != 0.0f ? a * added + (1.0f - a) * parallel : steady;
        }
        else
        {
            out = Blends && topology.running[i + 1] != 0.0f ? a * parallel + (1.0f - a) * added : parallel;
        }

        const float c = clip<ClipMode>(out * outputGain);
        const float b = bypass.values[i + 1];
        const float fadedBypass = b * c + (1.0f - b) * x;
        samples[i] = bypass.running[i + 1] != 0.0f ? fadedBypass : (effectOff ? x : c);
    }
}

void MixStage::process(const MixSettings& settings, juce::SmoothedValue<float>& styleRamp, float* samples,
                       const float* band, const float* styled, const float* outgoing, int numSamples) noexcept
{
    const int clipMode = !settings.clippingOn ? noClip : (settings.clipCurve < 0.5f ? hardClipMode : softClipMode);

    if (!prePostRamp.isSmoothing() && !styleRamp.isSmoothing() && !bypassRamp.isSmoothing())
    {
        // No crossfade runs, and none can start before the next block.
        if (settings.effectOff)
            return;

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
        return;
    }

    const bool prePostRampWasRunning = prePostRamp.isSmoothing();
    const bool styleRampWasRunning = styleRamp.isSmoothing();
    const auto topology = track(prePostRamp, topologyValues, topologyRunning, numSamples);
    const auto style = track(styleRamp, styleValues, styleRunning, numSamples);
    const auto bypass = track(bypassRamp, bypassValues, bypassRunning, numSamples);

    using Mixer = void (MixStage::*)(const MixSettings&, float*, const float*, const float*, const float*, RampTrack,
                                     RampTrack, RampTrack, int);
    static constexpr Mixer mixers[2][2][3] = {
        {{&MixStage::mixDuringFades<false, noClip, false>, &MixStage::mixDuringFades<false, hardClipMode, false>,
          &MixStage::mixDuringFades<false, softClipMode, false>},
         {&MixStage::mixDuringFades<false, noClip, true>, &MixStage::mixDuringFades<false, hardClipMode, true>,
          &MixStage::mixDuringFades<false, softClipMode, true>}},
        {{&MixStage::mixDuringFades<true, noClip, false>, &MixStage::mixDuringFades<true, hardClipMode, false>,
          &MixStage::mixDuringFades<true, softClipMode, false>},
         {&MixStage::mixDuringFades<true, noClip, true>, &MixStage::mixDuringFades<true, hardClipMode, true>,
          &MixStage::mixDuringFades<true, softClipMode, true>}}};
    const bool blends = prePostRampWasRunning || styleRampWasRunning;
    (this->*mixers[settings.toggleLeftOn ? 1 : 0][blends ? 1 : 0][clipMode])(settings, samples, band, styled, outgoing,
                                                                             topology, style, bypass, numSamples);
}

} // namespace zundrel
