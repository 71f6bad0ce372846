/*
 * Writes a buffer to an audio file for tests, choosing AIFF or WAV by extension, after removing
 * any file already there.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace zundrel::test
{
// Writes WAV (or AIFF for an .aif/.aiff name); 32 bits means float for WAV.
inline void writeAudio(const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (file.hasFileExtension("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(buffer.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return;
    // The writer now owns the stream. If no writer could be made, the stream is freed here and
    // nothing is written.
    stream.release();
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}
} // namespace zundrel::test
