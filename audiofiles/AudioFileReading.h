#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The audio files the Standalone app plays and zundrel-render renders: WAV (RIFF and RF64), AIFF, AIFF-C and FLAC,
// mono or stereo. Both open every file through this one rule, so that they never disagree on what is readable.
namespace zundrel::audiofiles
{
// A reader for the file, or null with a message that begins with `shownName` (how the caller names the file) when
// it is missing, not audio of these kinds, empty, announces more audio than it holds, or has sizes that do not fit
// together. Nothing is allocated or read by a size its header claims beyond what the file holds.
std::unique_ptr<juce::AudioFormatReader> openAudioFile(const juce::File& file, const juce::String& shownName,
                                                       juce::String& error);

// The same for a stream of known length, which the reader takes.
std::unique_ptr<juce::AudioFormatReader> openAudioStream(std::unique_ptr<juce::InputStream> stream,
                                                         const juce::String& shownName, juce::String& error);

// The file patterns of these kinds, for a file chooser, and whether a file name has one of their extensions.
juce::String audioFilePatterns();
bool hasAudioFileExtension(const juce::String& fileName);
} // namespace zundrel::audiofiles
