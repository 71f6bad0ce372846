/*
 * Checks the processor from the host's side and through its signal chain: the parameter table's
 * IDs, ranges and defaults, the fixed identity answers, the accepted bus layouts, the gains of the
 * mix topology, the lengths and shapes of the bypass and topology crossfades, and what an empty
 * block, a mono input, MIDI and an oversampling change do. Each test builds its own processor,
 * sets parameters in real units with setReal, and reads private ramp state through
 * ProcessorTestAccess on copies, so reading never advances a ramp. Ramp arithmetic assumes 48 kHz,
 * where 12000 steps make 0.25 s.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/unit/ProcessorTestAccess.h"
#include "tests/unit/ProcessorTestHelpers.h"

#include <cmath>
#include <vector>

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
using zundrel::test::process;
using zundrel::test::realValue;
using zundrel::test::setReal;

// Every channel holds the same value, so each expected output below is one gain times the input.
juce::AudioBuffer<float> constantBuffer(int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer(channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill(buffer.getWritePointer(c), value, samples);
    return buffer;
}

// Neutral settings for checking the mix algebra: 0 dB output, clipping off, effect on.
void neutralSettings(Processor& p)
{
    setReal(p, zundrel::params::outputGain, 0.0f);
    setReal(p, zundrel::params::clippingFlag, 0.0f);
    // A real 1.0 on the power button is the effect on; the bypass tests turn it off through
    // updateBypassButtonToggle(false).
    setReal(p, zundrel::params::bypass, 1.0f);
}
} // namespace

// The rows are listed in parameter index order, so each row also checks getParameterIndex and
// indexOf for its position.
TEST(Parameters, TableMatchesTheHostView)
{
    struct Expected
    {
        const char* id;
        const char* name;
        // defaultReal is checked twice: through the parameter's stored default and through the raw
        // value a fresh processor holds.
        float min, max, interval, skew, defaultReal;
    };
    // Bools and the choice use 0..1 (resp. 0..6) with interval 1.
    const std::vector<Expected> expected{
        {"mFrequency", "Frequency", 20.0f, 20000.0f, 1.0f, 0.25f, 20.0f},
        {"mHPResonance", "Resonance", 0.0f, 1.0f, 0.007874016f, 1.0f, 0.08661417663097382f},
        {"mBandwidth", "Bandwidth", 20.0f, 19000.0f, 1.0f, 0.25f, 19000.0f},
        {"mMix", "Mix", 0.0f, 1.0f, 0.007874016f, 1.0f, 0.6614173f},
        {"mInputGain", "Drive", 0.0f, 1.0f, 0.007874016f, 1.0f, 0.8267717f},
        {"mOutputGain", "Output Gain", -6.0f, 6.0f, 0.01f, 1.0f, 1.91f},
        {"mPrePostFilter", "Pre or Post Filter", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"saturationColorChoiceID", "Saturation Style", 0.0f, 6.0f, 1.0f, 1.0f, 0.0f},
        {"bypassButtonParameterID", "Power Button", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"toggleSwitchLeftParameterID", "Pre-Post Filter", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {"toggleSwitchRightParameterID", "Hard-Soft Clip", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
        {"mClippingFlag", "Clipping On-Off", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    };

    Processor p;
    const auto& parameters = p.getParameters();
    // Stops the test before the loop if a parameter is missing or extra, so indexing never goes
    // out of range.
    ASSERT_EQ(parameters.size(), static_cast<int>(expected.size()));

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        // Every parameter must be ranged; anything else casts to null and fails here.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[static_cast<int>(i)]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), expected[i].id);
        EXPECT_EQ(parameter->getParameterIndex(), static_cast<int>(i));
        // 100 is a maximum length long enough that no name is shortened.
        EXPECT_EQ(parameter->getName(100), expected[i].name);
        EXPECT_EQ(parameter->getVersionHint(), 1);
        EXPECT_TRUE(parameter->isAutomatable());
        EXPECT_EQ(parameter->getLabel(), "");

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, expected[i].min);
        EXPECT_FLOAT_EQ(range.end, expected[i].max);
        EXPECT_FLOAT_EQ(range.interval, expected[i].interval);
        EXPECT_FLOAT_EQ(range.skew, expected[i].skew);
        // The default is stored normalised; converting it back must give the real default within
        // 1e-6.
        EXPECT_NEAR(parameter->convertFrom0to1(parameter->getDefaultValue()), expected[i].defaultReal, 1e-6);
        EXPECT_NEAR(realValue(p, expected[i].id), expected[i].defaultReal, 1e-6);
        EXPECT_EQ(zundrel::params::indexOf(expected[i].id), static_cast<int>(i));
    }

    // Seven choices, matching the 0..6 range in the table.
    auto* style = dynamic_cast<juce::AudioParameterChoice*>(p.apvts.getParameter("saturationColorChoiceID"));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->choices, juce::StringArray({"Radiant Curve", "Thermal Tone", "Warm Wave", "Sunset Haze",
                                                 "Blaze Harmonic", "Summertime", "Sizzle"}));
    // The five switches share one on/off presentation: two steps, with the texts On and Off.
    for (const auto* id : {"mPrePostFilter", "bypassButtonParameterID", "toggleSwitchLeftParameterID",
                           "toggleSwitchRightParameterID", "mClippingFlag"})
    {
        const auto* parameter = p.apvts.getParameter(id);
        EXPECT_TRUE(parameter->isBoolean()) << id;
        EXPECT_TRUE(parameter->isDiscrete()) << id;
        EXPECT_EQ(parameter->getNumSteps(), 2) << id;
        EXPECT_EQ(parameter->getText(1.0f, 100), "On") << id;
        EXPECT_EQ(parameter->getText(0.0f, 100), "Off") << id;
    }
    EXPECT_EQ(p.apvts.state.getType().toString(), "Parameters");
}

TEST(Parameters, ValueScales)
{
    Processor p;
    struct Case
    {
        const char* id;
        bool normalisedInput;
        float in;
        float expectedReal;
    };
    // Worked values: mFrequency with skew 0.25 maps 0.5 to 20 + 19980 × 0.5^4 = 1268.75, snapped
    // to 1269 by the interval of 1; mOutputGain maps 0.6591666 to −6 + 12 × 0.6591666 ≈ 1.91; a
    // real 1.917 snaps to 1.92 on the 0.01 grid; a real 0.5 on a 1/127 grid is 63.5 steps, rounded
    // to 64, so 64/127.
    const std::vector<Case> cases{
        {"mFrequency", true, 0.5f, 1269.0f},
        {"mFrequency", true, 1.0f, 20000.0f},
        {"mFrequency", true, 0.0f, 20.0f},
        {"mBandwidth", true, 1.0f, 19000.0f},
        {"mOutputGain", true, 0.6591666f, 1.91f},
        {"mOutputGain", false, 1.917f, 1.92f},
        {"mHPResonance", false, 0.5f, 64.0f / 127.0f},
        {"mMix", false, 0.5f, 64.0f / 127.0f},
        {"mInputGain", false, 0.5f, 64.0f / 127.0f},
        {"saturationColorChoiceID", true, 4.0f / 6.0f, 4.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.in));
        auto* parameter = p.apvts.getParameter(c.id);
        // Cases given in real units pass through convertTo0to1 first, so they also test snapping
        // on the way in.
        const float normalised = c.normalisedInput ? c.in : parameter->convertTo0to1(c.in);
        parameter->setValueNotifyingHost(normalised);
        EXPECT_NEAR(realValue(p, c.id), c.expectedReal, 1e-4);
    }
}

// There is a single program, and program changes and renames are ignored: the index stays 0 and
// the name stays empty.
TEST(Processor, IdentityAnswers)
{
    Processor p;
    EXPECT_EQ(p.getName(), "Zundrel");
    EXPECT_FALSE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_FALSE(p.isMidiEffect());
    EXPECT_EQ(p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE(p.hasEditor());
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "");
    p.setCurrentProgram(3);
    p.changeProgramName(0, "Renamed");
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(0), "");

    // One input bus and one output bus, the input defaulting to stereo.
    ASSERT_EQ(p.getBusCount(true), 1);
    ASSERT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(p.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(p.getBus(true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(p.getBus(false, 0)->isEnabledByDefault());
}

// Only mono to mono, mono to stereo and stereo to stereo pass; stereo to mono, multichannel sets,
// a disabled input and a layout with no buses at all are refused.
TEST(Processor, AcceptsExactlyThreeLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    const std::vector<Case> cases{
        {Set::mono(), Set::mono(), true},
        {Set::mono(), Set::stereo(), true},
        {Set::stereo(), Set::stereo(), true},
        {Set::stereo(), Set::mono(), false},
        {Set::create5point1(), Set::create5point1(), false},
        {Set::stereo(), Set::createLCR(), false},
        {Set::createLCR(), Set::stereo(), false},
        {Set::disabled(), Set::stereo(), false},
        {Set::disabled(), Set::mono(), false},
    };
    Processor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.in.getDescription() + " -> " + c.out.getDescription()).toStdString());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(p.isBusesLayoutSupported(layout), c.accepted);
    }

    juce::AudioProcessor::BusesLayout empty;
    EXPECT_FALSE(p.isBusesLayoutSupported(empty));
}

// The switch setters write the parameter and its cached mirror at once, while the derived members
// toggleLeftOn and clipCurveSelector change only when the next block runs.
TEST(Processor, ConstructionResetsTheStyleAndSwitchesSetTheirMirrors)
{
    Processor p;
    EXPECT_EQ(realValue(p, "saturationColorChoiceID"), 0.0f);

    p.updateBypassButtonToggle(false);
    EXPECT_EQ(realValue(p, "bypassButtonParameterID"), 0.0f);
    EXPECT_EQ(p.cachedBypass.load(), 0.0f);

    p.updateLeftToggleSwitch(false);
    EXPECT_EQ(realValue(p, "toggleSwitchLeftParameterID"), 0.0f);
    EXPECT_EQ(p.cachedToggleLeft.load(), 0.0f);
    EXPECT_TRUE(p.toggleLeftOn.load()) << "derived members wait for the next block";

    // Right switch on leaves clipCurveSelector at 0, before and after a block; switching it off
    // makes the next block set it to 1.
    p.updateRightToggleSwitch(true);
    EXPECT_EQ(realValue(p, "toggleSwitchRightParameterID"), 1.0f);
    EXPECT_EQ(p.cachedToggleRight.load(), 1.0f);
    EXPECT_EQ(p.clipCurveSelector.load(), 0.0f);

    juce::AudioBuffer<float> buffer(2, 16);
    buffer.clear();
    // A processed block is what lets the derived members follow the switches.
    p.prepareToPlay(48000.0, 16);
    process(p, buffer);
    EXPECT_FALSE(p.toggleLeftOn.load());
    EXPECT_EQ(p.clipCurveSelector.load(), 0.0f);
    p.updateRightToggleSwitch(false);
    process(p, buffer);
    EXPECT_EQ(p.clipCurveSelector.load(), 1.0f);
}

// With m = 0 the saturated band has no weight, so these gains hold whatever the filters and styles do.
TEST(SignalChain, MixTopologyGains)
{
    struct Case
    {
        bool leftOn;
        float drive;
        float gain;
    };
    // Expected gains: left switch on gives 1.3 at drive 0 and 0.85 at drive 1, left switch off
    // gives 0.7 at either drive. Against the constant 0.25 input, 1.3 expects 0.325 in every
    // sample of both blocks.
    const std::vector<Case> cases{{true, 0.0f, 1.3f}, {true, 1.0f, 0.85f}, {false, 0.0f, 0.7f}, {false, 1.0f, 0.7f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.leftOn) + " drive " + std::to_string(c.drive));
        Processor p;
        neutralSettings(p);
        setReal(p, zundrel::params::mix, 0.0f);
        setReal(p, zundrel::params::inputGain, c.drive);
        setReal(p, zundrel::params::toggleLeft, c.leftOn ? 1.0f : 0.0f);
        p.prepareToPlay(48000.0, 256);

        // The first block starts every crossfade at rest; the second one is steady state.
        for (int block = 0; block < 2; ++block)
        {
            auto buffer = constantBuffer(2, 256, 0.25f);
            process(p, buffer);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 256; ++i)
                    ASSERT_NEAR(buffer.getSample(channel, i), c.gain * 0.25f, 1e-6) << "block " << block;
        }
    }
}

TEST(SignalChain, RampLengthsPerOversamplingFactor)
{
    // rampSteps is seconds times rate: 0.25 s at 48 kHz is 12000 steps, 0.2 s is 9600.
    EXPECT_EQ(zundrel::rampSteps(0.25f, 48000.0), 12000);
    EXPECT_EQ(zundrel::rampSteps(0.2f, 48000.0), 9600);
    EXPECT_EQ(zundrel::rampSteps(0.02f, 48000.0), 959) << "0.02f is slightly below 0.02";

    struct Case
    {
        int factor;
        int bypass;
        int topology;
    };
    // At 48 kHz the bypass lengths 12000, 14400, 19200, 24000 and 28800 are 0.25, 0.3, 0.4, 0.5
    // and 0.6 s; the topology fade is 0.2 s at factor 1 and equals the bypass length from factor 2
    // on.
    const std::vector<Case> cases{
        {1, 12000, 9600}, {2, 14400, 14400}, {4, 19200, 19200}, {8, 24000, 24000}, {16, 28800, 28800}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.factor);
        Processor p;
        p.oversamplingFactor.store(c.factor);
        p.prepareToPlay(48000.0, 32);

        // Two blocks after arming give the steps one block consumes, and so the ramp's full length.
        auto armedLength = [&p](auto remaining)
        {
            juce::AudioBuffer<float> buffer(2, 32);
            buffer.clear();
            process(p, buffer);
            const int afterOne = remaining();
            buffer.clear();
            process(p, buffer);
            const int afterTwo = remaining();
            // If arming sets L steps and each block uses k, then afterOne = L − k and afterTwo = L
            // − 2k, so 2·afterOne − afterTwo = L. For example, with 64 steps per block: 2 × 11936
            // − 11872 = 12000.
            return 2 * afterOne - afterTwo;
        };

        p.updateBypassButtonToggle(false);
        EXPECT_EQ(armedLength([&p] { return ProcessorTestAccess::bypassRampSteps(p); }), c.bypass);
        EXPECT_EQ(ProcessorTestAccess::mixTopologyRampSteps(p), 0) << "the first block arms no topology fade";

        // The topology fade is armed only by a change after the first block, so its length is
        // measured from this switch.
        p.updateLeftToggleSwitch(false);
        EXPECT_EQ(armedLength([&p] { return ProcessorTestAccess::mixTopologyRampSteps(p); }), c.topology);
    }
}

// Even when bypassed before the first block, the ramp starts from the processed output and fades
// to the dry input, rather than starting dry.
TEST(SignalChain, BypassFromTheStartFadesToDryOverTheRamp)
{
    Processor p;
    neutralSettings(p);
    setReal(p, zundrel::params::mix, 0.0f);
    setReal(p, zundrel::params::inputGain, 0.0f);
    p.updateBypassButtonToggle(false);
    p.prepareToPlay(48000.0, 8000);

    // 12000 steps shared by the two channels, channel after channel: channel 0 takes steps 1..8000,
    // channel 1 steps 8001..12000 and is dry from frame 4000 on. Processed output is 1.3 x.
    auto buffer = constantBuffer(2, 8000, 1.0f);
    process(p, buffer);
    // Step 1 gives b = 11999/12000 and about 1.29998. Channel 1 frame 3998 is step 11999, about
    // 1.000025; frame 3999 is step 12000 and is already exactly dry.
    auto expected = [](int step)
    {
        const float b = 1.0f - static_cast<float>(step) / 12000.0f;
        return step < 12000 ? b * 1.3f + (1.0f - b) : 1.0f;
    };
    for (int i : {0, 1, 100, 4999, 7999})
        EXPECT_NEAR(buffer.getSample(0, i), expected(i + 1), 1e-4) << i;
    for (int i : {0, 2000, 3998, 3999, 4000, 7999})
        EXPECT_NEAR(buffer.getSample(1, i), expected(8000 + i + 1), 1e-4) << i;

    // Once the ramp is spent, the next block passes the input through unchanged, compared exactly.
    auto dry = constantBuffer(2, 8000, 0.5f);
    process(p, dry);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 8000; i += 97)
            ASSERT_EQ(dry.getSample(channel, i), 0.5f);
}

TEST(SignalChain, SwitchingBackOnFadesFromDry)
{
    Processor p;
    neutralSettings(p);
    setReal(p, zundrel::params::mix, 0.0f);
    setReal(p, zundrel::params::inputGain, 0.0f);
    p.prepareToPlay(48000.0, 512);

    auto buffer = constantBuffer(1, 512, 1.0f);
    process(p, buffer);
    EXPECT_EQ(ProcessorTestAccess::bypassRampSteps(p), 0) << "effect on at the start arms nothing";
    EXPECT_NEAR(buffer.getSample(0, 0), 1.3f, 1e-6);

    p.updateBypassButtonToggle(false);
    buffer = constantBuffer(1, 512, 1.0f);
    process(p, buffer);
    // A single channel, so the first frame is step 1 of the fade toward dry.
    EXPECT_NEAR(buffer.getSample(0, 0), 1.3f * (1.0f - 1.0f / 12000.0f) + 1.0f / 12000.0f, 1e-5);

    p.updateBypassButtonToggle(true);
    buffer = constantBuffer(1, 512, 1.0f);
    process(p, buffer);
    EXPECT_NEAR(buffer.getSample(0, 0), 1.3f * (1.0f / 12000.0f) + (1.0f - 1.0f / 12000.0f), 1e-5)
        << "switching on restarts from dry, so the output jumps at the switch";
    // Switching on re-arms the full 12000 steps, and a mono block of 512 frames uses 512 of them.
    EXPECT_EQ(ProcessorTestAccess::bypassRampSteps(p), 12000 - 512);
}

// An empty block must not start any tracking: the targets keep the -1 left by prepareToPlay even
// though the bypass switch changed, and the level meter keeps the value stored before the block.
TEST(SignalChain, ZeroSampleBlockTouchesNothing)
{
    Processor p;
    p.prepareToPlay(48000.0, 64);
    p.updateBypassButtonToggle(false);
    p.outputLevelLeft.store(-3.0f);

    juce::AudioBuffer<float> empty(2, 0);
    process(p, empty);
    EXPECT_EQ(ProcessorTestAccess::lastBypassTarget(p), -1.0f);
    EXPECT_EQ(ProcessorTestAccess::lastToggleLeftTarget(p), -1.0f);
    EXPECT_EQ(ProcessorTestAccess::lastStyle(p), -1.0f);
    EXPECT_EQ(p.outputLevelLeft.load(), -3.0f);
}

// With one input channel, the second output channel comes out silent at factors 1 and 4, while the
// first still carries signal.
TEST(SignalChain, MonoInStereoOutLeavesTheRightChannelSilent)
{
    Processor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(p.setBusesLayout(layout));
    ASSERT_EQ(p.getTotalNumInputChannels(), 1);

    for (int factor : {1, 4})
    {
        p.oversamplingFactor.store(factor);
        p.prepareToPlay(48000.0, 128);
        auto buffer = constantBuffer(2, 128, 0.5f);
        process(p, buffer);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(buffer.getSample(1, i), 0.0f) << "factor " << factor;
        EXPECT_GT(std::abs(buffer.getSample(0, 127)), 0.0f);
    }
}

// The effect neither adds, drops nor moves MIDI events; the events are compared pair by pair by
// position and description.
TEST(SignalChain, MidiBufferIsUntouched)
{
    Processor p;
    p.prepareToPlay(48000.0, 64);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 3);
    midi.addEvent(juce::MidiMessage::controllerEvent(2, 7, 100), 40);
    const juce::MidiBuffer before(midi);

    auto buffer = constantBuffer(2, 64, 0.1f);
    p.processBlock(buffer, midi);

    ASSERT_EQ(midi.getNumEvents(), before.getNumEvents());
    auto it = before.begin();
    for (const auto event : midi)
    {
        const auto expected = *it++;
        EXPECT_EQ(event.samplePosition, expected.samplePosition);
        EXPECT_EQ(event.getMessage().getDescription(), expected.getMessage().getDescription());
    }
}

// applyOversamplingChange re-prepares only when oversamplingChanged is set, and it keeps the rate
// and block size of the last prepare.
TEST(Processor, ReprepareAppliesAnOversamplingChange)
{
    Processor p;
    p.setRateAndBufferSizeDetails(44100.0, 256);
    p.prepareToPlay(44100.0, 256);
    auto buffer = constantBuffer(2, 256, 0.5f);
    process(p, buffer);

    // Without a pending change nothing happens.
    p.outputLevelLeft.store(-7.0f);
    p.applyOversamplingChange();
    EXPECT_EQ(p.outputLevelLeft.load(), -7.0f);

    p.oversamplingFactor.store(4);
    p.oversamplingChanged.store(true);
    p.applyOversamplingChange();
    EXPECT_FALSE(p.oversamplingChanged.load());
    // The re-prepare leaves the processor running, not suspended.
    EXPECT_FALSE(p.isSuspended());
    EXPECT_EQ(ProcessorTestAccess::lastBlockSize(p), 256);
    EXPECT_EQ(ProcessorTestAccess::lastSampleRate(p), 44100.0);
    EXPECT_EQ(p.outputLevelLeft.load(), -100.0f) << "a re-prepare publishes the level floor";
    EXPECT_EQ(ProcessorTestAccess::lastBypassTarget(p), 1.0f) << "crossfade tracking survives a re-prepare";
}
