#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor_BandAndStyle.h"
#include "processor/PluginProcessor_ClippingAlgos.h"
#include "processor/PluginProcessor_FilterStage.h"
#include "processor/PluginProcessor_InputGuard.h"
#include "processor/PluginProcessor_Oversampling.h"
#include "processor/PluginProcessor_Silence.h"
#include "processor/SwitchParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// Bitwise, so that -0 differs from +0 and a NaN equals itself.
template <typename T>
bool sameBits(const T& a, const T& b) noexcept
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

namespace
{
// The parameter tree's own timer copies the parameters' values into the tree's nodes, twice a second at the slowest,
// for as long as the instance lives, even when nothing changes. Nothing reads those values from the tree except
// copyState (the host state), which copies them itself first, so the timer is stopped: an instance that is left alone
// does no periodic work. The timer is a private base of the tree, which only an explicit cast reaches.
void stopParameterTreeTimer(juce::AudioProcessorValueTreeState& state)
{
    auto& treeTimer = (juce::Timer&)state;
    treeTimer.stopTimer();
}
} // namespace

namespace zundrel
{
ParameterValues findParameterValues(const juce::AudioProcessorValueTreeState& state)
{
    const auto find = [&state](const char* id)
    {
        auto* value = state.getRawParameterValue(id);
        jassert(value != nullptr);
        return value;
    };
    ParameterValues values;
    values.frequency = find(params::frequency);
    values.resonance = find(params::resonance);
    values.bandwidth = find(params::bandwidth);
    values.mix = find(params::mix);
    values.inputGain = find(params::inputGain);
    values.outputGain = find(params::outputGain);
    values.bypass = find(params::bypass);
    values.toggleLeft = find(params::toggleLeft);
    values.toggleRight = find(params::toggleRight);
    values.saturationStyle = find(params::saturationStyle);
    values.clippingFlag = find(params::clippingFlag);
    return values;
}

bool ParameterSnapshot::operator==(const ParameterSnapshot& other) const noexcept
{
    return sameBits(*this, other);
}

ParameterSnapshot readParameters(const ParameterValues& values) noexcept
{
    return {values.frequency->load(),   values.resonance->load(),
            values.bandwidth->load(),   values.mix->load(),
            values.inputGain->load(),   values.outputGain->load(),
            values.bypass->load(),      values.toggleLeft->load(),
            values.toggleRight->load(), values.saturationStyle->load(),
            values.clippingFlag->load()};
}
} // namespace zundrel

QmSaturationPluginAudioProcessor::QmSaturationPluginAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "Parameters", createParameterLayout()), parameterValues(zundrel::findParameterValues(apvts))
{
    stopParameterTreeTimer(apvts);
    outputLevelLeft.store(-100.0f);
    outputLevelRight.store(-100.0f);

    prepareFirstTimeRunAndSettings();

    oversampler = zundrel::makeOversampler(zundrel::validOversamplingFactor(oversamplingFactor.load()));
    setLatencySamples(zundrel::reportedLatencySamples(*oversampler));
}

QmSaturationPluginAudioProcessor::~QmSaturationPluginAudioProcessor()
{
    // Before the members go: a pending re-preparation must not run on a half-destroyed processor.
    cancelPendingUpdate();
}

juce::AudioProcessorValueTreeState::ParameterLayout QmSaturationPluginAudioProcessor::createParameterLayout()
{
    using zundrel::params::Kind;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : zundrel::params::table)
    {
        const juce::ParameterID id{info.id, zundrel::params::versionHint};
        switch (info.kind)
        {
        case Kind::Float:
        {
            const juce::NormalisableRange<float> range{info.min, info.max, info.interval, info.skew};
            // The framework's default attributes: no unit label, automatable, its own value-to-text conversion.
            layout.add(std::make_unique<juce::AudioParameterFloat>(id, info.name, range, info.defaultValue));
            break;
        }
        case Kind::Bool:
            layout.add(std::make_unique<zundrel::SwitchParameter>(id, info.name, info.defaultValue > 0.5f));
            break;
        case Kind::Choice:
        {
            juce::StringArray choices;
            for (const auto* style : zundrel::params::styleNames)
                choices.add(style);
            layout.add(std::make_unique<juce::AudioParameterChoice>(id, info.name, choices,
                                                                    static_cast<int>(info.defaultValue)));
            break;
        }
        }
    }
    return layout;
}

