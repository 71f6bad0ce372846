// The renderer's own logic without a processor: its command line, its parameter values and its progress line.

#include "tools/render/Options.h"
#include "tools/render/ParameterValues.h"
#include "tools/render/Progress.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

namespace
{
using namespace zundrel::render;

// One command line, whether parseArguments should accept it, and the command it should pick; the
// command is compared only for lines that are accepted.
struct ArgumentCase
{
    std::vector<std::string> arguments;
    bool ok;
    Command command;
};

// Options may come before, between or after the two paths, in both "--block=256" and "--block 256"
// forms, and "--" ends option parsing. Help and version are chosen even beside other arguments.
// Refusals cover a missing or extra path, an unknown option, a missing value, a zero or
// non-numeric block, a negative or NaN tail, an oversampling of 3, a malformed --set, a repeated
// --preset or --analyze, a value on a flag, and commands that cannot be combined.
TEST(RenderArguments, ParseOrRefuse)
{
    const std::vector<ArgumentCase> cases{
        {{"in.wav", "out.wav"}, true, Command::Render},
        {{"--block=256", "in.wav", "--float", "out.wav", "--tail", "1.5"}, true, Command::Render},
        {{"--batch", "in", "out", "--oversampling", "16"}, true, Command::Batch},
        {{"--list-parameters", "--preset", "Drums glow", "--set", "mMix=0.5"}, true, Command::ListParameters},
        {{"--help", "in.wav"}, true, Command::Help},
        {{"in.wav", "out.wav", "--version"}, true, Command::Version},
        {{"--", "-odd name.wav", "out.wav"}, true, Command::Render},
        {{"in.wav"}, false, Command::Render},
        {{"in.wav", "out.wav", "extra.wav"}, false, Command::Render},
        {{"in.wav", "out.wav", "--frobnicate"}, false, Command::Render},
        {{"in.wav", "out.wav", "--block"}, false, Command::Render},
        {{"in.wav", "out.wav", "--block", "0"}, false, Command::Render},
        {{"in.wav", "out.wav", "--block", "12ab"}, false, Command::Render},
        {{"in.wav", "out.wav", "--tail", "-1"}, false, Command::Render},
        {{"in.wav", "out.wav", "--tail", "nan"}, false, Command::Render},
        {{"in.wav", "out.wav", "--oversampling", "3"}, false, Command::Render},
        {{"in.wav", "out.wav", "--set", "mMix"}, false, Command::Render},
        {{"in.wav", "out.wav", "--set", "=0.5"}, false, Command::Render},
        {{"in.wav", "out.wav", "--preset", "A", "--preset", "B"}, false, Command::Render},
        {{"in.wav", "out.wav", "--float=yes"}, false, Command::Render},
        {{"--list-presets", "extra"}, false, Command::Render},
        {{"--batch", "--list-presets"}, false, Command::Render},
        {{"--analyze=sheet.png", "--rate", "96000", "--analyze-frequency=1000"}, true, Command::Analyze},
        {{"--analyze", "sheet.png", "--preset", "Drums glow", "--oversampling", "4"}, true, Command::Analyze},
        {{"--analyze", "a.png", "--analyze", "b.png"}, false, Command::Render},
        {{"--analyze", "sheet.png", "--tail", "1"}, false, Command::Render},
        {{"--analyze", "sheet.png", "--rate", "48k"}, false, Command::Render},
        {{"--analyze", "sheet.png", "--analyze-frequency", "10"}, false, Command::Render},
        {{"--analyze", "sheet.png", "--rate", "44100", "--analyze-frequency", "22050"}, false, Command::Render},
        {{"--analyze", "sheet.png", "--batch"}, false, Command::Render},
        {{"--list-parameters", "--analyze-frequency", "1000"}, false, Command::Render},
    };
    // Each case is traced by its joined arguments, so a failure names the command line that caused
    // it.
    for (const auto& argumentCase : cases)
    {
        std::string joined;
        for (const auto& argument : argumentCase.arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        const auto parsed = parseArguments(argumentCase.arguments);
        // On a mismatch, the parser's own error text is printed beside the failure.
        EXPECT_EQ(parsed.ok(), argumentCase.ok) << parsed.error;
        if (parsed.ok())
        {
            EXPECT_EQ(parsed.options.command, argumentCase.command);
        }
    }

    // "-3" after --set is part of the assignment "mOutputGain=-3". It is not read as an option,
    // even though it starts with a dash.
    const auto full = parseArguments(
        {"--block=256", "in.wav", "--float", "out.wav", "--tail", "1.5", "--set", "mOutputGain=-3", "--stereo-out"});
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full.options.input, "in.wav");
    EXPECT_EQ(full.options.output, "out.wav");
    EXPECT_EQ(full.options.blockSize, 256);
    EXPECT_DOUBLE_EQ(full.options.tailSeconds, 1.5);
    EXPECT_TRUE(full.options.floatOutput);
    EXPECT_TRUE(full.options.stereoOut);
    // With no --oversampling on the line, the optional stays empty; it does not take a default
    // factor.
    EXPECT_FALSE(full.options.oversampling.has_value());
    ASSERT_EQ(full.options.assignments.size(), 1u);
    EXPECT_EQ(full.options.assignments[0].id, "mOutputGain");
    EXPECT_EQ(full.options.assignments[0].value, "-3");

    // In analysis mode the path given to --analyze becomes the output. Without --rate, the rate is
    // 48000. The frequency may be fractional.
    const auto analysis = parseArguments({"--analyze", "sheet.png", "--analyze-frequency", "440.5"});
    ASSERT_TRUE(analysis.ok());
    EXPECT_EQ(analysis.options.output, "sheet.png");
    EXPECT_DOUBLE_EQ(analysis.options.analysisRate, 48000.0);
    EXPECT_EQ(analysis.options.analysisFrequency, 440.5);
}

// A parameter id and its text, whether parseAssignment accepts it, and the plain (not normalised)
// value expected when it does.
struct ValueCase
{
    const char* id;
    const char* text;
    bool ok;
    float value;
};

// Ranges are inclusive at their ends: 20 Hz is accepted, while 19.99 and 20001 are refused. Mix
// takes scientific notation but refuses inf and a decimal comma. Switches take words such as Off
// and true. A choice is taken by its name ("blaze harmonic" gives 4) or by its index up to 6. Ids
// must match case exactly.
TEST(RenderParameterValues, RealUnitsSwitchesAndStyles)
{
    const std::vector<ValueCase> cases{
        {"mFrequency", "440", true, 440.0f},
        {"mFrequency", "20", true, 20.0f},
        {"mFrequency", "19.99", false, 0.0f},
        {"mFrequency", "20001", false, 0.0f},
        {"mBandwidth", "19000", true, 19000.0f},
        {"mBandwidth", "20000", false, 0.0f},
        {"mOutputGain", "-6", true, -6.0f},
        {"mOutputGain", "6.01", false, 0.0f},
        {"mMix", "1e-1", true, 0.1f},
        {"mMix", "inf", false, 0.0f},
        {"mMix", "0,5", false, 0.0f},
        {"bypassButtonParameterID", "Off", true, 0.0f},
        {"mClippingFlag", "true", true, 1.0f},
        {"mClippingFlag", "maybe", false, 0.0f},
        {"saturationColorChoiceID", "blaze harmonic", true, 4.0f},
        {"saturationColorChoiceID", "6", true, 6.0f},
        {"saturationColorChoiceID", "7", false, 0.0f},
        {"mfrequency", "440", false, 0.0f},
    };
    for (const auto& valueCase : cases)
    {
        SCOPED_TRACE(std::string(valueCase.id) + "=" + valueCase.text);
        const auto result = parseAssignment({valueCase.id, valueCase.text});
        // Exactly one of value and error is set; the ASSERT stops the case before the value is
        // read when that fails.
        ASSERT_EQ(result.value.has_value(), valueCase.ok) << result.error;
        EXPECT_EQ(result.error.empty(), valueCase.ok);
        if (result.value)
        {
            EXPECT_FLOAT_EQ(result.value->value, valueCase.value);
        }
    }
}

TEST(RenderParameterValues, ShownWithTheFewestDecimalsThatKeepTheValue)
{
    // Table entries 5 and 3 are checked against their ids first, so a reordered table fails here
    // instead of formatting the wrong parameter.
    const auto& outputGain = zundrel::params::table[5];
    const auto& mix = zundrel::params::table[3];
    ASSERT_STREQ(outputGain.id, zundrel::params::outputGain);
    ASSERT_STREQ(mix.id, zundrel::params::mix);
    // Snapping 1.59 to the gain's interval gives the float the parameter would hold; the expected
    // text is "1.59", not a longer expansion of that float.
    const juce::NormalisableRange<float> gainRange{outputGain.min, outputGain.max, outputGain.interval};
    EXPECT_EQ(formatValue(outputGain, gainRange.snapToLegalValue(1.59f)), "1.59");
    EXPECT_EQ(formatValue(outputGain, -6.0f), "-6");
    // 64/127 has no short exact form, so it is shown to six decimals, "0.503937".
    EXPECT_EQ(formatValue(mix, 64.0f / 127.0f), "0.503937");
}

// Progress shows only on a terminal and only past a threshold between 0.5 and 1.5 seconds; 30
// seconds off a terminal still shows nothing.
TEST(RenderProgress, OnlyOnATerminalAfterASecond)
{
    EXPECT_FALSE(shouldShowProgress(false, 30.0));
    EXPECT_FALSE(shouldShowProgress(true, 0.5));
    EXPECT_TRUE(shouldShowProgress(true, 1.5));

    // With a 20-character bar, 0.45 fills 9 '#' and leaves 11 '.'. The percentage is padded to
    // three places (" 45%"), and the seconds are given to one decimal. A fraction above 1, such as
    // 1.7, is clamped to a full bar and 100%.
    EXPECT_EQ(formatProgressLine(0.45, 3.21, 20), "[#########...........]  45%  3.2 s");
    EXPECT_EQ(formatProgressLine(1.7, 0.0, 4), "[####] 100%  0.0 s");
}
} // namespace
