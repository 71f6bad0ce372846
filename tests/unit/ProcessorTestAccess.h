#pragma once

#include "processor/PluginProcessor.h"

// Read access to the processor's private DSP state for tests; the processor names this struct as a friend.
struct ProcessorTestAccess
{
    using Processor = QmSaturationPluginAudioProcessor;

    // Steps left on a ramp, counted on a copy so the processor's ramp is not advanced.
    template <typename Smoothed>
    static int remainingSteps(Smoothed ramp)
    {
        int steps = 0;
        while (ramp.isSmoothing())
        {
            ramp.getNextValue();
            ++steps;
        }
        return steps;
    }

    static int bypassRampSteps(Processor& p) { return remainingSteps(p.mixStage.getBypassRamp()); }
    static int mixTopologyRampSteps(Processor& p) { return remainingSteps(p.mixStage.getPrePostRamp()); }
    static int styleRampSteps(Processor& p) { return remainingSteps(p.styleRamp); }
    static float lastBypassTarget(const Processor& p) { return p.mixStage.getLastBypassTarget(); }
    static float lastToggleLeftTarget(const Processor& p) { return p.mixStage.getLastToggleLeftTarget(); }
    static float lastStyle(const Processor& p) { return p.lastStyle; }
    static float previousStyle(const Processor& p) { return p.previousStyle; }
    static int lastBlockSize(const Processor& p) { return p.lastBlockSize; }
    static double lastSampleRate(const Processor& p) { return p.lastSampleRate; }
    static void setReplaySilence(Processor& p, bool replay) { p.replaySilenceEnabled = replay; }
    static bool silenceRecorded(const Processor& p) { return p.silence.valid; }
    static void usePauseClock(Processor& p, zundrel::PauseClock::time_point (*now)() noexcept)
    {
        p.pauseClockNow = now;
    }
};
