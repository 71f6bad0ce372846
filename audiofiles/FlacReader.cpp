/*
 * Reads FLAC files through libFLAC's stream decoder, fed by callbacks over a JUCE stream. openFlac
 * first walks the metadata block headers against the file size. FlacFileReader::open then has
 * libFLAC read the metadata, takes the stream's facts from the STREAMINFO callback, and seeks to
 * the last announced sample to prove the audio is all there. The write callback keeps each decoded
 * frame, scaled to fill 32 bits, as the reader's one cached block, and readSamples copies from it,
 * decoding onward or seeking when a request falls outside it. Decoder errors and mismatched frames
 * set a shared failed flag that each decoding step clears and checks.
 */
#include "audiofiles/FlacReader.h"

#include "audiofiles/AudioFileLayout.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <vector>

namespace zundrel::audiofiles
{
namespace
{
constexpr int streamInfoType = 0;
constexpr int streamInfoBytes = 34;
constexpr int invalidBlockType = 127;

// The metadata blocks' headers, walked before libFLAC sees the stream: each block must lie within the file, so that
// nothing libFLAC sizes by a block's length (a seek table, say) exceeds what the file holds. Empty when they do.
juce::String metadataProblem(juce::InputStream& in, juce::int64 fileSize)
{
    // Block headers start after the 4-byte 'fLaC' marker; each is one byte of last-block flag and
    // type, then a 24-bit big-endian length of up to 16,777,215 bytes.
    juce::int64 position = 4;
    for (bool first = true;; first = false)
    {
        std::array<std::uint8_t, 4> header{};
        if (!in.setPosition(position) || in.read(header.data(), 4) != 4)
            return "is cut short: the file ends inside its metadata";
        const int type = header[0] & 0x7f;
        const juce::int64 size = header[1] << 16 | header[2] << 8 | header[3];
        // The first block must be STREAMINFO of exactly 34 bytes; type 127 is refused wherever it
        // appears.
        if (type == invalidBlockType || (first && (type != streamInfoType || size != streamInfoBytes)))
            return "is not a readable FLAC file";
        // The bytes left after this header: a block whose header sits at byte 4 of a 30-byte file
        // finds 22, so a 34-byte block there is refused.
        const auto held = fileSize - position - 4;
        if (size > held)
            return "is cut short: a metadata block announces " + juce::String(size) + " bytes, the file holds " +
                   juce::String(held) + " of them";
        position += 4 + size;
        // The walk ends at the block whose top header bit marks it last; a zero-length block still
        // moves on by its 4-byte header, so the loop always advances.
        if ((header[0] & 0x80) != 0)
            return {};
    }
}

class FlacFileReader : public juce::AudioFormatReader
{
public:
    // The base class takes ownership of the stream.
    explicit FlacFileReader(juce::InputStream* stream) : juce::AudioFormatReader(stream, "FLAC file") {}

    // Finishing before deleting releases the decoder's stream state; both run only when open
    // created a decoder.
    ~FlacFileReader() override
    {
        if (decoder != nullptr)
        {
            FLAC__stream_decoder_finish(decoder);
            FLAC__stream_decoder_delete(decoder);
        }
    }