const juce::String QmSaturationPluginAudioProcessor::getName() const
{
    return "Zundrel";
}

void QmSaturationPluginAudioProcessor::releaseResources()
{
    // prepareToPlay reads and clears the mark, possibly on another thread.
    const std::scoped_lock lock(preparationLock);
    released = true;
}

double QmSaturationPluginAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool QmSaturationPluginAudioProcessor::acceptsMidi() const
{
    return false;
}

bool QmSaturationPluginAudioProcessor::producesMidi() const
{
    return false;
}

bool QmSaturationPluginAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* QmSaturationPluginAudioProcessor::createEditor()
{
    return new QmSaturationPluginAudioProcessorEditor(*this);
}

bool QmSaturationPluginAudioProcessor::hasEditor() const
{
    return true;
}

int QmSaturationPluginAudioProcessor::getNumPrograms()
{
    return 1;
}

int QmSaturationPluginAudioProcessor::getCurrentProgram()
{
    return 0;
}

void QmSaturationPluginAudioProcessor::setCurrentProgram(int) {}

const juce::String QmSaturationPluginAudioProcessor::getProgramName(int)
{
    return {};
}

void QmSaturationPluginAudioProcessor::changeProgramName(int, const juce::String&) {}

bool QmSaturationPluginAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto output = layouts.getMainOutputChannelSet();
    const auto input = layouts.getMainInputChannelSet();

    if (output == mono)
        return input == mono;
    if (output != stereo)
        return false;
    return input == mono || input == stereo;
}

void QmSaturationPluginAudioProcessor::oversamplingChangeRequested()
{
    triggerAsyncUpdate();
}

void QmSaturationPluginAudioProcessor::handleAsyncUpdate()
{
    applyOversamplingChange();
}

void QmSaturationPluginAudioProcessor::applyOversamplingChange()
{
    if (!oversamplingChanged.load())
        return;

    // While the chain is rebuilt the framework's wrappers output silence instead of calling processBlock, so the
    // audio thread never waits for the preparation; the suspension itself waits only for a block already running.
    // The rate and block size are the last preparation's, read under the lock that a host's own preparation holds.
    suspendProcessing(true);
    {
        const std::scoped_lock lock(preparationLock);
        prepareToPlay(lastSampleRate, lastBlockSize);
        oversamplingChanged.store(false);
    }
    suspendProcessing(false);
}

void QmSaturationPluginAudioProcessor::setSwitchParameter(const char* parameterId, std::atomic<float>& mirror, bool on)
{
    const float value = on ? 1.0f : 0.0f;
    if (auto* parameter = apvts.getParameter(parameterId))
        parameter->setValueNotifyingHost(value);
    mirror.store(value);
}

void QmSaturationPluginAudioProcessor::updateBypassButtonToggle(bool on)
{
    setSwitchParameter(zundrel::params::bypass, cachedBypass, on);
}

void QmSaturationPluginAudioProcessor::updateLeftToggleSwitch(bool on)
{
    setSwitchParameter(zundrel::params::toggleLeft, cachedToggleLeft, on);
}

void QmSaturationPluginAudioProcessor::updateRightToggleSwitch(bool on)
{
    setSwitchParameter(zundrel::params::toggleRight, cachedToggleRight, on);
}

void QmSaturationPluginAudioProcessor::refreshMirrors()
{
    refreshMirrors(zundrel::readParameters(parameterValues));
}

