#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zundrel::audiofiles
{
// Whether the stream starts as a FLAC file does; the stream is left where it was.
bool looksLikeFlac(juce::InputStream& stream);

// A reader for the FLAC stream (which it takes), decoded by the system's libFLAC (the JUCE in use ships without its
// FLAC code). Null with words that follow the file's name when a metadata block runs past the file's end, the stream
// cannot be decoded, has more than two channels, does not say how long it is, or ends before its last frame.
std::unique_ptr<juce::AudioFormatReader> openFlac(std::unique_ptr<juce::InputStream> stream, juce::String& problem);
} // namespace zundrel::audiofiles
