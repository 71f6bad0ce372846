// The Standalone app's file player without a device or a display: what its source chain plays compared with what
// zundrel-render's code renders, the resampler's accuracy, files it must refuse, and the strip's handling of them.

#include "tests/standalone/PlayerTestSupport.h"
#include "tests/support/AudioFileWriting.h"
#include "tests/support/BadAudioFiles.h"

#include "standalone/PlayerSession.h"
#include "standalone/PlayerStrip.h"
#include "standalone/Resampler.h"
#include "tools/render/Render.h"

#include <FLAC/stream_encoder.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using zundrel::test::demoClip;
using zundrel::test::PlayerChain;
namespace standalone = zundrel::standalone;

// Shared by the renderer's settings and every PlayerChain here, so both processors run with the
// same oversampling. With different factors the bit-for-bit comparisons could not hold.
constexpr int oversampling = 2;

// Reads the whole file in one call into a buffer with one channel per file channel. The length is
// cast to int, which holds for the 264600-frame demo clip.
juce::AudioBuffer<float> readAll(const juce::File& file)
{
    auto reader = zundrel::test::openOrFail(file);
    juce::AudioBuffer<float> audio(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(audio.getArrayOfWritePointers(), audio.getNumChannels(), 0, audio.getNumSamples());
    return audio;
}

// Writes 32-bit WAV, which the framework writes as float, so the samples pass through unchanged.
// The file is deleted first because JUCE's file output stream writes after any existing contents.
void writeFloatWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        file.createOutputStream().release(), rate, static_cast<unsigned>(audio.getNumChannels()), 32, {}, 0));
    // A failed assertion returns from this void function. The writer is destroyed at the end of
    // the scope, which completes the file before any caller reads it.
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()));
}

// What zundrel-render writes for the file (its own code, as 32-bit float), read back.
juce::AudioBuffer<float> renderedByRenderer(const juce::File& input, const juce::File& output)
{
    // Mirrors the chain: the same oversampling and block size, and float output, so that no
    // quantisation stands between the render and the player's float output.
    zundrel::render::RenderSettings settings;
    settings.oversampling = oversampling;
    settings.floatOutput = true;
    settings.blockSize = PlayerChain::blockSize;
    auto processor = zundrel::render::createConfiguredProcessor(settings);
    // renderFile takes these atomics by reference. cancel stays false, so the render runs to the
    // end.
    std::atomic<juce::int64> done{0};
    std::atomic<bool> cancel{false};
    const auto result = zundrel::render::renderFile(*processor, input, output, settings, done, cancel);
    EXPECT_TRUE(result.ok) << result.error;
    return readAll(output);
}

// The result of a comparison. unequal counts samples whose bits differ, and largest keeps the
// greatest absolute difference, used only in failure messages.
struct Difference
{
    int unequal = 0;
    float largest = 0.0f;
};

// played is compared from frame `offset` on with reference from frame 0, over `frames` frames.
Difference compare(const juce::AudioBuffer<float>& played, int offset, const juce::AudioBuffer<float>& reference,
                   int frames)
{
    // Both buffers need two channels: played needs at least offset + frames frames, and reference
    // at least frames frames.
    Difference d;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const float a = played.getSample(c, offset + i), b = reference.getSample(c, i);
            // Compares bit patterns rather than values, so 0.0 against -0.0 counts as unequal, and
            // a NaN against the same NaN counts as equal.
            if (std::memcmp(&a, &b, sizeof a) != 0)
                ++d.unequal;
            d.largest = std::max(d.largest, std::abs(a - b));
        }
    return d;
}

// Two temporary WAV files, the renderer's input and its output, deleted when each test ends.
class PlayerChainTest : public ::testing::Test
{
protected:
    juce::TemporaryFile rendered{".wav"}, input{".wav"};
};