namespace
{
// A sequentially consistent store costs a full fence; the mirrors rarely change between blocks, so each is written
// only when it holds another value.
template <typename T>
void storeIfChanged(std::atomic<T>& mirror, T value) noexcept
{
    if (!sameBits(mirror.load(std::memory_order_relaxed), value))
        mirror.store(value);
}
} // namespace

void QmSaturationPluginAudioProcessor::refreshMirrors(const zundrel::ParameterSnapshot& values)
{
    storeIfChanged(cachedFrequency, values.frequency);
    storeIfChanged(cachedResonance, values.resonance);
    storeIfChanged(cachedBandwidth, values.bandwidth);
    storeIfChanged(cachedMix, values.mix);
    storeIfChanged(cachedInputGain, values.inputGain);
    storeIfChanged(cachedOutputGain, values.outputGain);
    storeIfChanged(cachedBypass, values.bypass);
    storeIfChanged(cachedToggleLeft, values.toggleLeft);
    storeIfChanged(cachedToggleRight, values.toggleRight);
    storeIfChanged(toggleLeftOn, cachedToggleLeft.load() > 0.5f);
    storeIfChanged(cachedSaturationStyle, values.saturationStyle);
    storeIfChanged(clipCurveSelector, cachedToggleRight.load() > 0.5f ? 0.0f : 1.0f);
    storeIfChanged(clippingOn, values.clippingFlag > 0.5f);
}

void QmSaturationPluginAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    const std::scoped_lock lock(preparationLock);
    lastBlockSize = samplesPerBlock;
    lastSampleRate = sampleRate;
    startOfRun = true;
    silence.valid = false;
    lastProcessedLength = 0;
    // Nothing played while the host had the plug-in deactivated, so nothing is left to fade.
    if (std::exchange(released, false))
        settleRequested.store(true);

    styleRamp.reset(sampleRate, 0.02);
    styleRamp.setCurrentAndTargetValue(0.0f);

    frequencySmoother.reset(sampleRate, zundrel::frequencyGlideSeconds);
    frequencySmoother.setCurrentAndTargetValue(cachedFrequency.load());

    // A factor other than 1, 2, 4, 8 or 16 can only come from a hand-edited settings file; it runs as 1 so that the
    // filter rate and the band edges stay right.
    const int factor = zundrel::validOversamplingFactor(oversamplingFactor.load());
    const int maxBlock = std::max(samplesPerBlock, 0);
    oversampler = zundrel::makeOversampler(factor);
    oversampler->initProcessing(static_cast<size_t>(maxBlock));
    preparedFactor = factor;
    setLatencySamples(zundrel::reportedLatencySamples(*oversampler));

    // Two channels at most (the accepted layouts), each with a whole working block.
    const auto workSize = static_cast<size_t>(maxBlock) * static_cast<size_t>(factor);
    bandScratch.assign(2 * workSize, 0.0f);
    styledScratch.assign(2 * workSize, 0.0f);
    outgoingScratch.assign(2 * workSize, 0.0f);
    mixStage.prepare(sampleRate, static_cast<int>(workSize));
#if defined(__x86_64__) || defined(_M_X64)
    silence.startStates.assign(2 * zundrel::BandFilter::numStateValues + oversampler->numStateValues(), 0.0f);
#endif
    silence.output.assign(2 * static_cast<size_t>(maxBlock), 0.0f);

    if (sampleRate > 0.0)
    {
        const juce::dsp::ProcessSpec spec{sampleRate * factor, static_cast<juce::uint32>(workSize),
                                          static_cast<juce::uint32>(getTotalNumOutputChannels())};
        lowPassFilter.prepare(spec);
        highPassFilter.prepare(spec);
        lowPassFilter.reset();
        highPassFilter.reset();
        lowPassFilter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
        lowPassFilter.setCutoffFrequency(zundrel::limitCutoff(zundrel::initialLowPassCutoffHz, spec.sampleRate));
        lowPassFilter.setResonance(1.0f);
        highPassFilter.setType(juce::dsp::StateVariableTPTFilterType::highpass);
        highPassFilter.setCutoffFrequency(zundrel::initialHighPassCutoffHz);
        highPassFilter.setResonance(1.0f);
    }

    zundrel::prepareLevelSmoother(levelSmootherLeft, sampleRate);
    zundrel::prepareLevelSmoother(levelSmootherRight, sampleRate);
    outputLevelLeft.store(zundrel::levelFloorDb);
    outputLevelRight.store(zundrel::levelFloorDb);
}

