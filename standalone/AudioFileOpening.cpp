#include "standalone/AudioFileOpening.h"

#include "standalone/FlacReader.h"

namespace zundrel::standalone
{
namespace
{
// The smallest header in front of the sample data: RIFF, "fmt " and "data" chunk headers for WAV; FORM, COMM and the
// SSND header with its offset and block size for AIFF.
constexpr juce::int64 smallestWavHeader = 44;
constexpr juce::int64 smallestAiffHeader = 54;

// An uncompressed file shorter than its header says is read as if padded with silence; refuse it instead.
bool isCutShort(const juce::AudioFormatReader& reader, juce::int64 fileSize, juce::int64 header)
{
    const auto bytesPerFrame = static_cast<juce::int64>(reader.numChannels) * reader.bitsPerSample / 8;
    return fileSize < header + reader.lengthInSamples * bytesPerFrame;
}
} // namespace

juce::String playableFilePatterns()
{
    return "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac";
}

std::unique_ptr<juce::AudioFormatReader> openAudioFile(const juce::File& file, juce::String& error)
{
    const auto name = file.getFileName();
    if (file.isDirectory())
    {
        error = name + " is a folder, not an audio file";
        return nullptr;
    }
    if (!file.existsAsFile())
    {
        error = "Cannot open " + name + ": no such file";
        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 header = 0;
    if (auto stream = file.createInputStream(); stream != nullptr && looksLikeFlac(*stream))
    {
        reader = openFlac(file, error);
        if (reader == nullptr)
        {
            error = name + ": " + error;
            return nullptr;
        }
    }
    else
    {
        juce::WavAudioFormat wav;
        juce::AiffAudioFormat aiff;
        for (auto* format : std::initializer_list<juce::AudioFormat*>{&wav, &aiff})
        {
            if (auto in = file.createInputStream())
            {
                reader.reset(format->createReaderFor(in.release(), true));
                if (reader != nullptr)
                {
                    header = format == &wav ? smallestWavHeader : smallestAiffHeader;
                    break;
                }
            }
        }
        if (reader == nullptr)
        {
            error = name + " is not a WAV, AIFF or FLAC file";
            return nullptr;
        }
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
        error = name + " has " + juce::String(reader->numChannels) + " channels; only mono and stereo files play";
    else if (!(reader->sampleRate > 0.0) || reader->lengthInSamples <= 0)
        error = name + " holds no audio";
    else if (header > 0 && isCutShort(*reader, file.getSize(), header))
        error = name + " is cut short: the file ends before its audio does";
    else
        return reader;
    return nullptr;
}
} // namespace zundrel::standalone
