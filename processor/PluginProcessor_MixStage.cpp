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

    const auto size = static_cast<size_t>(std::max(maxSamples, 0));
    for (auto* values : {&topologyBefore, &topologyRanBefore, &topologyAfter, &topologyRuns, &styleAfter, &styleRuns,
                         &bypassAfter, &bypassRuns})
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

void MixStage::computeRamps(juce::SmoothedValue<float>& styleRamp, int numSamples) noexcept
{
    // The ramps accumulate their steps one after another, so these values are serial; the three ramps are
    // independent and share the loop.
    for (int i = 0; i < numSamples; ++i)
    {
        topologyRanBefore[static_cast<size_t>(i)] = flag(prePostRamp.isSmoothing());
        topologyBefore[static_cast<size_t>(i)] = prePostRamp.getCurrentValue();
        topologyAfter[static_cast<size_t>(i)] = prePostRamp.getNextValue();
        topologyRuns[static_cast<size_t>(i)] = flag(prePostRamp.isSmoothing());
        styleAfter[static_cast<size_t>(i)] = styleRamp.getNextValue();
        styleRuns[static_cast<size_t>(i)] = flag(styleRamp.isSmoothing());
        bypassAfter[static_cast<size_t>(i)] = bypassRamp.getNextValue();
        bypassRuns[static_cast<size_t>(i)] = flag(bypassRamp.isSmoothing());
    }
}

template <bool LeftOn, int ClipMode>
void MixStage::mixDuringFades(const MixSettings& settings, float* samples, const float* band, const float* styled,
                              const float* outgoing, int numSamples) noexcept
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

    const float* ranBefore = topologyRanBefore.data();
    const float* before = topologyBefore.data();
    const float* after = topologyAfter.data();
    const float* runs = topologyRuns.data();
    const float* styleWeight = styleAfter.data();
    const float* styleFading = styleRuns.data();
    const float* bypassWeight = bypassAfter.data();
    const float* bypassFading = bypassRuns.data();

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float f = band[i];

        // The tap moves from the old topology's signal to the new one's while the topology ramp runs.
        const float a0 = before[i];
        const float fadedTap = LeftOn ? a0 * x + (1.0f - a0) * f : a0 * f + (1.0f - a0) * x;
        const float tap = ranBefore[i] != 0.0f ? fadedTap : (LeftOn ? x : f);

        const float w = styleWeight[i];
        const float y = styleFading[i] != 0.0f ? w * styled[i] + (1.0f - w) * outgoing[i] : styled[i];

        const float a = after[i];
        const float parallel = inputWeight * (dryShare * x + mix * tap + mix * y);
        const float added = compensation * (tapShare * tap + bandShare * y);
        float out;
        if constexpr (LeftOn)
            out = runs[i] != 0.0f ? a * added + (1.0f - a) * parallel
                                  : static_cast<float>(compensation * (tapShareDouble * tap + bandShareDouble * y));
        else
            out = runs[i] != 0.0f ? a * parallel + (1.0f - a) * added : parallel;

        const float c = clip<ClipMode>(out * outputGain);
        const float b = bypassWeight[i];
        samples[i] = bypassFading[i] != 0.0f ? b * c + (1.0f - b) * x : (effectOff ? x : c);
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

    computeRamps(styleRamp, numSamples);

    using Mixer = void (MixStage::*)(const MixSettings&, float*, const float*, const float*, const float*, int);
    static constexpr Mixer mixers[2][3] = {
        {&MixStage::mixDuringFades<false, noClip>, &MixStage::mixDuringFades<false, hardClipMode>,
         &MixStage::mixDuringFades<false, softClipMode>},
        {&MixStage::mixDuringFades<true, noClip>, &MixStage::mixDuringFades<true, hardClipMode>,
         &MixStage::mixDuringFades<true, softClipMode>}};
    (this->*mixers[settings.toggleLeftOn ? 1 : 0][clipMode])(settings, samples, band, styled, outgoing, numSamples);
}
} // namespace zundrel
