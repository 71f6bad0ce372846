#pragma once

// Input samples the chain cannot carry: not a number, infinite, or so large that they are no recording's audio and
// the chain's filters and curves could overflow on them. The processor takes each of them as silence (0) before the
// chain sees the block, so its output and every state are what silence there would have given.

namespace zundrel
{
// 2^20, +120 dBFS. Below it every stage stays finite at every setting.
constexpr float unusableInputMagnitude = 1048576.0f;

// Compares false for NaN, so NaN is unusable.
constexpr bool isUsableSample(float x) noexcept
{
    return x < unusableInputMagnitude && x > -unusableInputMagnitude;
}

// Whether any of the samples is unusable; a scan without branches, which the compiler vectorises.
bool holdsUnusableSamples(const float* samples, int numSamples) noexcept;

// Replaces every unusable sample by 0 and returns whether the samples then hold nothing but +0 (digital silence). One
// scan without branches when there is no unusable sample.
bool silenceUnusableSamples(float* samples, int numSamples) noexcept;
} // namespace zundrel
