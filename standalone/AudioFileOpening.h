#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zundrel::standalone
{
// A reader for a WAV, AIFF or FLAC file of one or two channels, checked to be whole; null with a message for the
// player's strip when the file is missing, not audio of that kind, empty or cut short.
std::unique_ptr<juce::AudioFormatReader> openAudioFile(const juce::File& file, juce::String& error);

// The file patterns the file chooser offers.
juce::String playableFilePatterns();
} // namespace zundrel::standalone
