#pragma once

#include "PluginProcessor_BandFilterSteps.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// The band filters: a low-pass at the upper band edge followed by a high-pass at the lower edge, two channels.

namespace zundrel
{
#if defined(__x86_64__) || defined(_M_X64)
// The same topology-preserving-transform state-variable filter as juce::dsp::StateVariableTPTFilter<float>, with the
// same coefficient formulas and the same two states per channel, for at most two channels. It is only run through
// filterBand, which runs a low-pass and a high-pass for both channels in one SSE register.
class StateVariableFilter
{
public:
    void setType(juce::dsp::StateVariableTPTFilterType newType) noexcept { type = newType; }
    void setCutoffFrequency(float newFrequencyHz) noexcept;
    void setResonance(float newResonance) noexcept;
    void prepare(const juce::dsp::ProcessSpec& spec) noexcept;
    void reset() noexcept;
    // JUCE's snap to zero, which its block process() applies after every block: states within +-1e-8, and NaN,
    // become +0. On silence the states then come to rest at exactly zero instead of wandering among the smallest
    // floats.
    void snapToZero() noexcept;

    juce::dsp::StateVariableTPTFilterType getType() const noexcept { return type; }

    // The states, for a caller that checks whether a block left them as they were: saveStates writes
    // numStateValues values, statesEqual compares them bit for bit.
    static constexpr size_t numStateValues = 4;
    void saveStates(float* saved) const noexcept;
    bool statesEqual(const float* saved) const noexcept;

    // Coefficients as JUCE computes them: g = tan (pi fc / fs), R2 = 1 / Q, h = 1 / (1 + R2 g + g²) with the two
    // products in single precision inside a double-precision sum.
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    // States s1 and s2 per channel.
    std::array<float, 2> s1{}, s2{};

private:
    void update() noexcept;

    double sampleRate = 44100.0;
    juce::dsp::StateVariableTPTFilterType type = juce::dsp::StateVariableTPTFilterType::lowpass;
    float cutoffFrequency = 1000.0f;
    float resonance = static_cast<float>(1.0 / std::sqrt(2.0));
};

using BandFilter = StateVariableFilter;
#else
using BandFilter = juce::dsp::StateVariableTPTFilter<float>;
#endif

// The band of one or two channels: the low-pass output of `lowPass` fed through `highPass`, whose high-pass output is
// written to `out`, sample by sample and channel by channel with JUCE's processSample, and the filters' states snapped
// to zero after the block as JUCE's block process() does. The reference form, and the engine's on processors other
// than x86-64.
void filterBand(juce::dsp::StateVariableTPTFilter<float>& lowPass, juce::dsp::StateVariableTPTFilter<float>& highPass,
                const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;

#if defined(__x86_64__) || defined(_M_X64)
// The band of one block, run in consecutive pieces so that a caller can put independent work between them: the
// filters' recursion is bound by the latency of its chain and leaves most of the core idle. The high-pass runs two
// frames behind the low-pass, so feeding frames up to n completes the output up to frame n - 2; finish() completes
// the last two frames, stores the filters' states and snaps them to zero. The output equals one filterBand call over
// the whole block.
class BandFilterPass
{
public:
    BandFilterPass(StateVariableFilter& lowPass, StateVariableFilter& highPass, const float* const* in,
                   float* const* out, int numChannels) noexcept;

    // Feeds frames [start, start + numFrames); pieces follow each other without a gap, starting at 0.
    void feed(int start, int numFrames) noexcept;
    void finish() noexcept;

    // Feeds whole pieces of Width frames from the current position, a piece boundary after the first piece, up to
    // `end`, with the filters' states held in registers. After each half of a piece it calls between(previous, half)
    // with the start of the previous piece, whose band is complete from the piece's first step on. Work put there
    // is issued close to the steps whose idle units it fills.
    template <class Target, int Width, class Between>
    void feedPieces(int end, Between&& between) noexcept;

private:
    template <class Target, int Width, bool Stereo, class Between>
    void feedPiecesOf(int end, Between& between) noexcept;

    StateVariableFilter& lowPass;
    StateVariableFilter& highPass;
    const float* inLeft;
    const float* inRight;
    float* outLeft;
    float* outRight;
    bool stereo;
    int fed = 0;
    __m128 g, gR, h;
    __m128 s1, s2;
    // The low-pass outputs of the last two frames fed, which the high-pass has still to take.
    __m128 lowPassOut, lowPassOutBefore;
    // With one channel the right lanes run on silence; their states are put back at the end.
    __m128 rightS1, rightS2;
};

template <class Target, int Width, class Between>
void BandFilterPass::feedPieces(int end, Between&& between) noexcept
{
    jassert(fed >= Width && fed % Width == 0);
    if (inLeft == nullptr)
        return;
    if (stereo)
        feedPiecesOf<Target, Width, true>(end, between);
    else
        feedPiecesOf<Target, Width, false>(end, between);
}

template <class Target, int Width, bool Stereo, class Between>
void BandFilterPass::feedPiecesOf(int end, Between& between) noexcept
{
    // Half a piece completes the band of the previous piece, two frames behind the low-pass.
    static_assert(Width % 2 == 0 && Width / 2 >= 2, "pieces are fed in two halves of at least two frames");
    const bandsteps::Lanes c{g, gR, h};
    __m128 states1 = s1, states2 = s2, yLP = lowPassOut, yLPBefore = lowPassOutBefore;
    int start = fed;
    for (; start + Width <= end; start += Width)
    {
        bandsteps::feedFrames<Target, Stereo>(c, states1, states2, yLP, yLPBefore, inLeft, inRight, outLeft, outRight,
                                              start, start + Width / 2);
        between(start - Width, 0);
        bandsteps::feedFrames<Target, Stereo>(c, states1, states2, yLP, yLPBefore, inLeft, inRight, outLeft, outRight,
                                              start + Width / 2, start + Width);
        between(start - Width, 1);
    }
    s1 = states1;
    s2 = states2;
    lowPassOut = yLP;
    lowPassOutBefore = yLPBefore;
    fed = start;
}
#else
// Elsewhere the pass runs JUCE's filters sample by sample; every piece is complete when fed.
class BandFilterPass
{
public:
    BandFilterPass(BandFilter& lowPass, BandFilter& highPass, const float* const* in, float* const* out,
                   int numChannels) noexcept;
    void feed(int start, int numFrames) noexcept;
    void finish() noexcept;

private:
    BandFilter& lowPass;
    BandFilter& highPass;
    const float* const* in;
    float* const* out;
    int numChannels;
};
#endif

#if defined(__x86_64__) || defined(_M_X64)
// The same band with the four filters {low-pass left, low-pass right, high-pass left, high-pass right} in the lanes
// of one SSE register, the high-pass two samples behind the low-pass that feeds it. With one channel the right lanes'
// states stay as they are, as JUCE leaves a channel it is not given.
void filterBand(StateVariableFilter& lowPass, StateVariableFilter& highPass, const float* const* in, float* const* out,
                int numChannels, int numSamples) noexcept;
#endif
} // namespace zundrel
