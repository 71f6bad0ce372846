// The built zundrel-render, run as a child process: its renders against the library's own processor, its preset
// and parameter handling, its refusals, interruption and batch mode.

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/BadAudioFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <limits>
#include <map>
#include <tuple>

namespace
{
using namespace zundrel::rendertest;

// Every single-rate test writes its input at this rate; the equality test also checks that the
// tool's output keeps it.
constexpr double rate = 44100.0;

// What the library's processor makes of the input with "Drums glow", mFrequency 440 Hz and the given factor and
// block size, rendering offline: fed the input followed by silence, and read from its reported latency on, so that it
// has the input's length plus the tail.
juce::AudioBuffer<float> libraryRender(const juce::AudioBuffer<float>& input, int outputChannels, int factor,
                                       int blockSize, int tailFrames, int& latency)
{
    // The processor is built directly, with no child process, and given the same settings the tool
    // gets from its arguments, so the two renders can be compared sample for sample. Any preset
    // path whose file name is "Drums glow" is accepted, and the last match wins.
    QmSaturationPluginAudioProcessor processor;
    juce::File preset;
    for (const auto& path : processor.presetFilePaths)
        if (juce::File(path).getFileNameWithoutExtension() == "Drums glow")
            preset = juce::File(path);
    EXPECT_TRUE(preset.existsAsFile());
    processor.loadPreset(preset);
    // This mirrors the tool's "--set mFrequency=440": 440 Hz is converted to the parameter's
    // normalised value. It is set after the preset so that it overrides the preset's frequency.
    auto* frequency = processor.apvts.getParameter(zundrel::params::frequency);
    frequency->setValueNotifyingHost(frequency->convertTo0to1(440.0f));
    // Called once the preset and the frequency change are both in place, and before the layout and
    // prepareToPlay.
    processor.refreshMirrors();

    const int inputChannels = input.getNumChannels();
    juce::AudioProcessor::BusesLayout layout;
    // The input bus follows the file's channel count. The output bus is stereo only when the
    // caller asks for two output channels, as with "--stereo-out".
    layout.inputBuses.add(inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add(outputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    EXPECT_TRUE(processor.setBusesLayout(layout));
    // The factor is stored before prepareToPlay, and the latency is read only after it, so the
    // reported latency belongs to this factor.
    processor.oversamplingFactor.store(factor);
    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
    latency = processor.getLatencySamples();

    // Example: 40000 input frames with a 0.25 s tail give 40000 + 11025 = 51025 frames. The buffer
    // gets `latency` more frames of silence, so that after the shift at the end a full 51025
    // frames remain.
    const int frames = input.getNumSamples() + tailFrames;
    // The block holds as many channels as the wider bus, as processBlock works in place. For mono
    // in, stereo out, channel 1 starts silent and the processor fills it.
    const int channels = std::max(inputChannels, outputChannels);
    juce::AudioBuffer<float> all(channels, frames + latency);
    all.clear();
    for (int c = 0; c < inputChannels; ++c)
        all.copyFrom(c, 0, input, c, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    for (int start = 0; start < all.getNumSamples(); start += blockSize)
    {
        // The last block is shorter whenever the padded length is not a multiple of blockSize.
        const int n = std::min(blockSize, all.getNumSamples() - start);
        juce::AudioBuffer<float> block(channels, n);
        // Cleared each time, so any channel beyond the input's starts at zero and not with the
        // previous block's output.
        block.clear();
        for (int c = 0; c < inputChannels; ++c)
            block.copyFrom(c, 0, all, c, start, n);
        processor.processBlock(block, midi);
        // Output is written back over the same span of `all`. Later blocks only read later frames,
        // so the input still to be processed is never overwritten.
        for (int c = 0; c < channels; ++c)
            all.copyFrom(c, start, block, c, 0, n);
    }

    juce::AudioBuffer<float> shifted(outputChannels, frames);
    // Starting at `latency` drops the processor's delay, so frame 0 of the result lines up with
    // frame 0 of the input.
    for (int c = 0; c < outputChannels; ++c)
        shifted.copyFrom(c, 0, all, c, latency, frames);
    return shifted;
}

// One comparison setup: the oversampling factor, a mono or stereo input, whether "--stereo-out" is
// passed, and the tail length in seconds.
struct EqualityCase
{
    int factor;
    int inputChannels;
    bool stereoOut;
    double tailSeconds;
};

// gtest uses this to name each case in its messages, e.g. "x16 mono to stereo, tail 0.25 s".
void PrintTo(const EqualityCase& c, std::ostream* out)
{
    *out << "x" << c.factor << (c.inputChannels == 1 ? " mono" : " stereo") << (c.stereoOut ? " to stereo" : "")
         << ", tail " << c.tailSeconds << " s";
}

class RenderEqualsLibrary : public ::testing::TestWithParam<EqualityCase>
{
};

TEST_P(RenderEqualsLibrary, SampleForSampleAfterTheLatencyShift)
{
    const auto param = GetParam();
    ScratchFolder scratch;
    constexpr int blockSize = 300; // not a divisor of the length, so the last block is short
    // 40000 frames are 133 blocks of 300 plus 100, which gives the short final block the comment
    // above mentions.
    const auto input = testSignal(param.inputChannels, 40000, rate);
    writeAudio(scratch / "in.wav", input, rate, 32);

    // These match libraryRender's settings one for one. "--float" keeps the output unquantised, so
    // the 1e-6 tolerance below can hold.
    std::vector<std::string> arguments{"in.wav",
                                       "out.wav",
                                       "--preset",
                                       "Drums glow",
                                       "--set",
                                       "mFrequency=440",
                                       "--oversampling",
                                       std::to_string(param.factor),
                                       "--block",
                                       std::to_string(blockSize),
                                       "--float",
                                       "--tail",
                                       std::to_string(param.tailSeconds)};
    if (param.stereoOut)
        arguments.push_back("--stereo-out");
    const auto run = runTool(arguments, scratch.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // stderr is redirected to a file by runTool, so an empty string here means the tool wrote
    // nothing to it.
    EXPECT_EQ(run.err, "") << "no progress bar or warnings when stderr is not a terminal";

    const int outputChannels = param.stereoOut ? 2 : param.inputChannels;
    // Example: 0.25 s at 44100 Hz rounds to 11025 frames; 0.0 s gives none.
    const int tailFrames = static_cast<int>(std::lround(param.tailSeconds * rate));
    int latency = 0;
    const auto expected = libraryRender(input, outputChannels, param.factor, blockSize, tailFrames, latency);
    EXPECT_GT(latency, 0) << "oversampling delays the output, so the shift is exercised";

    const auto rendered = readAudio(scratch / "out.wav");
    ASSERT_TRUE(rendered.valid);
    EXPECT_TRUE(rendered.floatingPoint);
    EXPECT_EQ(rendered.sampleRate, rate);
    ASSERT_EQ(rendered.buffer.getNumChannels(), outputChannels);
    // The file must have the input's length plus the tail and no latency frames, so the tool must
    // trim its delay the same way.
    ASSERT_EQ(rendered.buffer.getNumSamples(), input.getNumSamples() + tailFrames);

    float worst = 0.0f;
    for (int c = 0; c < outputChannels; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(rendered.buffer.getSample(c, i) - expected.getSample(c, i)));
    // 1e-6 allows only floating-point noise.
    EXPECT_LE(worst, 1.0e-6f);
    // Without this, two silent renders would pass the comparison.
    EXPECT_GT(expected.getMagnitude(0, 0, expected.getNumSamples()), 0.1f) << "the comparison is not of silence";
}

// These cover the lowest and highest factors for stereo, and a mono file widened to stereo with a
// tail.
INSTANTIATE_TEST_SUITE_P(Factors, RenderEqualsLibrary,
                         ::testing::Values(EqualityCase{2, 2, false, 0.0}, EqualityCase{16, 2, false, 0.0},
                                           EqualityCase{16, 1, true, 0.25}));

// Independent of the latency the processor reports: with the effect off the output is the input through the
// oversampler's filters, whose impulse response must peak where the input's impulse is.
TEST(RenderAlignment, AnImpulseStaysWhereItWas)
{
    ScratchFolder scratch;
    juce::AudioBuffer<float> impulse(1, 20000);
    impulse.clear();
    // Frame 15000 of 20000 leaves room on both sides for the filter's response, and the peak
    // search below can land anywhere in the file.
    constexpr int position = 15000; // after the bypass crossfade of the first block has ended
    impulse.setSample(0, position, 0.5f);
    writeAudio(scratch / "impulse.wav", impulse, rate, 32);

    for (const auto* factor : {"2", "16"})
    {
        // The factor is passed as given. No preset is loaded, and only the bypass parameter is
        // changed.
        const auto run = runTool(
            {"impulse.wav", "out.wav", "--oversampling", factor, "--float", "--set", "bypassButtonParameterID=off"},
            scratch.folder);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto rendered = readAudio(scratch / "out.wav");
        ASSERT_EQ(rendered.buffer.getNumSamples(), impulse.getNumSamples());
        int peak = 0;
        for (int i = 0; i < rendered.buffer.getNumSamples(); ++i)
            if (std::abs(rendered.buffer.getSample(0, i)) > std::abs(rendered.buffer.getSample(0, peak)))
                peak = i;
        // One frame either way is allowed. A larger offset means the tool's latency trim is off.
        EXPECT_LE(std::abs(peak - position), 1) << "factor " << factor;
    }
}

std::map<std::string, std::string> listedValues(const std::string& listing)
{
    std::map<std::string, std::string> values;
    juce::StringArray lines;
    lines.addLines(listing);
    for (const auto& line : lines)
    {
        // Each listing line is cut at its first double space, and whatever precedes it is split at
        // the first '='. For example, a line starting "mMix=0.80315" followed by two spaces gives
        // mMix → "0.80315". Lines without '=' before the double space are ignored, and a later
        // duplicate name replaces an earlier one.
        const auto assignment = line.upToFirstOccurrenceOf("  ", false, false);
        if (assignment.containsChar('='))
            values[assignment.upToFirstOccurrenceOf("=", false, false).toStdString()] =
                assignment.fromFirstOccurrenceOf("=", false, false).toStdString();
    }
    return values;
}

// The factory table's "Drums glow" row, as normalised values.
const std::map<std::string, float>& drumsGlow()
{
    // The values are normalised (0 to 1). They are built once, on first use.
    static const std::map<std::string, float> values{
        {"mBandwidth", 1.0f},
        {"mFrequency", 0.2128369808197021f},
        {"mHPResonance", 0.5511810779571533f},
        {"mInputGain", 0.8582677245140076f},
        {"mMix", 0.8031495809555054f},
        {"mOutputGain", 0.6324999928474426f},
        {"mClippingFlag", 1.0f},
        {"mPrePostFilter", 0.0f},
        {"toggleSwitchLeftParameterID", 1.0f},
        {"toggleSwitchRightParameterID", 0.0f},
        {"saturationColorChoiceID", 0.3333333432674408f},
        {"bypassButtonParameterID", 1.0f},
    };
    return values;
}

void expectDrumsGlow(const std::map<std::string, std::string>& listed, const std::string& except = {})
{
    // Equal sizes and the at() calls below make sure each table parameter is listed exactly once.
    // A name missing from the listing or from drumsGlow throws.
    ASSERT_EQ(listed.size(), zundrel::params::table.size());
    for (const auto& info : zundrel::params::table)
    {
        if (info.id == except)
            continue;
        const float normalised = drumsGlow().at(info.id);
        const auto& text = listed.at(info.id);
        switch (info.kind)
        {
        case zundrel::params::Kind::Bool:
            // A stored value above 0.5 must be listed as "on".
            EXPECT_EQ(text, normalised > 0.5f ? "on" : "off") << info.id;
            break;
        case zundrel::params::Kind::Choice:
            // The normalised choice is scaled by 6 and rounded to an index into styleNames. For
            // example, 0.3333333 × 6 rounds to index 2.
            EXPECT_EQ(text, zundrel::params::styleNames[static_cast<std::size_t>(std::lround(normalised * 6.0f))])
                << info.id;
            break;
        case zundrel::params::Kind::Float:
        {
            // The real value is rebuilt with the table's own range, skew and interval, then
            // snapped as a legal value would be. The tolerance is relative for values above 1 in
            // size, e.g. about 4.4e-4 at 440, and absolute 1e-6 below that.
            const juce::NormalisableRange<float> range{info.min, info.max, info.interval, info.skew};
            const float real = range.snapToLegalValue(range.convertFrom0to1(normalised));
            EXPECT_NEAR(std::stod(text), real, 1.0e-6 * std::max(1.0f, std::abs(real))) << info.id;
            break;
        }
        }
    }
}

TEST(RenderPresets, DrumsGlowSetsEveryParameterToTheFactoryValues)
{
    ScratchFolder scratch;
    // Only the preset name is given, with no input or output file, so the tool lists parameter
    // values and renders nothing.
    const auto byName = runTool({"--list-parameters", "--preset", "Drums glow"}, scratch.folder);
    ASSERT_EQ(byName.exitCode, 0) << byName.err;
    expectDrumsGlow(listedValues(byName.out));

    // The same document given as a file outside the library.
    const auto document = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                              .getChildFile("Quellmoor/Zundrel/Presets/Drums glow.xml");
    ASSERT_TRUE(document.copyFileTo(scratch / "mine.xml"));
    const auto byFile = runTool({"--list-parameters", "--preset", "mine.xml"}, scratch.folder);
    ASSERT_EQ(byFile.exitCode, 0) << byFile.err;
    expectDrumsGlow(listedValues(byFile.out));
}

TEST(RenderPresets, SetIsAppliedAfterThePresetInRealUnits)
{
    ScratchFolder scratch;
    // The three "--set" values are given in real units: Hz, a signed gain and a style name in
    // lower case. They are listed back in canonical form, e.g. "sizzle" as "Sizzle".
    const auto run = runTool({"--list-parameters", "--preset", "Drums glow", "--set", "mFrequency=440", "--set",
                              "mOutputGain=-2.5", "--set", "saturationColorChoiceID=sizzle"},
                             scratch.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto listed = listedValues(run.out);
    EXPECT_EQ(listed.at("mFrequency"), "440");
    EXPECT_EQ(listed.at("mOutputGain"), "-2.5");
    EXPECT_EQ(listed.at("saturationColorChoiceID"), "Sizzle");
    // mMix ranges from 0 to 1, so its real value equals the preset's normalised 0.8031495… and is
    // listed as 0.80315.
    EXPECT_EQ(listed.at("mMix"), "0.80315") << "the preset's other values stay";
}

// In the shown cases, exit code 1 marks a file-system or input-file problem and 2 a refused
// argument. `message` only has to appear somewhere in stderr.
struct ErrorCase
{
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
};

TEST(RenderErrors, EachIsRefusedWithItsCodeAndLeavesNoOutput)
{
    ScratchFolder scratch;
    writeAudio(scratch / "in.wav", testSignal(2, 4000, rate), rate, 24);
    (scratch / "notes.wav").replaceWithText("these are notes, not audio");
    (scratch / "plain.txt").replaceWithText("a file where a folder is expected");
    // link.wav points at in.wav, so the tool must see through the link to refuse writing over the
    // input.
    ASSERT_TRUE((scratch / "in.wav").createSymbolicLink(scratch / "link.wav", true));
    (scratch / "sub").createDirectory();
    // Compared at the end, to show that no refused case touched the input's bytes.
    const auto inputBytes = (scratch / "in.wav").loadFileAsString();

    const std::vector<ErrorCase> cases{
        {"missing input", {"absent.wav", "out.wav"}, 1, "no such file"},
        {"non-audio input", {"notes.wav", "out.wav"}, 1, "is not a WAV, AIFF or FLAC file"},
        {"output folder missing", {"in.wav", "missing/out.wav"}, 1, "does not exist"},
        {"output folder is a file", {"in.wav", "plain.txt/out.wav"}, 1, "is not a folder"},
        {"output is the input", {"in.wav", "in.wav"}, 2, "never overwritten"},
        {"output is the input by another path", {"in.wav", "sub/../in.wav"}, 2, "never overwritten"},
        {"output is a link to the input", {"in.wav", "link.wav"}, 2, "never overwritten"},
        {"unknown parameter", {"in.wav", "out.wav", "--set", "mFreq=440"}, 2, "mFrequency, mHPResonance"},
        {"value out of range", {"in.wav", "out.wav", "--set", "mFrequency=30000"}, 2, "20 to 20000 Hz"},
        {"value not a number", {"in.wav", "out.wav", "--set", "mMix=lots"}, 2, "0 to 1"},
        {"unknown style", {"in.wav", "out.wav", "--set", "saturationColorChoiceID=Loud"}, 2, "Warm Wave"},
        {"unknown preset", {"in.wav", "out.wav", "--preset", "Drums glo"}, 2, "Drums glow, Drums summer"},
        {"not a preset file", {"in.wav", "out.wav", "--preset", "notes.wav"}, 2, "not a preset file"},
        {"bad oversampling", {"in.wav", "out.wav", "--oversampling", "3"}, 2, "1, 2, 4, 8 or 16"},
        {"no output named", {"in.wav"}, 2, "needs an input file and an output file"},
        {"output not WAV", {"in.wav", "out.aiff"}, 2, ".wav"},
    };

    // The snapshot is taken after all fixtures exist. namesIn lists hidden files too, so a
    // leftover temporary file fails the check.
    const auto before = namesIn(scratch.folder);
    for (const auto& errorCase : cases)
    {
        SCOPED_TRACE(errorCase.name);
        const auto run = runTool(errorCase.arguments, scratch.folder);
        EXPECT_EQ(run.exitCode, errorCase.exitCode);
        EXPECT_NE(run.err.find(errorCase.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(namesIn(scratch.folder), before);
        // "sub/../in.wav" passes through this folder, and nothing may be created in it.
        EXPECT_EQ(namesIn(scratch / "sub"), std::set<std::string>{});
    }
    EXPECT_EQ((scratch / "in.wav").loadFileAsString(), inputBytes);
}

juce::File demoClip()
{
    // The bad files are built from this clip in the source tree.
    return juce::File(ZUNDREL_SOURCE_DIR).getChildFile("resources/demo/demo.wav");
}

// Files that announce more audio than they hold, or whose sizes do not fit together, are refused before anything is
// written, with the reasons the Standalone app's player gives for the same files (tests/standalone). None of them
// makes the tool write, or even allocate, what its header claims: the 2 GiB one ends at once.
TEST(RenderErrors, RefusesBadFilesBeforeWritingAnything)
{
    ScratchFolder scratch;
    for (const auto& bad : zundrel::test::badAudioFiles(demoClip()))
    {
        SCOPED_TRACE(bad.name);
        const auto input = scratch / bad.name;
        // Each bad file is written just before its own run, so `before` already includes it.
        ASSERT_TRUE(input.replaceWithData(bad.bytes.data(), bad.bytes.size()));
        const auto before = namesIn(scratch.folder);
        const auto run = runTool({bad.name, "out.wav"}, scratch.folder);
        EXPECT_EQ(run.exitCode, 1);
        const auto says = "zundrel-render: " + input.getFullPathName().toStdString() + " " + bad.says;
        // rfind at position 0 checks that stderr begins with the tool's prefix, the full input
        // path and the reason, rather than merely containing them.
        EXPECT_EQ(run.err.rfind(says, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(namesIn(scratch.folder), before);
    }
}

TEST(RenderErrors, ReadOnlyOutputFolder)
{
    // Root ignores the read-only bit, so the write would succeed and the test would fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root; the missing-folder cases cover an unwritable output";
    ScratchFolder scratch;
    writeAudio(scratch / "in.wav", testSignal(1, 4000, rate), rate, 16);
    const auto locked = scratch / "locked";
    locked.createDirectory();
    ASSERT_TRUE(locked.setReadOnly(true));
    const auto run = runTool({"in.wav", "locked/out.wav"}, scratch.folder);
    // Restored before any check, so that ScratchFolder's destructor can delete the folder even if
    // an expectation fails.
    locked.setReadOnly(false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(namesIn(locked), std::set<std::string>{});
}

TEST(RenderInterruption, StopsAndLeavesNeitherOutputNorTemporaryFile)
{
    ScratchFolder scratch;
    // Sixty seconds of stereo rendered at factor 16 in 32-frame blocks makes the render take long
    // enough to be caught mid-write.
    writeAudio(scratch / "long.wav", testSignal(2, static_cast<int>(rate * 60), rate), rate, 16);
    (scratch / "out.wav").replaceWithText("an older render that must survive");
    const auto before = namesIn(scratch.folder);

    // If the child exits before any new file appears, the callback never signals and the ASSERT
    // below fails.
    bool signalled = false;
    const auto run = runTool({"long.wav", "out.wav", "--oversampling", "16", "--block", "32"}, scratch.folder,
                             [&](pid_t pid)
                             {
                                 // Interrupt once the render is writing its temporary file.
                                 if (namesIn(scratch.folder).size() == before.size())
                                     return true;
                                 // runTool polls every 5 ms. Returning false here stops the
                                 // polling, and runTool then waits for the child to exit.
                                 kill(pid, SIGINT);
                                 signalled = true;
                                 return false;
                             });
    ASSERT_TRUE(signalled);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    // Same names as before: the temporary file is gone, and no new output was created.
    EXPECT_EQ(namesIn(scratch.folder), before);
    EXPECT_EQ((scratch / "out.wav").loadFileAsString(), "an older render that must survive");
}

TEST(RenderBatch, RendersEveryAudioFileAndSkipsTheUnreadableOne)
{
    ScratchFolder scratch;
    const auto in = scratch / "in";
    in.createDirectory();
    writeAudio(in.getChildFile("a.wav"), testSignal(2, 30000, 44100.0), 44100.0, 32);
    writeAudio(in.getChildFile("b.aiff"), testSignal(1, 20000, 48000.0), 48000.0, 16);
    writeAudio(in.getChildFile("c.wav"), testSignal(1, 25000, 96000.0), 96000.0, 24);
    in.getChildFile("broken.wav").replaceWithText("RIFF but nothing else");
    in.getChildFile("notes.txt").replaceWithText("not audio, not counted");
    // notes.txt and .hidden.wav are not counted, so only a, b, c and broken make up the "4" below.
    writeAudio(in.getChildFile(".hidden.wav"), testSignal(1, 100, 44100.0), 44100.0, 16);

    const auto run = runTool({"--batch", "in", "out", "--preset", "Drums glow", "--oversampling", "2"}, scratch.folder);
    // The batch exits with 1 when any file fails, even if others succeed.
    EXPECT_EQ(run.exitCode, 1) << "one file failed";
    EXPECT_NE(run.err.find("broken.wav"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Rendered 3 of 4 files, 1 failed"), std::string::npos) << run.out;

    // Each output takes its input's base name with ".wav", so b.aiff becomes b.wav.
    EXPECT_EQ(namesIn(scratch / "out"), (std::set<std::string>{"a.wav", "b.wav", "c.wav"}));
    const std::vector<std::tuple<const char*, int, int, double>> expected{
        {"a.wav", 2, 30000, 44100.0}, {"b.wav", 1, 20000, 48000.0}, {"c.wav", 1, 25000, 96000.0}};
    for (const auto& [name, channels, frames, sampleRate] : expected)
    {
        SCOPED_TRACE(name);
        const auto rendered = readAudio((scratch / "out").getChildFile(name));
        ASSERT_TRUE(rendered.valid);
        EXPECT_EQ(rendered.buffer.getNumChannels(), channels);
        EXPECT_EQ(rendered.buffer.getNumSamples(), frames);
        EXPECT_EQ(rendered.sampleRate, sampleRate);
        // With no "--float", every batch output is 24-bit integer, whatever its input's 16, 24 or
        // 32 bits.
        EXPECT_EQ(rendered.bitsPerSample, 24);
        EXPECT_FALSE(rendered.floatingPoint);
        EXPECT_GT(rendered.buffer.getMagnitude(0, 0, frames), 0.1f);
    }
}

// In batch mode each bad file is skipped with its reason, as an unreadable file is, and the others are rendered: here
// one FLAC file, which the tool reads as the Standalone app's player does.
TEST(RenderBatch, SkipsEachBadFileWithItsReason)
{
    ScratchFolder scratch;
    const auto in = scratch / "in";
    in.createDirectory();
    const auto bad = zundrel::test::badAudioFiles(demoClip());
    for (const auto& file : bad)
        ASSERT_TRUE(in.getChildFile(file.name).replaceWithData(file.bytes.data(), file.bytes.size()));
    // The one good file: the clip's first second, encoded as FLAC.
    const auto flac = zundrel::test::badfiles::flacOf(zundrel::test::badfiles::firstSecondOf(demoClip()));
    in.getChildFile("good.flac").replaceWithData(flac.data(), flac.size());

    const auto run = runTool({"--batch", "in", "out"}, scratch.folder);
    EXPECT_EQ(run.exitCode, 1);
    // Every bad file counts as a failure. For example, five bad files would give "Rendered 1 of 6
    // files, 5 failed".
    const auto total = std::to_string(bad.size() + 1);
    EXPECT_NE(run.out.find("Rendered 1 of " + total + " files, " + std::to_string(bad.size()) + " failed"),
              std::string::npos)
        << run.out;
    for (const auto& file : bad)
    {
        SCOPED_TRACE(file.name);
        // Each skip line names the file, then gives the same full-path reason the single-file run
        // prints.
        const auto line = "zundrel-render: skipped " + std::string(file.name) + ": " +
                          in.getChildFile(file.name).getFullPathName().toStdString() + " " + file.says;
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    }

    EXPECT_EQ(namesIn(scratch / "out"), std::set<std::string>{"good.wav"});
    const auto rendered = readAudio((scratch / "out").getChildFile("good.wav"));
    ASSERT_TRUE(rendered.valid);
    EXPECT_EQ(rendered.buffer.getNumChannels(), 2);
    // 44100 frames is the clip's first second, unchanged in length by the render.
    EXPECT_EQ(rendered.buffer.getNumSamples(), 44100);
    EXPECT_GT(rendered.buffer.getMagnitude(0, 0, 44100), 0.1f);
}

// NaN, infinities and absurd magnitudes in a float file: the tool says how many and where the first is, renders, and
// the render is finite and exactly that of the same file with silence in their places.
TEST(RenderUnusableInput, IsReportedAndRenderedAsSilence)
{
    ScratchFolder scratch;
    constexpr float inf = std::numeric_limits<float>::infinity();
    // None of these can be rendered; ±1e38 is far above the 1048576 (2^20, about +120 dBFS) limit
    // the tool reports.
    const float unusable[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e38f, -1e38f};
    auto input = testSignal(2, 20000, rate);
    auto silenced = input;
    for (int k = 0; k < 5; ++k)
    {
        // This places five bad samples in channel index 1, at frames 1000, 1007, 1014, 1021 and
        // 1028. The infinity in channel 0 at frame 12000 makes six in all.
        input.setSample(1, 1000 + 7 * k, unusable[k]);
        silenced.setSample(1, 1000 + 7 * k, 0.0f);
    }
    input.setSample(0, 12000, inf);
    silenced.setSample(0, 12000, 0.0f);
    writeAudio(scratch / "bad.wav", input, rate, 32);
    writeAudio(scratch / "silenced.wav", silenced, rate, 32);

    const auto run = runTool({"bad.wav", "bad-out.wav", "--float", "--oversampling", "4"}, scratch.folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The earliest bad sample, the NaN at frame 1000, is reported at 1000 / 44100 = 0.022676 s,
    // and channel index 1 is printed 1-based as "channel 2".
    EXPECT_EQ(run.err,
              "zundrel-render: bad.wav: 6 input samples were NaN, infinite or of magnitude 1048576 (+120 dBFS) "
              "or more and were rendered as silence; the first, NaN, at 0.022676 s (frame 1000) of channel "
              "2\n");
    // The silenced reference goes through the tool with the same options, so both renders take the
    // same path.
    ASSERT_EQ(runTool({"silenced.wav", "silenced-out.wav", "--float", "--oversampling", "4"}, scratch.folder).exitCode,
              0);

    const auto rendered = readAudio(scratch / "bad-out.wav");
    const auto expected = readAudio(scratch / "silenced-out.wav");
    ASSERT_TRUE(rendered.valid && expected.valid);
    ASSERT_EQ(rendered.buffer.getNumSamples(), 20000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 20000; ++i)
        {
            ASSERT_TRUE(std::isfinite(rendered.buffer.getSample(c, i))) << c << " " << i;
            // Exact equality, not a tolerance: replacing the bad samples with zeros must give
            // bit-identical output.
            ASSERT_EQ(rendered.buffer.getSample(c, i), expected.buffer.getSample(c, i)) << c << " " << i;
        }
}
} // namespace
