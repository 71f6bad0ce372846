// libFuzzer target: arbitrary bytes as an audio file, opened through the reader that the Standalone app and
// zundrel-render share. A file is either refused with a message that names it, or opens as one or two channels at a
// usable rate with a length the bytes hold (for WAV and AIFF every announced frame lies within them), and reads at its
// start, its end and beyond its end.

#include "audiofiles/AudioFileReading.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace
{
constexpr int window = 2048;

void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::String name("input.wav");
    juce::String error;
    auto reader = zundrel::audiofiles::openAudioStream(std::make_unique<juce::MemoryInputStream>(data, size, false),
                                                       name, error);
    if (reader == nullptr)
    {
        require(error.startsWith(name) && error.length() > name.length() + 1);
        return 0;
    }

    const auto length = reader->lengthInSamples;
    require(reader->numChannels >= 1 && reader->numChannels <= 2);
    require(reader->sampleRate >= 1.0 && length > 0);
    const bool decoded = reader->getFormatName() == "FLAC file";
    if (!decoded)
        require(length * reader->numChannels * reader->bitsPerSample / 8 <= static_cast<juce::int64>(size));

    // A decoded file was proven whole at its last frame; a damaged frame before it may still fail to read, which the
    // tools report as a read error. Uncompressed bytes in memory always read.
    juce::AudioBuffer<float> buffer(2, window);
    const int frames = static_cast<int>(std::min<juce::int64>(length, window));
    for (const auto start : {juce::int64{0}, length - frames})
    {
        const bool read = reader->read(buffer.getArrayOfWritePointers(), 2, start, frames);
        require(read || decoded);
    }
    buffer.clear();
    require(reader->read(buffer.getArrayOfWritePointers(), 2, length, window));
    require(buffer.getMagnitude(0, window) == 0.0f);
    return 0;
}