void QmSaturationPluginAudioProcessor::updateFilterStageForBlock(bool jumpToTarget, float raw)
{
    // The lower edge glides one smoother step per block; a jump of a factor of 4 or more clears the filters.
    // Before the first block nothing has sounded at the prepared edge: a state or preset applied between prepare
    // and the first block (as LV2 hosts restore a project or preset) starts there instead of gliding to it.
    if (jumpToTarget || lastRawFrequency <= 0.0f)
        frequencySmoother.setCurrentAndTargetValue(raw);
    frequencySmoother.setTargetValue(raw);
    const float lowEdge = frequencySmoother.getNextValue();
    if (zundrel::needsFilterReset(lastRawFrequency, raw))
    {
        lowPassFilter.reset();
        highPassFilter.reset();
    }
    lastRawFrequency = raw;
    storeIfChanged(cachedFrequency, lowEdge);

    const auto edges = zundrel::bandEdges(lowEdge, cachedBandwidth.load());
    const double filterRate = lastSampleRate * preparedFactor;
    lowPassFilter.setCutoffFrequency(zundrel::limitCutoff(edges.high, filterRate));
    highPassFilter.setCutoffFrequency(zundrel::limitCutoff(edges.low, filterRate));
    lowPassFilter.setResonance(zundrel::resonanceToQ(cachedResonance.load()));
}

void QmSaturationPluginAudioProcessor::armStyleCrossfade()
{
    const float style = cachedSaturationStyle.load();
    const int steps = zundrel::rampSteps(zundrel::rampSecondsFor(oversamplingFactor.load()).style, lastSampleRate);
    zundrel::armStyleCrossfade({styleRamp, lastStyle, previousStyle}, style, steps);

    // The style's constants take sines, tangents and logarithms; they are derived again only when the style or the
    // drive changed.
    const int index = zundrel::styleIndexFromValue(style);
    const float drive = zundrel::styleDrive(index, cachedInputGain.load());
    if (index != styleParams.style || !sameBits(drive, styleParams.d))
        styleParams = zundrel::makeStyleParams(index, drive);
}

zundrel::MixSettings QmSaturationPluginAudioProcessor::mixSettings() const noexcept
{
    zundrel::MixSettings settings;
    settings.mix = cachedMix.load();
    settings.drive = cachedInputGain.load();
    settings.outputGainDb = cachedOutputGain.load();
    settings.toggleLeftOn = toggleLeftOn.load();
    settings.clippingOn = clippingOn.load();
    settings.clipCurve = clipCurveSelector.load();
    settings.effectOff = cachedBypass.load() == 0.0f;
    return settings;
}

void QmSaturationPluginAudioProcessor::recoverFromNonFiniteState(const juce::dsp::AudioBlock<float>& hostBlock,
                                                                 int numChannels, int numWorkSamples)
{
    // A NaN or infinity that reached the filters or the oversampler stays in their state for good. Once per block
    // the last filtered and the last output sample of each channel show whether that happened; clearing the state
    // then makes the next block finite again.
    const auto last = static_cast<size_t>(numWorkSamples - 1);
    const auto lastOut = hostBlock.getNumSamples() - 1;
    bool filtersPoisoned = false;
    bool outputPoisoned = false;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto stride = static_cast<size_t>(channel) * static_cast<size_t>(numWorkSamples);
        filtersPoisoned = filtersPoisoned || !std::isfinite(bandScratch[stride + last]);
        outputPoisoned = outputPoisoned || !std::isfinite(hostBlock.getSample(channel, static_cast<int>(lastOut)));
    }

    if (filtersPoisoned)
    {
        lowPassFilter.reset();
        highPassFilter.reset();
    }
    if (outputPoisoned)
        oversampler->reset();
}

