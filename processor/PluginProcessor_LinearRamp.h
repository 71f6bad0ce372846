#pragma once

#include <cmath>

// The crossfade ramps: a linear ramp that steps exactly as juce::SmoothedValue<float> does (the same step size, the
// same accumulation of rounded additions, the same last step onto the target), and that can write a block of its
// values at once.

namespace zundrel
{
// Within one binade of floats a rounded addition of a fixed step adds the same multiple of the binade's unit every
// time, so the ramp's values there form an exact arithmetic sequence. A run of that sequence from `value` with
// `step`: how many of the next additions (at most `maxCount`) land exactly on value + k × increment. A count of 0
// means the next addition leaves the binade or rounds a tie, and must be made as it is.
struct ExactRun
{
    int count = 0;
    float increment = 0.0f;
};
ExactRun exactRunOfSteps(float value, float step, int maxCount) noexcept;

class LinearRamp
{
public:
    explicit LinearRamp(float initialValue = 0.0f) noexcept : current(initialValue), target(initialValue) {}

    // Ramp length in seconds at a rate (floor of their product) or in steps; both end any running ramp at its target.
    void reset(double sampleRate, double rampLengthInSeconds) noexcept
    {
        reset(static_cast<int>(std::floor(rampLengthInSeconds * sampleRate)));
    }
    void reset(int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue(target);
    }

    void setCurrentAndTargetValue(float newValue) noexcept
    {
        target = current = newValue;
        countdown = 0;
    }

    // Starts a ramp from the current value to `newValue` over the ramp length; no change when it is the target.
    void setTargetValue(float newValue) noexcept
    {
        if (newValue == target)
            return;
        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue(newValue);
            return;
        }
        target = newValue;
        countdown = stepsToTarget;
        step = (target - current) / static_cast<float>(countdown);
    }

    float getNextValue() noexcept
    {
        if (!isSmoothing())
            return target;
        --countdown;
        current = isSmoothing() ? current + step : target;
        return current;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    // How many of the next steps leave the ramp still running: all but the one that lands on the target.
    int getStepsStillRunning() const noexcept { return countdown > 0 ? countdown - 1 : 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }

    // Takes `numSteps` steps at once, as many calls of getNextValue would: values[0] is the value before them and
    // values[i] the value after step i; running[i] is 1 while the ramp still runs at that point and 0 after (floats,
    // so that loops reading them vectorise). Both arrays hold numSteps + 1 entries.
    void fill(float* values, float* running, int numSteps) noexcept;

private:
    float current;
    float target;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
} // namespace zundrel