// At the file's own rate nothing is resampled: the chain plays exactly what the renderer renders, once through and
// looped (the loop's seam included).
TEST_F(PlayerChainTest, PlaysTheFileBitForBitAsTheRendererRendersIt)
{
    const auto clip = readAll(demoClip());
    const int length = clip.getNumSamples();

    for (const bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "looped" : "once");
        // When looping, the renderer's input is the clip three times end to end. The reference
        // then holds the same seams the player crosses when it jumps back to the start.
        const int repeats = loop ? 3 : 1;
        juce::AudioBuffer<float> source(2, length * repeats);
        for (int r = 0; r < repeats; ++r)
            for (int c = 0; c < 2; ++c)
                source.copyFrom(c, r * length, clip, c, 0, length);
        // Written at the clip's own 44.1 kHz, the same as the device rate below, so no conversion
        // enters either path.
        writeFloatWav(input.getFile(), source, 44100.0);
        const auto reference = renderedByRenderer(input.getFile(), rendered.getFile());

        // The chain plays the demo clip itself rather than the written input. startSettled matches
        // the renderer's settled start.
        PlayerChain chain(44100.0, demoClip(), loop, oversampling, true);
        // The processor delays its output by this many frames. The played buffer is pulled that
        // much longer and compared from that offset, against a reference that starts without the
        // delay. A latency of zero would leave the offset untested.
        const int latency = chain.processor->getLatencySamples();
        ASSERT_GT(latency, 0);
        // Looped, 2.5 lengths are compared: for the 264600-frame clip that is 661500 frames, which
        // cross two seams and stay inside the 793800-frame reference.
        const int frames = loop ? length * 5 / 2 : length;
        const auto played = chain.pull(frames + latency);

        const auto difference = compare(played, latency, reference, frames);
        EXPECT_EQ(difference.unequal, 0) << "largest difference " << difference.largest;
        // Once through, pulling latency frames past the clip's end must leave the playback
        // stopped.
        if (!loop)
        {
            EXPECT_FALSE(chain.playback.isPlaying());
        }
    }
}

