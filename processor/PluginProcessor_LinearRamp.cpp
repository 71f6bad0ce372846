#include "PluginProcessor_LinearRamp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zundrel
{
ExactRun exactRunOfSteps(float value, float step, int maxCount) noexcept
{
    const float magnitude = std::abs(value);
    if (!(magnitude >= std::numeric_limits<float>::min() && magnitude <= std::numeric_limits<float>::max()) ||
        !std::isfinite(step) || maxCount <= 0)
        return {};

    // The binade [low, 2 low) holding the value, from its exponent bits, and its unit: every float in it is a
    // multiple of `unit`. This runs once per binade the ramp crosses, so it avoids library calls.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    bits &= 0xff800000u;
    float lowFloat = 0.0f;
    std::memcpy(&lowFloat, &bits, sizeof bits);
    const double low = lowFloat;
    const double high = 2.0 * low;
    const double unit = low * 0x1p-23;

    // The step along the value's direction from zero, in units (exact: a power-of-two scale). A sum whose exact
    // value stays inside the binade rounds to value + round(units) × unit, unless it is a tie, which rounds to the
    // even neighbour and so depends on the value's last bit. A step of 2^23 units or more leaves the binade at once.
    const double units = (value < 0.0f ? -static_cast<double>(step) : static_cast<double>(step)) / unit;
    if (!(std::abs(units) < 0x1p23))
        return {};
    const auto whole = static_cast<double>(static_cast<std::int32_t>(units));
    const double fraction = units - whole;
    if (std::abs(fraction) == 0.5)
        return {};
    const double increment = (whole + (fraction > 0.5 ? 1.0 : fraction < -0.5 ? -1.0 : 0.0)) * unit;

    // Each exact sum lies within half a unit of the value it rounds to; a value one unit inside the binade's edge
    // keeps that sum inside too. Counts stay below 2^23, so count × increment is exact in float.
    double room;
    if (increment > 0.0)
        room = (high - unit - magnitude) / increment;
    else if (increment < 0.0)
        room = (magnitude - low - unit) / -increment;
    else
        room = (units >= 0.0 || magnitude >= low + unit) ? static_cast<double>(maxCount) : 0.0;

    const int count = room >= static_cast<double>(maxCount) ? maxCount : std::max(static_cast<int>(room), 0);
    const auto signedIncrement = static_cast<float>(value < 0.0f ? -increment : increment);
    return {count, signedIncrement};
}

void LinearRamp::fill(float* values, float* running, int numSteps) noexcept
{
    values[0] = current;
    running[0] = isSmoothing() ? 1.0f : 0.0f;

    // The steps that leave the ramp running add the step; the next one lands on the target, and every later one
    // stays there.
    const int additions = std::min(getStepsStillRunning(), numSteps);
    float value = current;
    int done = 0;
    while (done < additions)
    {
        const auto run = exactRunOfSteps(value, step, additions - done);
        if (run.count == 0)
        {
            value += step;
            values[++done] = value;
            continue;
        }
        float* out = values + done;
        for (int k = 1; k <= run.count; ++k)
            out[k] = value + static_cast<float>(k) * run.increment;
        done += run.count;
        value = values[done];
    }
    std::fill(values + additions + 1, values + numSteps + 1, target);

    std::fill(running + 1, running + additions + 1, 1.0f);
    std::fill(running + additions + 1, running + numSteps + 1, 0.0f);

    countdown = std::max(countdown - numSteps, 0);
    current = isSmoothing() ? value : target;
}
} // namespace zundrel
