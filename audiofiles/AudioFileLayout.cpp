/*
 * Finds where the samples of an uncompressed WAV, RF64, AIFF or AIFF-C file lie by walking its
 * chunk headers from the 12-byte file header on. Each announced size is checked against the bytes
 * the file holds before anything is read by it. readWavLayout and readAiffLayout each walk their
 * chunks and hand the format chunk to readWavFormat or readAiffCommon, which fill a SampleFormat.
 * They note where the audio chunk starts and finish in audioLayout, which turns format, start and
 * byte count into a PcmLayout. A refusal comes back as a LayoutResult with no layout and words
 * that follow the file's name.
 */
#include "audiofiles/AudioFileLayout.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zundrel::audiofiles
{
namespace
{
using Bytes = const std::uint8_t*;

// Seeks, then reads; false on a failed seek or on any short read, so callers never use a partly
// filled buffer as data.
bool readAt(juce::InputStream& in, juce::int64 position, void* bytes, int count)
{
    return in.setPosition(position) && in.read(bytes, count) == count;
}

// Compares the four bytes of a chunk id exactly, case included; `id` must have at least four
// characters.
bool sameId(Bytes bytes, const char* id)
{
    return std::memcmp(bytes, id, 4) == 0;
}

// The little-endian readers take the lowest byte first and the big-endian ones the highest first,
// so results do not depend on the host: bytes 01 02 03 04 give 0x04030201 little-endian and
// 0x01020304 big-endian.
std::uint32_t little16(Bytes b)
{
    return static_cast<std::uint32_t>(b[0] | b[1] << 8);
}

std::uint32_t little32(Bytes b)
{
    return little16(b) | little16(b + 2) << 16;
}

std::uint64_t little64(Bytes b)
{
    // The upper half is widened to 64 bits before the shift, since shifting a 32-bit value by 32
    // would be undefined.
    return little32(b) | static_cast<std::uint64_t>(little32(b + 4)) << 32;
}

std::uint32_t big16(Bytes b)
{
    return static_cast<std::uint32_t>(b[0] << 8 | b[1]);
}

std::uint32_t big32(Bytes b)
{
    return big16(b) << 16 | big16(b + 2);
}

std::uint64_t big64(Bytes b)
{
    return static_cast<std::uint64_t>(big32(b)) << 32 | big32(b + 4);
}

// A 64-bit size as a count that later sums cannot overflow; anything that large is beyond every file anyway.
juce::int64 clampedSize(std::uint64_t size)
{
    // A quarter of the int64 range, 2,305,843,009,213,693,951, so adding 8 and a chunk's size and
    // pad to it stays far below the int64 maximum.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<juce::int64>::max() / 4);
    return static_cast<juce::int64>(std::min(size, largest));
}

// Shows a chunk id in a message with each byte outside printable ASCII replaced by '?', so the
// bytes 'd', 'a', 0x00, 't' appear as 'da?t'.
juce::String quotedId(Bytes id)
{
    juce::String text("'");
    for (int i = 0; i < 4; ++i)
        text << (id[i] >= 0x20 && id[i] < 0x7f ? static_cast<char>(id[i]) : '?');
    return text + "'";
}

LayoutResult failure(const juce::String& problem)
{
    return {std::nullopt, problem};
}

LayoutResult damaged(const juce::String& what)
{
    return failure("is damaged: " + what);
}

LayoutResult chunkCutShort(Bytes id, juce::int64 announced, juce::int64 held)
{
    // The held count is never shown below 0.
    return failure("is cut short: its " + quotedId(id) + " chunk announces " + juce::String(announced) +
                   " bytes, the file holds " + juce::String(std::max<juce::int64>(held, 0)) + " of them");
}

// How the samples are stored, from a format ('fmt ') or common ('COMM') chunk.
struct SampleFormat
{
    int channels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    // WAV always sets this; AIFF clears it except for the AIFF-C type 'sowt'.
    bool littleEndian = true;
    double sampleRate = 0.0;
};

// Empty when the reader can convert the samples: integers of 8, 16, 24 or 32 bits, or 32-bit floats, in one or two
// channels at a rate that the tools take.
juce::String sampleFormatProblem(const SampleFormat& format)
{
    const int bits = format.bitsPerSample;
    // Floats pass only at 32 bits and integers only at the four listed sizes, so a 20-bit integer
    // or a 64-bit float format is refused here.
    if (format.floatingPoint ? bits != 32 : (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return "holds " + juce::String(bits) + "-bit " + (format.floatingPoint ? "floating-point" : "integer") +
               " samples; only 8, 16, 24 and 32-bit integers and 32-bit floats can be read";
    if (const auto problem = channelCountProblem(format.channels); problem.isNotEmpty())
        return problem;
    // Written as a negated range test so that a NaN rate, for which both comparisons are false, is
    // refused too, as is the -1 that extendedToDouble returns for a negative AIFF rate.
    if (!(format.sampleRate >= 1.0 && format.sampleRate <= INT_MAX))
        return "is damaged: it announces a sample rate of " + juce::String(format.sampleRate) + " Hz";
    return {};
}

// The audio, once its format and place are known: `announcedBytes` from `dataStart` on, of which the file holds
// `heldBytes`.
LayoutResult audioLayout(const SampleFormat& format, juce::int64 dataStart, juce::int64 announcedBytes,
                         juce::int64 heldBytes)
{
    // Never zero, because sampleFormatProblem has already passed one or two channels of at least 8
    // bits; stereo 16-bit gives 2 * 16 / 8 = 4 bytes.
    const int frameBytes = format.channels * format.bitsPerSample / 8;
    // Checked before the whole-frame test so that a truncated file is reported in frames and
    // seconds: 1000 announced bytes of stereo 16-bit audio with 600 held reports 250 frames
    // against 150.
    if (announcedBytes > heldBytes)
        return failure(cutShortProblem(announcedBytes / frameBytes, std::max<juce::int64>(heldBytes, 0) / frameBytes,
                                       format.sampleRate));
    // 1001 bytes of 4-byte frames leaves 1 byte over and is refused as damage.
    if (announcedBytes % frameBytes != 0)
        return damaged("its audio data of " + juce::String(announcedBytes) + " bytes is not a whole number of " +
                       juce::String(frameBytes) + "-byte frames");
    if (announcedBytes == 0)
        return failure("holds no audio");

    PcmLayout layout;
    layout.channels = format.channels;
    layout.bitsPerSample = format.bitsPerSample;
    layout.floatingPoint = format.floatingPoint;
    layout.littleEndian = format.littleEndian;
    layout.sampleRate = format.sampleRate;
    layout.dataStart = dataStart;
    // unsignedBytes keeps its default here; openAudioStream sets it once it knows whether the file
    // is WAV.
    layout.frames = announcedBytes / frameBytes;
    return {layout, {}};
}

// WAVE_FORMAT_EXTENSIBLE's sub-format GUID after its first two bytes, which hold the format code; the same for PCM
// and float.
constexpr std::array<std::uint8_t, 14> extensibleGuidTail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                          0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Format codes at the start of a WAV format chunk; an extensible chunk carries its real code
// inside the sub-format GUID.
constexpr std::uint32_t wavPcm = 1;
constexpr std::uint32_t wavFloat = 3;
constexpr std::uint32_t wavExtensible = 0xfffe;

// A WAV format chunk of `size` bytes (already known to lie within the file) at `body`.
juce::String readWavFormat(juce::InputStream& in, juce::int64 body, juce::int64 size, SampleFormat& format)
{
    // 16 bytes hold every field read below, up to the bits per sample at byte 14.
    if (size < 16)
        return "is damaged: its format chunk holds " + juce::String(size) + " bytes, fewer than a format needs";
    std::array<std::uint8_t, 40> bytes{};
    // At most 40 bytes are read, enough for the extensible form; a 16- or 18-byte chunk reads only
    // its own size and leaves the rest of the array zero.
    if (!readAt(in, body, bytes.data(), static_cast<int>(std::min<juce::int64>(size, 40))))
        return "cannot be read";

    auto code = little16(bytes.data());
    if (code == wavExtensible)
    {
        if (size < 40)
            return "is damaged: its extensible format chunk holds " + juce::String(size) + " bytes, fewer than 40";
        // The sub-format code sits at bytes 24 and 25 and the fixed GUID tail at bytes 26 to 39; a
        // tail that differs yields code 0, which the next test refuses as compressed.
        code = std::equal(extensibleGuidTail.begin(), extensibleGuidTail.end(), bytes.begin() + 26)
                   ? little16(bytes.data() + 24)
                   : 0;
    }
    if (code != wavPcm && code != wavFloat)
        return "is compressed (WAV format 0x" + juce::String::toHexString(static_cast<int>(code)).paddedLeft('0', 4) +
               "); only PCM and floating-point WAV files can be read";

    format.channels = static_cast<int>(little16(bytes.data() + 2));
    // An unsigned 32-bit rate can be 0 or exceed INT_MAX; sampleFormatProblem refuses both.
    format.sampleRate = little32(bytes.data() + 4);
    format.bitsPerSample = static_cast<int>(little16(bytes.data() + 14));
    format.floatingPoint = code == wavFloat;
    format.littleEndian = true;
    if (const auto problem = sampleFormatProblem(format); problem.isNotEmpty())
        return problem;

    // The frame size must equal channels times bytes per sample, 4 for stereo 16-bit, because the
    // reader steps through the data by that computed size, not by the announced one.
    const auto blockAlign = static_cast<int>(little16(bytes.data() + 12));
    if (blockAlign != format.channels * format.bitsPerSample / 8)
        return "is damaged: its format announces " + juce::String(format.channels) + " channels of " +
               juce::String(format.bitsPerSample) + " bits in frames of " + juce::String(blockAlign) + " bytes";
    return {};
}

// The sample rate of an AIFF common chunk: an 80-bit extended-precision number.
double extendedToDouble(Bytes b)
{
    // A set sign bit gives -1, which the rate range test then refuses.
    if ((b[0] & 0x80) != 0)
        return -1.0;
    const int exponent = static_cast<int>((b[0] & 0x7f) << 8 | b[1]);
    // The 15-bit exponent is biased by 16383 and the 64-bit mantissa holds its integer bit, so the
    // value is mantissa times 2^(exponent - 16383 - 63). 44100 Hz is exponent 16398 with mantissa
    // 0xAC44 shifted up by 48 bits: 0xAC44 * 2^48 * 2^(16398 - 16446) = 44100.
    return std::ldexp(static_cast<double>(big64(b + 2)), exponent - 16383 - 63);
}

// An AIFF common chunk of `size` bytes (within the file) at `body`; `frames` receives the frames it announces.
juce::String readAiffCommon(juce::InputStream& in, juce::int64 body, juce::int64 size, bool aifc, SampleFormat& format,
                            juce::int64& frames)
{
    // Plain AIFF needs channels, frame count, bits and the 10-byte rate, 18 bytes; AIFF-C adds the
    // 4-byte compression type at byte 18.
    const int needed = aifc ? 22 : 18;
    if (size < needed)
        return "is damaged: its 'COMM' chunk holds " + juce::String(size) + " bytes, fewer than " +
               juce::String(needed);
    std::array<std::uint8_t, 22> bytes{};
    if (!readAt(in, body, bytes.data(), needed))
        return "cannot be read";

    format.channels = static_cast<int>(big16(bytes.data()));
    // The announced frame count, which readAiffLayout later checks against the sound data the file
    // holds.
    frames = big32(bytes.data() + 2);
    format.bitsPerSample = static_cast<int>(big16(bytes.data() + 6));
    format.sampleRate = extendedToDouble(bytes.data() + 8);
    format.littleEndian = false;
    format.floatingPoint = false;
    // Without AIFF-C every sample is a big-endian integer. The AIFF-C type switches to
    // little-endian ('sowt') or float ('fl32', 'FL32'), which must still be 32 bits; 'NONE' and
    // 'twos' keep the default and any other type is refused.
    if (aifc)
    {
        const Bytes type = bytes.data() + 18;
        if (sameId(type, "sowt"))
            format.littleEndian = true;
        else if (sameId(type, "fl32") || sameId(type, "FL32"))
            format.floatingPoint = true;
        else if (!sameId(type, "NONE") && !sameId(type, "twos"))
            return "is compressed (AIFF-C type " + quotedId(type) + "); only uncompressed AIFF files can be read";
    }
    return sampleFormatProblem(format);
}
} // namespace

juce::String channelCountProblem(int channels)
{
    // Only 0 and counts above 2 give words; 1 and 2 return empty.
    if (channels == 0)
        return "is damaged: its format announces no channels";
    if (channels > 2)
        return "has " + juce::String(channels) + " channels; only mono and stereo files can be read";
    return {};
}

juce::String cutShortProblem(juce::int64 announced, juce::int64 held, double sampleRate)
{
    // Both counts are shown as seconds to two decimals and as frames: 55000 announced and 20000
    // held at 44100 Hz read as 1.25 s against 0.45 s.
    const auto seconds = [sampleRate](juce::int64 frames)
    { return juce::String(static_cast<double>(frames) / sampleRate, 2) + " s"; };
    return "is cut short: it announces " + seconds(announced) + " of audio (" + juce::String(announced) +
           " frames), the file holds " + seconds(held) + " (" + juce::String(held) + " frames)";
}

LayoutResult readWavLayout(juce::InputStream& in, juce::int64 fileSize)
{
    std::array<std::uint8_t, 12> head{};
    // Only the 'WAVE' form type is tested here; openAudioStream chose this path from the first
    // four bytes.
    if (!readAt(in, 0, head.data(), 12) || !sameId(head.data() + 8, "WAVE"))
        return failure("is not a WAV, AIFF or FLAC file");
    const bool rf64 = sameId(head.data(), "RF64");

    // The walk ends where the RIFF size says the file ends, or earlier where it does end; a chunk that runs past the
    // file's end is refused rather than read as if padded with silence.
    juce::int64 end = 8 + static_cast<juce::int64>(little32(head.data() + 4));
    // Chunks begin after the 12-byte header of id, size and 'WAVE'.
    juce::int64 position = 12;
    // Stays -1 unless ds64 supplies it; it is used only for a data chunk whose 32-bit size is
    // 0xffffffff.
    juce::int64 rf64DataSize = -1;
    if (rf64)
    {
        // RF64 keeps its 64-bit sizes in a 'ds64' chunk right after the header.
        std::array<std::uint8_t, 24> ds64{};
        // The ds64 body must announce at least 28 bytes. Only its first 16 are used here, the
        // 64-bit RIFF size and data size at bytes 8 to 23 of the 24 read.
        if (!readAt(in, position, ds64.data(), 24) || !sameId(ds64.data(), "ds64") || little32(ds64.data() + 4) < 28)
            return damaged("its RF64 header has no 'ds64' chunk");
        // The 64-bit RIFF size replaces the 32-bit one, clamped so that adding 8 cannot overflow.
        end = 8 + clampedSize(little64(ds64.data() + 8));
        rf64DataSize = clampedSize(little64(ds64.data() + 16));
        const juce::int64 size = little32(ds64.data() + 4);
        if (size > fileSize - position - 8)
            return chunkCutShort(ds64.data(), size, fileSize - position - 8);
        // An odd-sized chunk is followed by one pad byte, so a 29-byte chunk moves the walk on by
        // 8 + 29 + 1 = 38 bytes.
        position += 8 + size + (size & 1);
    }

    SampleFormat format;
    bool haveFormat = false;
    juce::int64 dataStart = -1;
    juce::int64 dataSize = 0;
    // A full 8-byte header must fit before both the announced end and the real end; fewer than 8
    // trailing bytes are ignored.
    while (position + 8 <= std::min(end, fileSize))
    {
        std::array<std::uint8_t, 8> header{};
        if (!readAt(in, position, header.data(), 8))
            return failure("cannot be read");
        juce::int64 size = little32(header.data() + 4);
        const juce::int64 body = position + 8;
        // Never negative, since the loop condition keeps the 8-byte header within the file.
        const juce::int64 held = fileSize - body;

        // A data chunk may run past the file's end: the walk stops there and audioLayout reports
        // it as cut short in frames and seconds, whereas any other chunk that does so is refused
        // at once.
        if (sameId(header.data(), "data"))
        {
            if (dataStart >= 0)
                return damaged("it has two 'data' chunks");
            // The format must come before the data; a file with them the other way round is
            // refused rather than walked further.
            if (!haveFormat)
                return damaged("its audio data comes before its format");
            // An RF64 data chunk with the 32-bit size 0xffffffff takes its size from ds64 instead.
            if (rf64 && size == 0xffffffff)
                size = rf64DataSize;
            dataStart = body;
            dataSize = size;
            if (size > held)
                break;
        }
        else if (size > held)
        {
            return chunkCutShort(header.data(), size, held);
        }
        else if (sameId(header.data(), "fmt "))
        {
            if (haveFormat)
                return damaged("it has two format chunks");
            if (const auto problem = readWavFormat(in, body, size, format); problem.isNotEmpty())
                return failure(problem);
            haveFormat = true;
        }
        position = body + size + (size & 1);
    }

    if (!haveFormat)
        return damaged("it has no format chunk");
    if (dataStart < 0)
        return failure("holds no audio");
    // The held bytes run from the data start to the file's end, chunks after the data included;
    // audioLayout keeps only the announced bytes.
    return audioLayout(format, dataStart, dataSize, fileSize - dataStart);
}

LayoutResult readAiffLayout(juce::InputStream& in, juce::int64 fileSize)
{
    std::array<std::uint8_t, 12> head{};
    if (!readAt(in, 0, head.data(), 12) || !sameId(head.data(), "FORM") ||
        !(sameId(head.data() + 8, "AIFF") || sameId(head.data() + 8, "AIFC")))
        return failure("is not a WAV, AIFF or FLAC file");
    const bool aifc = sameId(head.data() + 8, "AIFC");

    // The FORM size counts the bytes after its first 8, so the walk ends at 8 plus that size.
    const juce::int64 end = 8 + static_cast<juce::int64>(big32(head.data() + 4));
    juce::int64 position = 12;
    SampleFormat format;
    bool haveFormat = false;
    juce::int64 frames = 0;
    juce::int64 dataStart = -1;
    juce::int64 dataBytes = 0;
    while (position + 8 <= std::min(end, fileSize))
    {
        // 16 bytes: the 8-byte chunk header, then, for 'SSND', its offset and block-size fields
        // read into the upper half.
        std::array<std::uint8_t, 16> header{};
        if (!readAt(in, position, header.data(), 8))
            return failure("cannot be read");
        const juce::int64 size = big32(header.data() + 4);
        const juce::int64 body = position + 8;
        const juce::int64 held = fileSize - body;

        if (sameId(header.data(), "SSND"))
        {
            if (dataStart >= 0)
                return damaged("it has two 'SSND' chunks");
            // The sound data starts `offset` bytes after the chunk's offset and block-size fields.
            if (size < 8 || held < 8 || !readAt(in, body, header.data() + 8, 8))
                return size < 8 ? damaged("its 'SSND' chunk holds " + juce::String(size) + " bytes, fewer than 8")
                                : chunkCutShort(header.data(), size, held);
            // An offset of 4 in a 108-byte chunk starts the sound at body + 12 and leaves 108 - 8
            // - 4 = 96 bytes.
            const juce::int64 offset = big32(header.data() + 8);
            // The offset may equal size - 8, leaving no sound bytes; the frame check below then
            // reports the file as cut short.
            if (offset > size - 8)
                return damaged("its sound data starts " + juce::String(offset) + " bytes into a chunk of " +
                               juce::String(size - 8));
            dataStart = body + 8 + offset;
            dataBytes = size - 8 - offset;
            // As in WAV, a sound chunk running past the file's end stops the walk; the frame check
            // below then says how much is missing.
            if (size > held)
                break;
        }
        else if (size > held)
        {
            return chunkCutShort(header.data(), size, held);
        }
        else if (sameId(header.data(), "COMM"))
        {
            if (haveFormat)
                return damaged("it has two 'COMM' chunks");
            if (const auto problem = readAiffCommon(in, body, size, aifc, format, frames); problem.isNotEmpty())
                return failure(problem);
            haveFormat = true;
        }
        position = body + size + (size & 1);
    }

    if (!haveFormat)
        return damaged("it has no 'COMM' chunk");
    // The frame count comes from 'COMM', so zero frames count as no audio even when 'SSND' holds
    // bytes.
    if (dataStart < 0 || frames == 0)
        return failure("holds no audio");

    // The common chunk announces the frames; the sound data chunk must hold them. Bytes beyond them are ignored.
    const int frameBytes = format.channels * format.bitsPerSample / 8;
    // The lesser of what 'SSND' announces and what the file holds after the data start, so a chunk
    // announced past the file's end counts only the bytes present.
    const auto heldBytes = std::min(dataBytes, fileSize - dataStart);
    // 100 announced stereo 16-bit frames need 400 bytes; holding 300 reports 100 frames against
    // 75.
    if (frames * frameBytes > heldBytes)
        return failure(cutShortProblem(frames, std::max<juce::int64>(heldBytes, 0) / frameBytes, format.sampleRate));
    // Passing frames * frameBytes as the announced bytes limits the layout to the announced
    // frames, so extra 'SSND' bytes are ignored.
    return audioLayout(format, dataStart, frames * frameBytes, heldBytes);
}
} // namespace zundrel::audiofiles