// At another device rate the chain plays what the renderer renders from the clip converted beforehand by the same
// converter in one go: streaming the conversion block by block, on the reading thread, changes not a bit.
TEST_F(PlayerChainTest, PlaysAtAnotherRateAsTheRendererRendersTheConvertedFile)
{
    constexpr double deviceRate = 48000.0;
    const auto clip = readAll(demoClip());
    const int length = clip.getNumSamples();

    // libsamplerate works on interleaved frames: left, right, left, right.
    std::vector<float> interleaved(2 * static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            interleaved[2 * static_cast<std::size_t>(i) + static_cast<std::size_t>(c)] = clip.getSample(c, i);
    // Room for the converted clip plus 64 spare frames. 264600 frames at 44.1 kHz become 288000 at
    // 48 kHz, so 288064 are provided.
    const int convertedLength = static_cast<int>(std::ceil(length * deviceRate / 44100.0)) + 64;
    std::vector<float> out(2 * static_cast<std::size_t>(convertedLength));
    SRC_DATA data{};
    data.data_in = interleaved.data();
    data.input_frames = length;
    data.data_out = out.data();
    data.output_frames = convertedLength;
    // The ratio is output rate over input rate, about 1.088 here.
    data.src_ratio = deviceRate / 44100.0;
    // Converts the whole clip in one call; src_simple returns 0 on success.
    ASSERT_EQ(src_simple(&data, SRC_SINC_BEST_QUALITY, 2), 0);
    // output_frames_gen is how many frames the converter actually produced, and only those are
    // kept.
    juce::AudioBuffer<float> converted(2, static_cast<int>(data.output_frames_gen));
    for (int i = 0; i < converted.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            converted.setSample(c, i, out[2 * static_cast<std::size_t>(i) + static_cast<std::size_t>(c)]);
    // Written at the device rate, the rate the chain below runs at.
    writeFloatWav(input.getFile(), converted, deviceRate);
    const auto reference = renderedByRenderer(input.getFile(), rendered.getFile());

    // The chain reads the 44.1 kHz clip itself, so it must convert on its reading thread while the
    // device pulls at 48 kHz.
    PlayerChain chain(deviceRate, demoClip(), false, oversampling, true);
    const int latency = chain.processor->getLatencySamples();
    // Pulls exactly the converted length plus the latency, so the comparison ends where the
    // reference ends.
    const auto played = chain.pull(converted.getNumSamples() + latency);

    const auto difference = compare(played, latency, reference, converted.getNumSamples());
    EXPECT_EQ(difference.unequal, 0) << "largest difference " << difference.largest;
}

// The converter against exact sines of amplitude 0.5: its error stays below 2.5e-7 (-132 dBFS), a few steps of the
// float samples it writes, across the band it passes, up and down.
TEST(PlayerResampler, ConvertsSinesWithinItsStatedError)
{
    struct Case
    {
        double from, to, frequency;
    };
    for (const auto& [from, to, frequency] : {Case{44100.0, 48000.0, 1000.0}, Case{44100.0, 48000.0, 15000.0},
                                              Case{48000.0, 44100.0, 997.0}, Case{96000.0, 44100.0, 12000.0}})
    {
        SCOPED_TRACE(juce::String(from) + " -> " + juce::String(to) + " at " + juce::String(frequency) + " Hz");
        // The exact sine, computed in double, at any rate and frame index. Both the input fed in
        // and the output expected come from it.
        const auto sine = [frequency](double rate, long long i)
        { return 0.5 * std::sin(2.0 * juce::MathConstants<double>::pi * frequency * static_cast<double>(i) / rate); };

        // Constructed with the output-to-input ratio, e.g. 48000 / 44100, about 1.088, for the
        // first case.
        standalone::Resampler resampler(to / from);
        // Counts the source frames handed out across all calls, so the sine continues without a
        // jump whenever the resampler asks for more.
        long long read = 0;
        // Never runs dry: it always returns the frames asked for, with the same sine in both
        // channels. from is init-captured because a lambda cannot capture a structured binding
        // before C++20.
        const standalone::Resampler::Read source = [&, from = from](float* left, float* right, int frames)
        {
            for (int i = 0; i < frames; ++i, ++read)
                left[i] = right[i] = static_cast<float>(sine(from, read));
            return frames;
        };
        // E.g. 48000 frames in the first case.
        const int frames = static_cast<int>(to); // one second
        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
        // The source never runs dry, so every frame asked for must be delivered.
        ASSERT_EQ(resampler.pull(left.data(), right.data(), frames, source), frames);

        double largest = 0.0;
        // Starts a quarter in, e.g. at frame 12000 of 48000. Output frame i is compared with the
        // sine at time i / to, so the output must also be in time with the input, not only of the
        // right shape. The right channel matches the left and is not checked.
        for (int i = frames / 4; i < frames; ++i) // past the converter's start-up
            largest = std::max(largest, std::abs(left[static_cast<std::size_t>(i)] - sine(to, i)));
        EXPECT_LT(largest, 2.5e-7);
    }
}

// Encodes the clip as FLAC with the system's libFLAC.
void writeFlac(const juce::File& file, const juce::AudioBuffer<float>& clip)
{
    // Writes 16-bit stereo at 44.1 kHz, the demo clip's own format, to the named file.
    auto* encoder = FLAC__stream_encoder_new();
    ASSERT_NE(encoder, nullptr);
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(clip.getNumSamples()));
    ASSERT_EQ(FLAC__stream_encoder_init_file(encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr),
              FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    std::vector<FLAC__int32> samples;
    for (int i = 0; i < clip.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            samples.push_back(static_cast<FLAC__int32>(std::lround(clip.getSample(c, i) * 32768.0f)));
    // Takes the number of frames, not of samples; the array holds both channels' samples for each
    // frame.
    EXPECT_TRUE(
        FLAC__stream_encoder_process_interleaved(encoder, samples.data(), static_cast<unsigned>(clip.getNumSamples())));
    // finish flushes the last frames and completes the file before the encoder is freed.
    EXPECT_TRUE(FLAC__stream_encoder_finish(encoder));
    FLAC__stream_encoder_delete(encoder);
}

TEST(PlayerFiles, FlacDecodesToTheSameSamplesAsTheWav)
{
    const auto clip = readAll(demoClip());
    const juce::TemporaryFile flac(".flac");
    writeFlac(flac.getFile(), clip);
    // A smaller file than the WAV shows that the encoder actually compressed.
    EXPECT_LT(flac.getFile().getSize(), demoClip().getSize());

    auto reader = zundrel::test::openOrFail(flac.getFile());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, clip.getNumSamples());
    EXPECT_EQ(reader->sampleRate, 44100.0);
    // In order, then from places that make the decoder seek (backwards, and within one frame).
    for (const int start : {0, 200000, 1234, 1300, 0})
    {
        SCOPED_TRACE(start);
        // The last read is cut to the frames left: from 200000, that is 64600 of the 264600.
        const int frames = std::min(70000, clip.getNumSamples() - start);
        juce::AudioBuffer<float> decoded(2, frames);
        ASSERT_TRUE(reader->read(decoded.getArrayOfWritePointers(), 2, start, frames));
        int unequal = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                unequal += decoded.getSample(c, i) != clip.getSample(c, start + i) ? 1 : 0;
        EXPECT_EQ(unequal, 0);
    }
}

// AIFF-C, which the framework reads but does not write, built by hand: 16-bit little-endian ("sowt") or 32-bit float
// ("fl32") samples of the audio.
std::string aifcOf(const juce::AudioBuffer<float>& audio, bool floatingPoint)
{
    using namespace zundrel::test::badfiles;
    const int channels = audio.getNumChannels();
    const int frames = audio.getNumSamples();
    // Samples are interleaved frame by frame, and by channel within a frame.
    std::string samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const float x = audio.getSample(c, i);
            std::uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            // Float samples keep their exact bits, written most significant byte first. Integer
            // samples are scaled by 32767, truncated toward zero and written low byte first in two
            // bytes, e.g. -1.0 becomes -32767, whose low two bytes are written as 0x01 0x80.
            samples += floatingPoint ? big(bits, 4)
                                     : little(static_cast<std::uint32_t>(static_cast<std::int16_t>(x * 32767.0f)), 2);
        }
    // 44100 Hz as an 80-bit extended number.
    const std::string rate{"\x40\x0e\xac\x44\0\0\0\0\0\0", 10};
    // The common chunk's body: channel count, frame count, bits per sample, rate, compression type
    // and two zero bytes, 24 bytes in all.
    const auto common = big(static_cast<std::uint32_t>(channels), 2) + big(static_cast<std::uint32_t>(frames), 4) +
                        big(floatingPoint ? 32 : 16, 2) + rate + (floatingPoint ? "fl32" : "sowt") +
                        std::string(2, '\0');
    // A chunk is its four-letter id, its body size in four big-endian bytes, and the body. No
    // padding is added, as every body here has an even size.
    const auto chunk = [](const char* id, const std::string& body)
    { return std::string(id, 4) + big(static_cast<std::uint32_t>(body.size()), 4) + body; };
    // The sound data body starts with eight zero bytes before the samples.
    const auto chunks = chunk("COMM", common) + chunk("SSND", std::string(8, '\0') + samples);
    // The form size counts the AIFC type plus all chunks, but not the FORM id or the size field
    // itself.
    return "FORM" + big(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "AIFC" + chunks;
}

// Every kind of WAV and AIFF the reader takes, as the framework's writers write them, and AIFF-C built by hand: the
// reader gives bit for bit what the framework's own readers give.
TEST(PlayerFiles, ReadsWavAndAiffAsTheFrameworksReaders)
{
    // createTempFile only names an unused path; it is made into a folder here.
    const auto folder = juce::File::createTempFile("player-formats");
    ASSERT_TRUE(folder.createDirectory());
    auto audio = readAll(demoClip());
    // Shortened to 3000 frames, keeping the existing samples, with one full-scale positive and one
    // full-scale negative sample so that conversions at the extremes are compared too.
    audio.setSize(2, 3000, true);
    audio.setSample(0, 10, 1.0f);
    audio.setSample(1, 11, -1.0f);

    std::vector<juce::File> files;
    // WAV and AIFF at 8, 16, 24 and 32 bits, mono and stereo, except 32-bit AIFF. That makes 14
    // files, plus the two AIFF-C files below.
    for (const char* extension : {".wav", ".aiff"})
        for (int bits : {8, 16, 24, 32})
            for (int channels : {1, 2})
            {
                if (juce::String(extension) == ".aiff" && bits == 32)
                    continue;
                const auto file = folder.getChildFile(juce::String(bits) + "-" + juce::String(channels) + extension);
                // A mono file takes the left channel only.
                juce::AudioBuffer<float> part(channels, audio.getNumSamples());
                for (int c = 0; c < channels; ++c)
                    part.copyFrom(c, 0, audio, c, 0, audio.getNumSamples());
                zundrel::test::writeAudio(file, part, 44100.0, bits);
                files.push_back(file);
            }
    for (bool floatingPoint : {false, true})
    {
        const auto file = folder.getChildFile(floatingPoint ? "fl32.aifc" : "sowt.aifc");
        const auto bytes = aifcOf(audio, floatingPoint);
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        files.push_back(file);
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName());
        // The framework's reader is the reference for each file; the reader under test opens the
        // same file separately.
        std::unique_ptr<juce::AudioFormatReader> framework(formats.createReaderFor(file.createInputStream()));
        const auto ours = zundrel::test::openOrFail(file);
        ASSERT_NE(framework, nullptr);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->numChannels, framework->numChannels);
        EXPECT_EQ(ours->lengthInSamples, framework->lengthInSamples);
        EXPECT_EQ(ours->sampleRate, framework->sampleRate);
        EXPECT_EQ(ours->bitsPerSample, framework->bitsPerSample);
        EXPECT_EQ(ours->usesFloatingPointData, framework->usesFloatingPointData);

        const auto frames = static_cast<int>(framework->lengthInSamples);
        // Both readers read into two channels even for mono files, so what the second channel gets
        // must match as well.
        juce::AudioBuffer<float> expected(2, frames), actual(2, frames);
        ASSERT_TRUE(framework->read(expected.getArrayOfWritePointers(), 2, 0, frames));
        ASSERT_TRUE(ours->read(actual.getArrayOfWritePointers(), 2, 0, frames));
        // Compared as bytes, so the samples must be the same bit for bit.
        const auto bytes = sizeof(float) * static_cast<size_t>(frames);
        EXPECT_EQ(std::memcmp(expected.getReadPointer(0), actual.getReadPointer(0), bytes), 0);
        EXPECT_EQ(std::memcmp(expected.getReadPointer(1), actual.getReadPointer(1), bytes), 0);
        // Guards against both readers agreeing on silence.
        EXPECT_GT(actual.getMagnitude(0, frames), 0.1f);
    }
    folder.deleteRecursively();
}

