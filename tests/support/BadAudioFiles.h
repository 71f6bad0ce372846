/*
 * Little- and big-endian integer writers build WAV RIFF chunks whose sizes may lie, while the
 * framework's AIFF writer and libFLAC's encoder make real files from the clip's first second.
 * badAudioFiles reads the demo clip's bytes, then cuts those files short, patches one size in
 * them, or builds small WAVs from a 4-frame data chunk and hand-made format chunks. The expected
 * words hold numbers that follow from these sizes, so changing a size means changing its message
 * too.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Audio files that the Standalone app's player and zundrel-render must both refuse, each with the words its message
// must hold. Most are made from the demo clip, a real file: cut short, or with one size of its header changed.
namespace zundrel::test
{
// name serves as the file name and begins the message, bytes is the whole file's content, and says
// is the reason that follows the name.
struct BadAudioFile
{
    const char* name;
    std::string bytes;
    const char* says;
};

namespace badfiles
{
// Low byte first, keeping only the given number of low bytes, e.g. little(0x80000000, 4) gives 00
// 00 00 80.
inline std::string little(std::uint32_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>((value >> (8 * i)) & 0xff);
    return text;
}

// High byte first, e.g. big(88200, 4) gives 00 01 58 88.
inline std::string big(std::uint32_t value, int bytes)
{
    std::string text;
    for (int i = bytes - 1; i >= 0; --i)
        text += static_cast<char>((value >> (8 * i)) & 0xff);
    return text;
}

// announced is written as the size whatever the body's length, so a chunk can claim more than it
// holds. An odd body gets one zero pad byte that the size does not count.
inline std::string wavChunk(const char* id, const std::string& body, std::uint32_t announced)
{
    return std::string(id, 4) + little(announced, 4) + body + (body.size() % 2 != 0 ? std::string(1, '\0') : "");
}

inline std::string wavChunk(const char* id, const std::string& body)
{
    return wavChunk(id, body, static_cast<std::uint32_t>(body.size()));
}

// The RIFF size counts the WAVE type and the chunks, not the RIFF id or the size field itself.
inline std::string riff(const std::string& chunks)
{
    return "RIFF" + little(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// The 16-byte body of a format chunk.
inline std::string wavFormat(int code, int channels, int rate, int bits, int blockAlign)
{
    // The byte rate is rate times blockAlign. blockAlign is given apart from channels and bits so
    // that the two can disagree.
    return little(static_cast<std::uint32_t>(code), 2) + little(static_cast<std::uint32_t>(channels), 2) +
           little(static_cast<std::uint32_t>(rate), 4) + little(static_cast<std::uint32_t>(rate * blockAlign), 4) +
           little(static_cast<std::uint32_t>(blockAlign), 2) + little(static_cast<std::uint32_t>(bits), 2);
}

// Empty when the file cannot be loaded.
inline std::string bytesOf(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return {static_cast<const char*>(block.getData()), block.getSize()};
}

inline juce::AudioBuffer<float> firstSecondOf(const juce::File& clip)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Uses the framework's own reader. The buffer is cleared first, so it stays silent if the clip
    // cannot be opened.
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(clip));
    juce::AudioBuffer<float> audio(2, 44100);
    audio.clear();
    if (reader != nullptr)
        reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// The first second of the clip as a 16-bit AIFF file written by the framework.
inline std::string aiffOf(const juce::AudioBuffer<float>& audio)
{
    juce::MemoryBlock block;
    {
        // The writer is scoped so that its destruction completes the file in block before the
        // bytes are copied out.
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            aiff.createWriterFor(new juce::MemoryOutputStream(block, false), 44100.0, 2, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    return {static_cast<const char*>(block.getData()), block.getSize()};
}

// The same as 16-bit FLAC from libFLAC's encoder.
inline std::string flacOf(const juce::AudioBuffer<float>& audio)
{
    // The encoder writes to a temporary file, which is read back before the file is deleted on
    // return.
    const juce::TemporaryFile file(".flac");
    auto* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(audio.getNumSamples()));
    if (FLAC__stream_encoder_init_file(encoder, file.getFile().getFullPathName().toRawUTF8(), nullptr, nullptr) ==
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        std::vector<FLAC__int32> samples;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                samples.push_back(static_cast<FLAC__int32>(std::lround(audio.getSample(c, i) * 32767.0f)));
        FLAC__stream_encoder_process_interleaved(encoder, samples.data(), static_cast<unsigned>(audio.getNumSamples()));
        FLAC__stream_encoder_finish(encoder);
    }
    FLAC__stream_encoder_delete(encoder);
    return bytesOf(file.getFile());
}
} // namespace badfiles

// `clip` is the demo clip: 6 s of 16-bit stereo at 44.1 kHz.
inline std::vector<BadAudioFile> badAudioFiles(const juce::File& clip)
{
    using namespace badfiles;
    const auto demo = bytesOf(clip);
    const auto second = firstSecondOf(clip);
    const auto aiff = aiffOf(second);
    const auto flac = flacOf(second);
    // A 16-bit stereo 48 kHz format chunk with 4-byte frames. fourFrames fills 16 bytes, so it
    // holds four such frames.
    const auto stereo16 = wavChunk("fmt ", wavFormat(1, 2, 48000, 16, 4));
    const std::string fourFrames(16, '\x10');

    // The AIFF's common chunk announcing twice the frames its sound data chunk holds.
    auto longCommon = aiff;
    const auto common = longCommon.find("COMM");
    // As aifcOf lays out a common chunk, the frame count sits 10 bytes after COMM: past the id,
    // the size and the 2-byte channel count.
    longCommon.replace(common + 10, 4, big(2 * 44100, 4));

    // The FLAC's stream information followed by a block that announces more bytes than follow it.
    auto streamInfo = flac.substr(0, 4 + 4 + 34);
    // Keeps the first 42 bytes of the encoded file and clears the top bit of the byte after the
    // magic. It then adds a block whose 3-byte length says 4096, followed by only 10 spaces.
    streamInfo[4] = static_cast<char>(streamInfo[4] & 0x7f);
    const auto longMetadata = streamInfo + "\x84" + big(4096, 3) + std::string(10, ' ');

    // Worked numbers: data-2gib announces 0x80000000 bytes, which is 536870912 four-byte frames or
    // 11184.81 s at 48 kHz, and holds 8 bytes, which is 2 frames. long-common announces 88200
    // frames, 2.00 s at 44.1 kHz. partial-frame's 10 bytes leave 2 over 4-byte frames.
    // misaligned's 3-byte frames cannot hold 2 channels of 16 bits. header-only keeps only the
    // demo's first 44 bytes, hence 0 frames.
    return {
        {"header-only.wav", demo.substr(0, 44),
         "is cut short: it announces 6.00 s of audio (264600 frames), the file holds 0.00 s (0 frames)"},
        {"data-2gib.wav",
         riff(stereo16 + wavChunk("JUNK", std::string(20, '\0')) + wavChunk("data", "", 0x80000000u) +
              std::string(8, '\x01')),
         "is cut short: it announces 11184.81 s of audio (536870912 frames), the file holds 0.00 s (2 frames)"},
        {"half.wav", demo.substr(0, demo.size() / 2),
         "is cut short: it announces 6.00 s of audio (264600 frames), "
         "the file holds 3.00 s (132294 frames)"},
        {"short.aiff", aiff.substr(0, aiff.size() / 2), "is cut short: it announces 1.00 s of audio (44100 frames)"},
        {"long-common.aiff", longCommon,
         "is cut short: it announces 2.00 s of audio (88200 frames), the file holds 1.00 s (44100 frames)"},
        {"two-thirds.flac", flac.substr(0, flac.size() * 2 / 3),
         "is cut short: it announces 1.00 s of audio (44100 frames)"},
        {"long-metadata.flac", longMetadata, "is cut short: a metadata block announces 4096 bytes, the file holds 10"},
        {"flac-magic-only.flac", "fLaC", "is cut short: the file ends inside its metadata"},
        {"long-list.wav", riff(stereo16 + wavChunk("data", fourFrames) + wavChunk("LIST", "INFO", 5000)),
         "is cut short: its 'LIST' chunk announces 5000 bytes, the file holds 4 of them"},
        {"partial-frame.wav", riff(stereo16 + wavChunk("data", fourFrames.substr(0, 10))),
         "is damaged: its audio data of 10 bytes is not a whole number of 4-byte frames"},
        {"misaligned.wav", riff(wavChunk("fmt ", wavFormat(1, 2, 48000, 16, 3)) + wavChunk("data", fourFrames)),
         "is damaged: its format announces 2 channels of 16 bits in frames of 3 bytes"},
        {"data-first.wav", riff(wavChunk("data", fourFrames) + stereo16),
         "is damaged: its audio data comes before its format"},
        {"empty.wav", riff(stereo16 + wavChunk("data", "")), "holds no audio"},
        {"compressed.wav", riff(wavChunk("fmt ", wavFormat(0x55, 2, 48000, 0, 1)) + wavChunk("data", fourFrames)),
         "is compressed (WAV format 0x0055)"},
        {"12-bit.wav", riff(wavChunk("fmt ", wavFormat(1, 1, 48000, 12, 2)) + wavChunk("data", fourFrames)),
         "holds 12-bit integer samples"},
        {"quad.wav", riff(wavChunk("fmt ", wavFormat(1, 4, 48000, 16, 8)) + wavChunk("data", fourFrames)),
         "has 4 channels; only mono and stereo files can be read"},
        {"notes.wav", "These are the liner notes, not audio.\n", "is not a WAV, AIFF or FLAC file"},
    };
}
} // namespace zundrel::test