    bool open(juce::String& problem)
    {
        decoder = FLAC__stream_decoder_new();
        // The callbacks get `this` as context, so the reader must stay at one address while the
        // decoder lives. Reading the metadata runs metadataCallback, which sets sampleRate; a rate
        // still at 0 means no STREAMINFO arrived.
        if (decoder == nullptr ||
            FLAC__stream_decoder_init_stream(decoder, readCallback, seekCallback, tellCallback, lengthCallback,
                                             eofCallback, writeCallback, metadataCallback, errorCallback,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
            !FLAC__stream_decoder_process_until_end_of_metadata(decoder) || sampleRate <= 0.0)
        {
            problem = "is not a readable FLAC file";
            return false;
        }
        if (problem = channelCountProblem(static_cast<int>(numChannels)); problem.isNotEmpty())
            return false;
        // A STREAMINFO total of 0 leaves the length unknown; such a stream is refused because the
        // reader needs a fixed length.
        if (lengthInSamples <= 0)
        {
            problem = "does not say how long it is";
            return false;
        }
        // Decoding the last frame proves the file holds all the audio its header announces.
        if (!FLAC__stream_decoder_seek_absolute(decoder, static_cast<FLAC__uint64>(lengthInSamples - 1)) || failed)
        {
            // framesHeld decodes from the start to say how much is there, for the message.
            problem = cutShortProblem(lengthInSamples, framesHeld(), sampleRate);
            return false;
        }
        return true;
    }

    bool readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        while (numSamples > 0)
        {
            // Any part of the request past the announced length is filled with zeros and the read
            // succeeds.
            if (startSampleInFile >= lengthInSamples)
            {
                clear(destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return true;
            }
            // Served from the cached frame: with frames 4096 to 8191 cached, a request at 5000
            // copies from offset 904, up to 3192 frames.
            if (startSampleInFile >= decodedStart && startSampleInFile < decodedStart + decodedFrames)
            {
                const auto offset = static_cast<int>(startSampleInFile - decodedStart);
                const int n = std::min(numSamples, decodedFrames - offset);
                // A destination channel beyond the file's count takes the file's last channel, so
                // a mono file fills both sides of a stereo buffer.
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

            failed = false;
            // Continuing straight on from the cached frame decodes the next frame; any other
            // position seeks, which decodes the frame that holds the target.
            const bool next = startSampleInFile == decodedStart + decodedFrames;
            const bool ok =
                next ? FLAC__stream_decoder_process_single(decoder)
                     : FLAC__stream_decoder_seek_absolute(decoder, static_cast<FLAC__uint64>(startSampleInFile));
            // A decoder error, a mismatched frame, or reaching the stream's end ends the read with
            // zeros and false. A failed call also flushes the decoder before the next attempt, and
            // the cache is emptied so no stale frame is served.
            if (!ok || failed || FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            {
                if (!ok)
                    FLAC__stream_decoder_flush(decoder);
                decodedFrames = 0;
                clear(destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return false;
            }
        }
        return true;
    }

private:
    // The frames decodable from the start, frame after frame, until the stream ends or a frame fails.
    juce::int64 framesHeld()
    {
        // Clears the flag and the cache, then restarts the decoder at the file's beginning; the
        // count is capped at the announced length.
        failed = false;
        decodedFrames = 0;
        if (!FLAC__stream_decoder_reset(decoder) || !FLAC__stream_decoder_process_until_end_of_metadata(decoder))
            return 0;
        juce::int64 held = 0;
        while (FLAC__stream_decoder_process_single(decoder) && !failed &&
               FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
            held = std::max(held, decodedStart + decodedFrames);
        return std::min(held, lengthInSamples);
    }

    static void clear(int* const* destChannels, int numDestChannels, int offset, int numSamples)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n(destChannels[c] + offset, numSamples, 0);
    }

    static FlacFileReader& self(void* context) { return *static_cast<FlacFileReader*>(context); }

    static FLAC__StreamDecoderReadStatus readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                      void* context)
    {
        // Reads at most 1 << 20 = 1,048,576 bytes per call; *bytes is set to what arrived, and 0
        // bytes is reported as end of stream.
        const auto wanted = static_cast<int>(std::min<size_t>(*bytes, 1 << 20));
        const int got = wanted > 0 ? self(context).input->read(buffer, wanted) : 0;
        *bytes = static_cast<size_t>(std::max(got, 0));
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* context)
    {
        auto& in = *self(context).input;
        // Offsets past the stream's length are refused without moving.
        return offset <= static_cast<FLAC__uint64>(in.getTotalLength()) &&
                       in.setPosition(static_cast<juce::int64>(offset))
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* context)
    {
        *offset = static_cast<FLAC__uint64>(self(context).input->getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus lengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                          void* context)
    {
        *length = static_cast<FLAC__uint64>(self(context).input->getTotalLength());
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eofCallback(const FLAC__StreamDecoder*, void* context)
    {
        return self(context).input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                        const FLAC__int32* const buffer[], void* context)
    {
        auto& reader = self(context);
        // A frame of another channel count or sample size than the stream announces is damage, not audio.
        if (frame->header.channels != reader.numChannels || frame->header.bits_per_sample != reader.bitsPerSample)
        {
            reader.failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // JUCE's integer samples fill all 32 bits.
        const int shift = 32 - static_cast<int>(frame->header.bits_per_sample);
        reader.decoded.resize(reader.numChannels);
        for (unsigned c = 0; c < reader.numChannels; ++c)
        {
            auto& samples = reader.decoded[c];
            samples.resize(frame->header.blocksize);
            for (unsigned i = 0; i < frame->header.blocksize; ++i)
                samples[i] = static_cast<int>(static_cast<juce::uint32>(buffer[c][i]) << shift);
        }
        // The cache now holds only this frame, replacing the previous one.
        reader.decodedStart = static_cast<juce::int64>(frame->header.number.sample_number);
        reader.decodedFrames = static_cast<int>(frame->header.blocksize);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* context)
    {
        // Only STREAMINFO sets the reader's fields; other blocks are ignored.
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        auto& reader = self(context);
        const auto& info = metadata->data.stream_info;
        reader.sampleRate = info.sample_rate;
        reader.numChannels = info.channels;
        reader.bitsPerSample = info.bits_per_sample;
        reader.lengthInSamples = static_cast<juce::int64>(info.total_samples);
        reader.usesFloatingPointData = false;
    }

    static void errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* context)
    {
        // Any error status marks the reader failed; the status itself is not kept.
        self(context).failed = true;
    }

    FLAC__StreamDecoder* decoder = nullptr;
    // The last decoded frame's samples, one vector per channel.
    std::vector<std::vector<int>> decoded;
    juce::int64 decodedStart = 0;
    int decodedFrames = 0;
    // Set by errorCallback or writeCallback, and cleared before each decode whose outcome is
    // checked.
    bool failed = false;
};
} // namespace

bool looksLikeFlac(juce::InputStream& stream)
{
    // Reads four bytes from the current position, then restores that position whether or not they
    // matched.
    const auto start = stream.getPosition();
    char magic[4] = {};
    const bool flac = stream.read(magic, 4) == 4 && std::equal(magic, magic + 4, "fLaC");
    stream.setPosition(start);
    return flac;
}

std::unique_ptr<juce::AudioFormatReader> openFlac(std::unique_ptr<juce::InputStream> stream, juce::String& problem)
{
    // The metadata walk runs before libFLAC sees the stream, which is then rewound for it; the
    // reader owns the stream from here, so a reader that fails to open frees it on return.
    if (problem = metadataProblem(*stream, stream->getTotalLength()); problem.isNotEmpty())
        return nullptr;
    stream->setPosition(0);
    auto reader = std::make_unique<FlacFileReader>(stream.release());
    if (!reader->open(problem))
        return nullptr;
    return reader;
}
} // namespace zundrel::audiofiles
