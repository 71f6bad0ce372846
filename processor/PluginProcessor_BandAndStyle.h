#pragma once

#include "PluginProcessor_BandFilter.h"
#include "PluginProcessor_SaturationAlgos.h"

// The band filters and the style of a working block in one pass.

namespace zundrel
{
// The band of `in` through the band filters into `band`, and the band through style `p` into `styled`, for one or
// two channels: the output of filterBand followed by applyStyleBlock on each channel, bit for bit. On x86-64 the
// style's batches run between the filters' steps, on the units that the filters' recursion leaves idle.
void filterBandAndStyle(BandFilter& lowPass, BandFilter& highPass, const StyleParams& p, const float* const* in,
                        float* const* band, float* const* styled, int numChannels, int numFrames) noexcept;

// The same with the SSE2 baseline's kernel on x86-64 whatever the processor has, for tests; filterBandAndStyle
// elsewhere.
void filterBandAndStyleBaseline(BandFilter& lowPass, BandFilter& highPass, const StyleParams& p, const float* const* in,
                                float* const* band, float* const* styled, int numChannels, int numFrames) noexcept;
} // namespace zundrel
