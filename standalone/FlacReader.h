#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zundrel::standalone
{
// Whether the stream starts as a FLAC file does; the stream is left where it was.
bool looksLikeFlac(juce::InputStream& stream);

// A reader for a FLAC file, decoded by the system's libFLAC (the JUCE in use ships without its FLAC code). Null with
// a message when the file cannot be decoded, does not say how long it is, or ends before its last frame.
std::unique_ptr<juce::AudioFormatReader> openFlac(const juce::File& file, juce::String& error);
} // namespace zundrel::standalone