// The table of bad files that zundrel-render refuses in the same words (tests/render), a missing file and a folder:
// each is refused with its name and its reason.
TEST(PlayerFiles, RefusesWhatItCannotPlayAndSaysWhy)
{
    const auto folder = juce::File::createTempFile("player-files");
    ASSERT_TRUE(folder.createDirectory());
    struct Case
    {
        juce::File file;
        std::string says;
    };
    // The missing file's expected words carry its own name and the folder's do not, but the
    // startsWith check below still requires the folder's name at the front.
    std::vector<Case> cases{{folder.getChildFile("missing.wav"), "missing.wav: no such file"}, {folder, "is a folder"}};
    for (const auto& bad : zundrel::test::badAudioFiles(demoClip()))
    {
        const auto file = folder.getChildFile(bad.name);
        ASSERT_TRUE(file.replaceWithData(bad.bytes.data(), bad.bytes.size()));
        // The name is joined to the reason by one space, so the message must give the reason
        // straight after the file name.
        cases.push_back({file, std::string(bad.name) + " " + bad.says});
    }

    for (const auto& [file, says] : cases)
    {
        SCOPED_TRACE(file.getFileName());
        juce::String error;
        // Each file's own name is passed as the name to report, and no reader may come back.
        EXPECT_EQ(zundrel::audiofiles::openAudioFile(file, file.getFileName(), error), nullptr);
        EXPECT_TRUE(error.contains(says)) << error;
        // Every message starts with the name given to openAudioFile.
        EXPECT_TRUE(error.startsWith(file.getFileName())) << error;
    }
    folder.deleteRecursively();
}

