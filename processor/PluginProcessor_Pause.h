#pragma once

#include <chrono>

// A host that stops calling the plug-in (its transport stopped, the plug-in deactivated) lets no fade run meanwhile;
// so when processing resumes after a pause longer than the longest fade could have lasted, every change made during
// it takes effect settled, as if the fades had run their course in the time that passed.

namespace zundrel
{
using PauseClock = std::chrono::steady_clock;

// The longest a fade or the lower edge's glide lasts at these settings, in seconds: the bypass, mix-topology and style
// crossfades of the oversampling factor, and the glide, which advances one step per processed block.
double longestFadeSeconds(int oversamplingFactor, int blockLength, double sampleRate) noexcept;

// Whether the time without processing between the end of one block (of blockLength samples) and the start of the
// next is a pause: longer than the block itself, which a host that keeps playing leaves at most, and the longest fade.
bool isPause(PauseClock::duration idle, int oversamplingFactor, int blockLength, double sampleRate) noexcept;
} // namespace zundrel
