#pragma once

#include <juce_dsp/juce_dsp.h>

// Band edges, resonance and reset rules of the band filters, and the oversampling factors.

namespace zundrel
{
// Upper band edge limit in Hz.
constexpr float maxUpperEdgeHz = 20000.0f;

// Highest cutoff relative to the filter's sample rate. Below half the rate the filter coefficients stay finite and
// the filter stable at low host rates where the upper edge would otherwise reach the Nyquist frequency.
constexpr double maxCutoffRatio = 0.49;

// Cutoffs the filters get from prepareToPlay until the first block sets the band.
constexpr float initialLowPassCutoffHz = 10000.0f;
constexpr float initialHighPassCutoffHz = 20.0f;

struct BandEdges
{
    float low = 0.0f;
    float high = 0.0f;
};

// Band from the lower edge and the width: the upper edge is held at 20 kHz and the lower edge then moves down so
// that the band keeps its width.
BandEdges bandEdges(float lowEdgeHz, float bandwidthHz) noexcept;

// `cutoffHz` limited below half the filter rate.
float limitCutoff(float cutoffHz, double filterSampleRate) noexcept;

// Low-pass Q for the resonance parameter: 0..1 spans 0..12 dB (Q 1 to 3.981).
float resonanceToQ(float resonance) noexcept;

// True when the lower edge jumped by a factor of 4 or more either way since the last block; the filter state is then
// cleared so that the band does not ring at the old edge.
bool needsFilterReset(float lastRawFrequency, float rawFrequency) noexcept;

// Ramp length of the lower-edge glide in seconds; the smoother advances once per block.
constexpr double frequencyGlideSeconds = 0.001;

// 1, 2, 4, 8 and 16 are the oversampling factors; anything else (a hand-edited settings file) means 1.
bool isValidOversamplingFactor(int factor) noexcept;
int validOversamplingFactor(int factor) noexcept;

// Number of 2x stages for a factor (0 for 1 and for anything invalid).
int oversamplingStages(int factor) noexcept;
} // namespace zundrel
