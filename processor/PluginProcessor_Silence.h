#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstddef>

// Digital silence: samples whose bits are all zero (+0.0f), as hosts send between takes and on muted tracks.

namespace zundrel
{
// Whether the first `numChannels` channels of the block hold nothing but +0.
bool isSilent(const juce::dsp::AudioBlock<float>& block, int numChannels) noexcept;
} // namespace zundrel
