/*
 * Opens an audio file by its first four bytes: 'fLaC' goes to the FLAC reader, while 'RIFF' or
 * 'RF64' and 'FORM' go to readWavLayout or readAiffLayout. A layout found there feeds
 * PcmFileReader, which seeks to the layout's data start and converts frames through a fixed
 * buffer. Any refusal becomes one message that starts with the name the caller shows.
 * openAudioFile adds the folder, existence and open checks before handing its stream on, and one
 * extension list serves both the file-chooser patterns and the name test.
 */
#include "audiofiles/AudioFileReading.h"

#include "audiofiles/AudioFileLayout.h"
#include "audiofiles/FlacReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zundrel::audiofiles
{
namespace
{
// Uncompressed samples, read from where the layout says they are and converted as the framework's own WAV and AIFF
// readers convert them.
class PcmFileReader : public juce::AudioFormatReader
{
public:
    // Copies the layout into the framework reader's public fields, which callers read instead of
    // the layout; the base class takes ownership of the stream.
    PcmFileReader(juce::InputStream* stream, const PcmLayout& pcmLayout, const juce::String& name)
        : juce::AudioFormatReader(stream, name), layout(pcmLayout)
    {
        sampleRate = layout.sampleRate;
        bitsPerSample = static_cast<unsigned int>(layout.bitsPerSample);
        lengthInSamples = layout.frames;
        numChannels = static_cast<unsigned int>(layout.channels);
        usesFloatingPointData = layout.floatingPoint;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        // Zeroes whatever part of the request lies past lengthInSamples and shortens numSamples to
        // the part within it, so the loop below never reads beyond the announced frames.
        clearSamplesBeyondAvailableLength(destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                          numSamples, lengthInSamples);
        const int frameBytes = layout.bytesPerFrame();
        // Frame n starts at dataStart + n * frameBytes, so frame 10 of stereo 16-bit audio
        // starting at byte 44 begins at byte 84.
        if (numSamples > 0 && !input->setPosition(layout.dataStart + startSampleInFile * frameBytes))
            return fail(destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);

        while (numSamples > 0)
        {
            // At most 4800 / frameBytes frames per pass, 1200 for stereo 16-bit, so a read of 3000
            // frames takes passes of 1200, 1200 and 600.
            const int frames = std::min(static_cast<int>(chunk.size()) / frameBytes, numSamples);
            // The file was whole when it was opened; one that has shrunk since is a read error, not silence.
            if (input->read(chunk.data(), frames * frameBytes) != frames * frameBytes)
                return fail(destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
            convert(destChannels, startOffsetInDestBuffer, numDestChannels, frames);
            startOffsetInDestBuffer += frames;
            numSamples -= frames;
        }
        return true;
    }

private:
    // On failure every remaining requested sample in every given channel is zeroed, so no stale
    // data sits beside the false result.
    static bool fail(int* const* destChannels, int numDestChannels, int offset, int numSamples)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n(destChannels[c] + offset, numSamples, 0);
        return false;
    }

    template <typename Endianness>
    void convertAs(int* const* dest, int offset, int numDest, int frames) const
    {
        using namespace juce;
        const int channels = layout.channels;
        // The sample size picks the source type; 32 bits covers both float and integer, told apart
        // by floatingPoint, with floats written as Float32 and integers as full-range Int32.
        switch (layout.bitsPerSample)
        {
        case 8:
            // WAV's unsigned 8-bit samples centre on 128 and AIFF's signed ones on 0, so the two
            // need different source types.
            if (layout.unsignedBytes)
                ReadHelper<AudioData::Int32, AudioData::UInt8, Endianness>::read(dest, offset, numDest, chunk.data(),
                                                                                 channels, frames);
            else
                ReadHelper<AudioData::Int32, AudioData::Int8, Endianness>::read(dest, offset, numDest, chunk.data(),
                                                                                channels, frames);
            break;
        case 16:
            ReadHelper<AudioData::Int32, AudioData::Int16, Endianness>::read(dest, offset, numDest, chunk.data(),
                                                                             channels, frames);
            break;
        case 24:
            ReadHelper<AudioData::Int32, AudioData::Int24, Endianness>::read(dest, offset, numDest, chunk.data(),
                                                                             channels, frames);
            break;
        default:
            if (layout.floatingPoint)
                ReadHelper<AudioData::Float32, AudioData::Float32, Endianness>::read(dest, offset, numDest,
                                                                                     chunk.data(), channels, frames);
            else
                ReadHelper<AudioData::Int32, AudioData::Int32, Endianness>::read(dest, offset, numDest, chunk.data(),
                                                                                 channels, frames);
            break;
        }
    }

    void convert(int* const* dest, int offset, int numDest, int frames) const
    {
        // The two instantiations differ only in byte order.
        if (layout.littleEndian)
            convertAs<juce::AudioData::LittleEndian>(dest, offset, numDest, frames);
        else
            convertAs<juce::AudioData::BigEndian>(dest, offset, numDest, frames);
    }

    const PcmLayout layout;
    // A whole number of frames of every size the layout allows (1, 2, 3, 4, 6 or 8 bytes).
    std::array<char, 4800> chunk{};
};

// Lower case, each with its dot, in the form hasAudioFileExtension compares.
constexpr std::array<const char*, 6> audioFileExtensions{".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac"};

// Rewinds to 0 afterwards whether or not the id matched, so the next test and the layout readers
// start from the beginning.
bool startsWith(juce::InputStream& stream, const char* id)
{
    std::array<char, 4> magic{};
    const bool same =
        stream.setPosition(0) && stream.read(magic.data(), 4) == 4 && std::memcmp(magic.data(), id, 4) == 0;
    stream.setPosition(0);
    return same;
}
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioStream(std::unique_ptr<juce::InputStream> stream,
                                                         const juce::String& shownName, juce::String& error)
{
    // Taken once here and passed to the layout readers, which bound every chunk by it.
    const auto fileSize = stream->getTotalLength();
    juce::String problem;
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (looksLikeFlac(*stream))
    {
        reader = openFlac(std::move(stream), problem);
    }
    else
    {
        // RF64 shares WAV's chunk walk; 'FORM' is tested only when neither WAV id matched.
        const bool wav = startsWith(*stream, "RIFF") || startsWith(*stream, "RF64");
        const bool aiff = !wav && startsWith(*stream, "FORM");
        auto result = wav    ? readWavLayout(*stream, fileSize)
                      : aiff ? readAiffLayout(*stream, fileSize)
                             : LayoutResult{std::nullopt, "is not a WAV, AIFF or FLAC file"};
        if (result.layout)
        {
            // Only WAV's 8-bit samples are unsigned, so the format decides this; other sample
            // sizes ignore it.
            result.layout->unsignedBytes = wav;
            // The reader takes the released stream; when no layout is found the stream stays owned
            // here and is freed on return.
            reader = std::make_unique<PcmFileReader>(stream.release(), *result.layout, wav ? "WAV file" : "AIFF file");
        }
        problem = result.problem;
    }
    if (reader == nullptr)
        error = shownName + " " + problem;
    return reader;
}

std::unique_ptr<juce::AudioFormatReader> openAudioFile(const juce::File& file, const juce::String& shownName,
                                                       juce::String& error)
{
    // The folder test comes first because a folder would also fail existsAsFile and get the vaguer
    // "no such file".
    if (file.isDirectory())
    {
        error = shownName + " is a folder, not an audio file";
        return nullptr;
    }
    if (!file.existsAsFile())
    {
        error = shownName + ": no such file";
        return nullptr;
    }
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
    {
        error = shownName + ": " + stream->getStatus().getErrorMessage();
        return nullptr;
    }
    return openAudioStream(std::move(stream), shownName, error);
}

juce::String audioFilePatterns()
{
    juce::StringArray patterns;
    for (const auto* extension : audioFileExtensions)
        patterns.add(juce::String("*") + extension);
    // Gives "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac".
    return patterns.joinIntoString(";");
}

bool hasAudioFileExtension(const juce::String& fileName)
{
    // The extension keeps its dot and is lowered, so "Take.1.WAV" gives ".wav" and matches; a name
    // without a dot fails the containsChar test.
    const auto extension = fileName.fromLastOccurrenceOf(".", true, false).toLowerCase();
    return fileName.containsChar('.') && std::any_of(audioFileExtensions.begin(), audioFileExtensions.end(),
                                                     [&extension](const char* known) { return extension == known; });
}
} // namespace zundrel::audiofiles