// Silence played while the queue is dry is counted as missed only once the current file or seek has begun to arrive;
// the wait for its first chunk, a pause and the end of a file that does not loop are not misses.
TEST(PlayerPlayback, CountsTheSilencePlayedWhileTheReaderIsBehind)
{
    // The reading thread is not started yet, so nothing is queued until it is.
    juce::TimeSliceThread reader{"player test reader"};
    standalone::FilePlayback playback{reader};
    std::vector<float> left(4096), right(4096);
    // Renders up to 4096 frames, the size of the left and right vectors.
    const auto render = [&](int frames) { playback.render(left.data(), right.data(), frames); };

    playback.prepare(44100.0);
    playback.setFile(zundrel::test::openOrFail(demoClip()));
    playback.play();
    render(512);
    EXPECT_EQ(playback.takeFramesMissed(), 0) << "waiting for the first chunk";

    // The thread runs only until 4096 frames are queued and is then stopped, so the queue can be
    // drained to a known point.
    reader.startThread();
    ASSERT_TRUE(zundrel::test::waitForFrames(playback, 4096));
    reader.stopThread(5000);
    // Drains in 700-frame blocks until fewer than 700 remain. With exactly 4096 queued, five
    // blocks leave 596.
    while (playback.framesReady() >= 700)
        render(700);
    const int ready = playback.framesReady();
    // Renders 1000 frames with only ready frames queued; the rest is silence counted as missed,
    // e.g. 1000 - 596 = 404.
    render(1000);
    EXPECT_EQ(playback.takeFramesMissed(), 1000 - ready);
    // The missed part of the block is written as zeros after the frames that were ready.
    EXPECT_TRUE(std::all_of(left.begin() + ready, left.begin() + 1000, [](float x) { return x == 0.0f; }));
    EXPECT_EQ(playback.takeFramesMissed(), 0) << "taken once";

    playback.pause();
    render(512);
    EXPECT_EQ(playback.takeFramesMissed(), 0) << "paused";

    playback.play();
    // The thread is stopped, so the seek's first chunk cannot arrive, and this silence is not
    // counted.
    playback.seek(1000);
    render(512);
    EXPECT_EQ(playback.takeFramesMissed(), 0) << "waiting for the seek's first chunk";

    playback.setLooping(false);
    // Seeks to 700 frames before the end of the 264600-frame clip, with looping off.
    playback.seek(264600 - 700);
    reader.startThread();
    ASSERT_TRUE(zundrel::test::waitForFrames(playback, 700));
    // 1024 frames: the last 700 of the file, then its end. The playback stops, and the 324 frames
    // after the end are not misses.
    render(1024);
    EXPECT_FALSE(playback.isPlaying());
    EXPECT_EQ(playback.takeFramesMissed(), 0) << "the file's end";
    reader.stopThread(5000);
}

