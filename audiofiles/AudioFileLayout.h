#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Where the samples of an uncompressed WAV (RIFF or RF64) or AIFF (AIFF or AIFF-C) file lie and how they are stored,
// read from the file's chunks. Every size a header announces is checked against the others and against the bytes
// the file holds before anything is read by it.

namespace zundrel::audiofiles
{
struct PcmLayout
{
    int channels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    bool littleEndian = true;
    bool unsignedBytes = false; // WAV's 8-bit samples are unsigned, AIFF's signed
    double sampleRate = 0.0;
    juce::int64 dataStart = 0; // byte offset of the first frame
    juce::int64 frames = 0;    // frames the header announces, all of them held by the file

    int bytesPerFrame() const noexcept { return channels * bitsPerSample / 8; }
};

// Either a layout, or what is wrong, as words that follow the file's name ("is cut short: ...").
struct LayoutResult
{
    std::optional<PcmLayout> layout;
    juce::String problem;
};

// The stream holds `fileSize` bytes and starts with "RIFF" or "RF64" (WAV) or "FORM" (AIFF).
LayoutResult readWavLayout(juce::InputStream& in, juce::int64 fileSize);
LayoutResult readAiffLayout(juce::InputStream& in, juce::int64 fileSize);

// The words for a channel count the tools cannot take (none, or more than two); empty for one or two.
juce::String channelCountProblem(int channels);

// The words for a file whose header announces `announced` frames at `sampleRate` while it holds only `held`.
juce::String cutShortProblem(juce::int64 announced, juce::int64 held, double sampleRate);
} // namespace zundrel::audiofiles