zundrel::StereoLevels
QmSaturationPluginAudioProcessor::measureOutputLevels(const juce::dsp::AudioBlock<float>& hostBlock)
{
    const int numSamples = static_cast<int>(hostBlock.getNumSamples());
    const auto channels = hostBlock.getNumChannels();

    zundrel::StereoLevels levels{zundrel::levelFloorDb, zundrel::levelFloorDb};
    if (channels >= 2)
    {
        levels = zundrel::blockLevelsDb(hostBlock.getChannelPointer(0), hostBlock.getChannelPointer(1), numSamples);
    }
    else if (channels == 1)
    {
        levels.left = zundrel::blockLevelDb(hostBlock.getChannelPointer(0), numSamples);
        levels.right = levels.left;
    }
    publishOutputLevels(levels, numSamples);
    return levels;
}

void QmSaturationPluginAudioProcessor::publishOutputLevels(const zundrel::StereoLevels& levels, int numSamples)
{
    outputLevelLeft.store(zundrel::updateLevelSmoother(levelSmootherLeft, levels.left, numSamples));
    outputLevelRight.store(zundrel::updateLevelSmoother(levelSmootherRight, levels.right, numSamples));
}

bool QmSaturationPluginAudioProcessor::fadeOrGlideRunning() const noexcept
{
    return styleRamp.isSmoothing() || mixStage.getPrePostRamp().isSmoothing() ||
           mixStage.getBypassRamp().isSmoothing() || frequencySmoother.isSmoothing();
}

bool QmSaturationPluginAudioProcessor::replaysSilence(const juce::dsp::AudioBlock<float>& hostBlock, bool silentInput,
                                                      const zundrel::ParameterSnapshot& parameters) const noexcept
{
    return replaySilenceEnabled && silentInput && silence.valid && silence.parameters == parameters &&
           silence.length == static_cast<int>(hostBlock.getNumSamples()) &&
           silence.numChannels == static_cast<int>(hostBlock.getNumChannels());
}

void QmSaturationPluginAudioProcessor::replaySilence(juce::dsp::AudioBlock<float>& hostBlock,
                                                     const zundrel::ParameterSnapshot& parameters)
{
    refreshMirrors(parameters);
    const auto length = static_cast<size_t>(silence.length);
    for (size_t channel = 0; channel < hostBlock.getNumChannels(); ++channel)
        std::copy_n(silence.output.data() + channel * length, length, hostBlock.getChannelPointer(channel));
    publishOutputLevels(silence.levels, silence.length);
}

bool QmSaturationPluginAudioProcessor::chainSeesEveryState(const juce::dsp::AudioBlock<float>& hostBlock) const noexcept
{
    // With a single channel the oversampler's later stages run their second channel on what an earlier block left
    // in their buffers, which the saved states do not cover.
    const auto channels = hostBlock.getNumChannels();
    return channels == 2 || (channels == 1 && preparedFactor == 1);
}

bool QmSaturationPluginAudioProcessor::canRecordSilence() const noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    return !silence.startStates.empty();
#else
    // JUCE's band filters do not show their states there, so silence always runs through the chain.
    return false;
#endif
}

void QmSaturationPluginAudioProcessor::saveChainStates() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    // The low-pass's states, the high-pass's, then the oversampler's.
    float* saved = silence.startStates.data();
    lowPassFilter.saveStates(saved);
    highPassFilter.saveStates(saved + zundrel::BandFilter::numStateValues);
    oversampler->saveStates(saved + 2 * zundrel::BandFilter::numStateValues);
#endif
}

