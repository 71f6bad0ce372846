/*
 * Decodes FLAC files with libFLAC behind JUCE's AudioFormatReader interface. open drives the
 * decoder through the metadata, where metadataCallback takes rate, channels, bit depth and length
 * from STREAMINFO, then seeks to the last sample to prove the file is whole. readSamples serves
 * requests from the one frame writeCallback last stored in decoded, decoding the next frame when a
 * request continues it and seeking otherwise. errorCallback sets failed, which open and
 * readSamples check after their decoder calls.
 */
#include "standalone/FlacReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <vector>

namespace zundrel::standalone
{
namespace
{
class FlacFileReader : public juce::AudioFormatReader
{
public:
    // No input stream is handed to the base reader: the decoder opens the file by its path.
    FlacFileReader() : juce::AudioFormatReader(nullptr, "FLAC file") {}

    ~FlacFileReader() override
    {
        // The decoder is null when open never ran or could not create it.
        if (decoder != nullptr)
        {
            FLAC__stream_decoder_finish(decoder);
            FLAC__stream_decoder_delete(decoder);
        }
    }

    bool open(const juce::File& file, juce::String& error)
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr ||
            FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), writeCallback, metadataCallback,
                                           errorCallback, this) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
            !FLAC__stream_decoder_process_until_end_of_metadata(decoder) || sampleRate <= 0.0)
        {
            error = "not a readable FLAC file";
            return false;
        }
        // A STREAMINFO total of zero means the length is unknown, and playback needs a length to
        // loop and seek.
        if (lengthInSamples <= 0)
        {
            error = "the FLAC file does not say how long it is";
            return false;
        }
        // Decoding the last frame proves the file is whole.
        if (!FLAC__stream_decoder_seek_absolute(decoder, static_cast<FLAC__uint64>(lengthInSamples - 1)) || failed)
        {
            error = "cut short: the file ends before its audio does";
            return false;
        }
        return true;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        while (numSamples > 0)
        {
            if (startSampleInFile >= lengthInSamples)
            {
                // Past the end the request is filled with silence and still counts as read.
                clear(destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return true;
            }
            // The request starts inside the cached frame: copy as much as that frame holds, then
            // loop for the rest.
            if (startSampleInFile >= decodedStart && startSampleInFile < decodedStart + decodedFrames)
            {
                const auto offset = static_cast<int>(startSampleInFile - decodedStart);
                const int n = std::min(numSamples, decodedFrames - offset);
                for (int c = 0; c < numDestChannels; ++c)
                    if (destChannels[c] != nullptr)
                        std::copy_n(
                            decoded[static_cast<std::size_t>(std::min(c, static_cast<int>(numChannels) - 1))].begin() +
                                offset,
                            n, destChannels[c] + startOffsetInDestBuffer);
                startOffsetInDestBuffer += n;
                startSampleInFile += n;
                numSamples -= n;
                continue;
            }

            // Cleared before each decoder call so only an error from this call fails the read.
            failed = false;
            // Example: a cached frame starting at 4096 with 4096 frames makes a request at 8192
            // "next", decoded with one process call instead of a seek.
            const bool next = startSampleInFile == decodedStart + decodedFrames;
            const bool ok =
                next ? FLAC__stream_decoder_process_single(decoder)
                     : FLAC__stream_decoder_seek_absolute(decoder, static_cast<FLAC__uint64>(startSampleInFile));
            // A failed call, a reported error or a decoder already at the end of the stream all
            // leave the rest of the request silent.
            if (!ok || failed || FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                if (!ok)
                    FLAC__stream_decoder_flush(decoder);
                // Drops the cached frame, since it may no longer hold what decodedStart says.
                decodedFrames = 0;
                clear(destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return false;
            }
        }
        return true;
    }

private:
    static void clear(int* const* destChannels, int numDestChannels, int offset, int numSamples)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n(destChannels[c] + offset, numSamples, 0);
    }

    static FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* context)
    {
        auto& self = *static_cast<FlacFileReader*>(context);
        // Channels beyond the STREAMINFO count are not kept.
        const auto channels = std::min<unsigned>(frame->header.channels, self.numChannels);
        // JUCE's integer samples fill all 32 bits.
        const int shift = 32 - static_cast<int>(frame->header.bits_per_sample);
        self.decoded.resize(channels);
        for (unsigned c = 0; c < channels; ++c)
        {
            auto& samples = self.decoded[c];
            samples.resize(frame->header.blocksize);
            for (unsigned i = 0; i < frame->header.blocksize; ++i)
                samples[i] = static_cast<int>(static_cast<juce::uint32>(buffer[c][i]) << shift);
        }
        // The frame's first sample, which readSamples uses to find requests inside the cache.
        self.decodedStart = static_cast<juce::int64>(frame->header.number.sample_number);
        self.decodedFrames = static_cast<int>(frame->header.blocksize);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* context)
    {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& self = *static_cast<FlacFileReader*>(context);
        const auto& info = metadata->data.stream_info;
        self.sampleRate = info.sample_rate;
        self.numChannels = info.channels;
        self.bitsPerSample = info.bits_per_sample;
        self.lengthInSamples = static_cast<juce::int64>(info.total_samples);
        // Samples are handed out as integers, filled by readSamples.
        self.usesFloatingPointData = false;
    }

    static void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context)
    {
        // Only records the error; the decoding call that triggered it reports it.
        static_cast<FlacFileReader*>(context)->failed = true;
    }

    FLAC__StreamDecoder* decoder = nullptr;
    std::vector<std::vector<int>> decoded;
    juce::int64 decodedStart = 0;
    int decodedFrames = 0;
    bool failed = false;
};
} // namespace

// Reads the four-byte FLAC stream marker and puts the stream back where it was, match or not.
bool looksLikeFlac(juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    char magic[4] = {};
    const bool flac = stream.read(magic, 4) == 4 && std::equal(magic, magic + 4, "fLaC");
    stream.setPosition(start);
    return flac;
}

std::unique_ptr<juce::AudioFormatReader> openFlac(const juce::File& file, juce::String& error)
{
    auto reader = std::make_unique<FlacFileReader>();
    // On failure the reader is destroyed here, and its destructor finishes and deletes the
    // decoder.
    if (!reader->open(file, error))
        return nullptr;
    return reader;
}
} // namespace zundrel::standalone