// A refused file leaves its reason in the strip, and the file that was playing goes on playing.
TEST(PlayerStrip, RefusedFileKeepsThePreviousOnePlaying)
{
    juce::PropertySet settings;
    // The session owns the processor and keeps its choices in settings, which starts empty.
    standalone::PlayerSession session(std::make_unique<QmSaturationPluginAudioProcessor>(), settings);
    standalone::PlayerStrip strip(session);
    session.getPlayback().prepare(44100.0);

    // openFile returns true once the file is opened, and its path is then stored under playerFile.
    ASSERT_TRUE(strip.openFile(demoClip()));
    session.getPlayback().play();
    EXPECT_EQ(settings.getValue("playerFile"), demoClip().getFullPathName());

    const juce::TemporaryFile notAudio(".wav");
    // A text file with an audio extension: its contents, not its name, decide the refusal.
    notAudio.getFile().replaceWithText("not audio");
    EXPECT_FALSE(strip.openFile(notAudio.getFile()));
    EXPECT_TRUE(strip.getMessage().contains("is not a WAV, AIFF or FLAC file")) << strip.getMessage();
    // The refused file changes nothing: the same file, still playing, the same 264600-frame length
    // and the same stored path.
    EXPECT_EQ(session.getFile(), demoClip());
    EXPECT_TRUE(session.getPlayback().isPlaying());
    EXPECT_EQ(session.getPlayback().getLengthFrames(), 264600);
    EXPECT_EQ(settings.getValue("playerFile"), demoClip().getFullPathName());
}

TEST(PlayerStrip, FormatsTimesAsMinutesSecondsAndTenths)
{
    struct Case
    {
        double seconds;
        const char* shown;
    };
    // Tenths are cut off rather than rounded (5.99 shows 0:05.9, 61.25 shows 1:01.2). Minutes go
    // past 59 instead of turning into hours, and a negative time shows as zero.
    for (const auto& [seconds, shown] : {Case{0.0, "0:00.0"}, Case{5.99, "0:05.9"}, Case{6.0, "0:06.0"},
                                         Case{61.25, "1:01.2"}, Case{3600.0, "60:00.0"}, Case{-1.0, "0:00.0"}})
        EXPECT_EQ(standalone::formatPlayerTime(seconds), juce::String(shown)) << seconds;
}
} // namespace