bool QmSaturationPluginAudioProcessor::chainStatesUnchanged() const noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    const float* saved = silence.startStates.data();
    return lowPassFilter.statesEqual(saved) &&
           highPassFilter.statesEqual(saved + zundrel::BandFilter::numStateValues) &&
           oversampler->statesEqual(saved + 2 * zundrel::BandFilter::numStateValues);
#else
    return false;
#endif
}

void QmSaturationPluginAudioProcessor::recordSilence(const juce::dsp::AudioBlock<float>& hostBlock,
                                                     const zundrel::StereoLevels& levels,
                                                     const zundrel::ParameterSnapshot& parameters)
{
    const auto length = hostBlock.getNumSamples();
    for (size_t channel = 0; channel < hostBlock.getNumChannels(); ++channel)
        std::copy_n(hostBlock.getChannelPointer(channel), length, silence.output.data() + channel * length);
    silence.levels = levels;
    silence.parameters = parameters;
    silence.length = static_cast<int>(length);
    silence.numChannels = static_cast<int>(hostBlock.getNumChannels());
    silence.valid = true;
}

void QmSaturationPluginAudioProcessor::processSlice(juce::dsp::AudioBlock<float> hostBlock, int numInputChannels,
                                                    bool settle, bool silentInput,
                                                    const zundrel::ParameterSnapshot& parameters)
{
    refreshMirrors(parameters);
    if (settle)
    {
        mixStage.settle(cachedBypass.load(), toggleLeftOn.load());
        zundrel::settleStyleCrossfade({styleRamp, lastStyle, previousStyle}, cachedSaturationStyle.load());
    }
    updateFilterStageForBlock(settle, parameters.frequency);
    mixStage.armBypassRamp(cachedBypass.load(), oversamplingFactor.load(), lastSampleRate);

    // A slice of silence during which no fade or glide runs may show that the chain is at a fixed point (see
    // replaysSilence); the states are saved before the oversampler takes the slice, and the fades are known once
    // every one of them has been armed.
    silence.valid = false;
    bool silenceCandidate =
        silentInput && canRecordSilence() && !fadeOrGlideRunning() && chainSeesEveryState(hostBlock);
    if (silenceCandidate)
        saveChainStates();

    const bool oversampled = preparedFactor >= 2;
    auto work = oversampled ? oversampler->processSamplesUp(hostBlock) : hostBlock;

    armStyleCrossfade();
    mixStage.armMixTopologyRamp(toggleLeftOn.load(), oversamplingFactor.load(), lastSampleRate);
    silenceCandidate = silenceCandidate && !fadeOrGlideRunning();

    const int workSamples = static_cast<int>(work.getNumSamples());
    const int channels = std::min({numInputChannels, static_cast<int>(work.getNumChannels()), 2});

    // The band filters and the memoryless style over both channels, then per channel the mix with its crossfades;
    // the ramps advance channel after channel as in a sample-by-sample chain.
    const auto channelScratch = [workSamples](std::vector<float>& scratch, int channel)
    { return scratch.data() + static_cast<size_t>(channel) * static_cast<size_t>(workSamples); };

    const float* in[2] = {channels > 0 ? work.getChannelPointer(0) : nullptr,
                          channels > 1 ? work.getChannelPointer(1) : nullptr};
    float* band[2] = {channelScratch(bandScratch, 0), channelScratch(bandScratch, 1)};
    float* styled[2] = {channelScratch(styledScratch, 0), channelScratch(styledScratch, 1)};
    zundrel::filterBandAndStyle(lowPassFilter, highPassFilter, styleParams, in, band, styled, channels, workSamples);

    // The mix reads the outgoing style only while the style ramp runs, and the ramp steps through the first
    // channel's frames before the second's: each channel needs the outgoing style for a prefix of its frames. The
    // prefix is rounded up to whole batches, which lie from the block's start, so that each frame it needs is
    // evaluated in the same batch as by a call over the whole block.
    const int fadeSteps = styleRamp.getStepsStillRunning();
    if (fadeSteps > 0)
    {
        const auto outgoingStyle = zundrel::makeOutgoingStyle(previousStyle, styleParams.d);
        for (int channel = 0; channel < channels; ++channel)
        {
            const int needed = std::clamp(fadeSteps - channel * workSamples, 0, workSamples);
            const int evaluated = std::min(zundrel::roundUpToStyleBatches(needed), workSamples);
            zundrel::applyOutgoingStyleBlock(outgoingStyle, band[channel], channelScratch(outgoingScratch, channel),
                                             evaluated);
        }
    }

    const auto settings = mixSettings();
    for (int channel = 0; channel < channels; ++channel)
    {
        float* outgoing = channelScratch(outgoingScratch, channel);
        mixStage.process(settings, styleRamp, work.getChannelPointer(static_cast<size_t>(channel)), band[channel],
                         styled[channel], outgoing, workSamples);
    }

    if (oversampled)
        oversampler->processSamplesDown(hostBlock);

    recoverFromNonFiniteState(hostBlock, channels, workSamples);
    const auto levels = measureOutputLevels(hostBlock);

    if (silenceCandidate && chainStatesUnchanged())
        recordSilence(hostBlock, levels, parameters);
}

void QmSaturationPluginAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();

    for (int channel = ins; channel < outs; ++channel)
        buffer.clear(channel, 0, numSamples);

    if (numSamples == 0)
        return;

    // Samples that are not audio (NaN, infinities, absurd magnitudes) would poison the filters and every later sample
    // of the block; they go into the chain as the silence they stand for. The same pass tells whether the input is
    // digital silence, which the silence replay asks.
    bool silentInput = true;
    for (int channel = 0; channel < std::min(ins, buffer.getNumChannels()); ++channel)
        silentInput = zundrel::silenceUnusableSamples(buffer.getWritePointer(channel), numSamples) && silentInput;

    // Never prepared (or prepared with nothing): there are no buffers to work in, so the input passes unchanged.
    if (lastBlockSize <= 0 || lastSampleRate <= 0.0)
        return;

    // A host that keeps playing starts a block at most the previous block's length after the previous one started
    // (less when it renders faster than real time); anything longer by more than the longest fade is a pause.
    const auto blockStart = pauseClockNow();
    const bool resumedAfterPause =
        lastProcessedLength > 0 &&
        zundrel::isPause(blockStart - lastBlockStart, preparedFactor, lastProcessedLength, lastSampleRate);
    lastBlockStart = blockStart;
    lastProcessedLength = numSamples;

    // Read before the exchange, which is a locked instruction, so that a block without a request costs a load.
    const bool settle = (settleRequested.load() && settleRequested.exchange(false)) ||
                        (startOfRun && isNonRealtime()) || resumedAfterPause;
    startOfRun = false;

    // The oversampler and the scratch buffers hold lastBlockSize samples; a larger host block runs as consecutive
    // slices, exactly as if the host had sent them one by one.
    juce::dsp::AudioBlock<float> whole(buffer);
    for (int start = 0; start < numSamples; start += lastBlockSize)
    {
        const int length = std::min(lastBlockSize, numSamples - start);
        auto slice = whole.getSubBlock(static_cast<size_t>(start), static_cast<size_t>(length));
        const auto parameters = zundrel::readParameters(parameterValues);
        const bool settleSlice = settle && start == 0;
        // A silent buffer is silent in every slice; a slice of a longer buffer with sound may be silent all the same.
        const bool silentSlice = silentInput || (length < numSamples && zundrel::isSilent(slice, std::min(ins, 2)));
        if (!settleSlice && replaysSilence(slice, silentSlice, parameters))
            replaySilence(slice, parameters);
        else
            processSlice(slice, ins, settleSlice, silentSlice, parameters);
    }
}

// The plug-in format wrappers create the processor through this entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QmSaturationPluginAudioProcessor();
}
