#include "processor/PluginProcessor.h"

#include "editor/PluginEditor.h"

#include <cmath>

namespace zundrel
{
int rampSteps(float seconds, double sampleRate) noexcept
{
    return static_cast<int>(std::floor(static_cast<double>(seconds) * sampleRate));
}

float bandGainCompensation(float drive) noexcept
{
    const float rest = 1.0f - drive;
    return 1.3f + (0.85f - 1.3f) * (1.0f - rest * rest * rest);
}

float outputGainFactor(float decibels) noexcept
{
    return std::pow(10.0f, 0.05f * decibels);
}
} // namespace zundrel

namespace
{
float loadRaw(const juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue(id)->load();
}
} // namespace

QmSaturationPluginAudioProcessor::QmSaturationPluginAudioProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "Parameters", createParameterLayout())
{
    outputLevelLeft.store(-100.0f);
    outputLevelRight.store(-100.0f);

    prepareFirstTimeRunAndSettings();

    oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
        2, 0, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);

    startTimer(300);
}

QmSaturationPluginAudioProcessor::~QmSaturationPluginAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout QmSaturationPluginAudioProcessor::createParameterLayout()
{
    using zundrel::params::Kind;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : zundrel::params::table)
    {
        const juce::ParameterID id{spec.id, zundrel::params::versionHint};
        switch (spec.kind)
        {
        case Kind::Float:
        {
            const juce::NormalisableRange<float> range{spec.min, spec.max, spec.interval, spec.skew};
            if (spec.explicitAttributes)
                layout.add(std::make_unique<juce::AudioParameterFloat>(id, spec.name, range, spec.defaultValue,
                                                                       juce::AudioParameterFloatAttributes{}));
            else
                layout.add(std::make_unique<juce::AudioParameterFloat>(id, spec.name, range, spec.defaultValue));
            break;
        }
        case Kind::Bool:
            layout.add(std::make_unique<juce::AudioParameterBool>(id, spec.name, spec.defaultValue > 0.5f));
            break;
        case Kind::Choice:
        {
            juce::StringArray choices;
            for (const auto* style : zundrel::params::styleNames)
                choices.add(style);
            layout.add(std::make_unique<juce::AudioParameterChoice>(id, spec.name, choices,
                                                                    static_cast<int>(spec.defaultValue)));
            break;
        }
        }
    }
    return layout;
}

void QmSaturationPluginAudioProcessor::prepareFirstTimeRunAndSettings()
{
    if (auto* style = apvts.getParameter(zundrel::params::saturationStyle))
        style->setValueNotifyingHost(0.0f);
}

const juce::String QmSaturationPluginAudioProcessor::getName() const
{
    return "Zundrel";
}

void QmSaturationPluginAudioProcessor::releaseResources() {}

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

void QmSaturationPluginAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream(destData, true);
    apvts.copyState().writeToStream(stream);
}

void QmSaturationPluginAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const auto tree = juce::ValueTree::readFromData(data, static_cast<size_t>(sizeInBytes));
    if (tree.isValid() && tree.hasType(apvts.state.getType()))
    {
        apvts.replaceState(tree);
        refreshMirrors();
    }
}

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

void QmSaturationPluginAudioProcessor::timerCallback()
{
    if (!oversamplingChanged.load())
        return;

    suspendProcessing(true);
    prepareToPlay(getSampleRate(), lastBlockSize);
    oversamplingChanged.store(false);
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
    namespace id = zundrel::params;
    cachedFrequency.store(loadRaw(apvts, id::frequency));
    cachedResonance.store(loadRaw(apvts, id::resonance));
    cachedBandwidth.store(loadRaw(apvts, id::bandwidth));
    cachedMix.store(loadRaw(apvts, id::mix));
    cachedInputGain.store(loadRaw(apvts, id::inputGain));
    cachedOutputGain.store(loadRaw(apvts, id::outputGain));
    cachedBypass.store(loadRaw(apvts, id::bypass));
    cachedToggleLeft.store(loadRaw(apvts, id::toggleLeft));
    cachedToggleRight.store(loadRaw(apvts, id::toggleRight));
    toggleLeftOn.store(cachedToggleLeft.load() > 0.5f);
    cachedSaturationStyle.store(loadRaw(apvts, id::saturationStyle));
    clipCurveSelector.store(cachedToggleRight.load() > 0.5f ? 0.0f : 1.0f);
    clippingOn.store(loadRaw(apvts, id::clippingFlag) > 0.5f);
}

void QmSaturationPluginAudioProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    lastBlockSize = samplesPerBlock;
    lastSampleRate = sampleRate;

    styleRamp.reset(sampleRate, 0.02);
    styleRamp.setCurrentAndTargetValue(0.0f);
    prePostRamp.reset(sampleRate, 0.02);
    prePostRamp.setCurrentAndTargetValue(0.0f);

    frequencySmoother.reset(sampleRate, 0.001);
    frequencySmoother.setCurrentAndTargetValue(cachedFrequency.load());

    oversampler = std::make_unique<juce::dsp::Oversampling<float>>(
        2, 0, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing(static_cast<size_t>(samplesPerBlock));

    const auto factor = static_cast<double>(oversamplingFactor.load());
    const juce::dsp::ProcessSpec spec{sampleRate * factor, static_cast<juce::uint32>(samplesPerBlock * factor),
                                      static_cast<juce::uint32>(getTotalNumOutputChannels())};
    lowPassFilter.prepare(spec);
    highPassFilter.prepare(spec);
    lowPassFilter.reset();
    highPassFilter.reset();
    lowPassFilter.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
    lowPassFilter.setCutoffFrequency(10000.0f);
    lowPassFilter.setResonance(1.0f);
    highPassFilter.setType(juce::dsp::StateVariableTPTFilterType::highpass);
    highPassFilter.setCutoffFrequency(20.0f);
    highPassFilter.setResonance(1.0f);

    levelSmootherLeft.reset(sampleRate, 0.5);
    levelSmootherLeft.setCurrentAndTargetValue(-100.0f);
    levelSmootherRight.reset(sampleRate, 0.5);
    levelSmootherRight.setCurrentAndTargetValue(-100.0f);
    outputLevelLeft.store(-100.0f);
    outputLevelRight.store(-100.0f);
}

void QmSaturationPluginAudioProcessor::armBypassRamp()
{
    const float bypass = cachedBypass.load();
    const float target = bypass != 0.0f ? 1.0f : 0.0f;
    if (lastBypassTarget != -1.0f && lastBypassTarget == target)
        return;

    const float start = (bypass == 0.0f || lastBypassTarget == -1.0f) ? 1.0f : 0.0f;
    lastBypassTarget = target;
    bypassRamp.reset(zundrel::rampSteps(zundrel::rampSecondsFor(oversamplingFactor.load()).bypass, lastSampleRate));
    bypassRamp.setCurrentAndTargetValue(start);
    bypassRamp.setTargetValue(target);
}

void QmSaturationPluginAudioProcessor::armMixTopologyRamp()
{
    const float target = toggleLeftOn.load() ? 1.0f : 0.0f;
    if (lastToggleLeftTarget != -1.0f && lastToggleLeftTarget == target)
        return;

    const float start = lastToggleLeftTarget == -1.0f ? 1.0f : 0.0f;
    lastToggleLeftTarget = target;
    prePostRamp.reset(
        zundrel::rampSteps(zundrel::rampSecondsFor(oversamplingFactor.load()).mixTopology, lastSampleRate));
    prePostRamp.setCurrentAndTargetValue(start);
    prePostRamp.setTargetValue(1.0f);
}

void QmSaturationPluginAudioProcessor::updateFilterStageForBlock()
{
    cachedFrequency.store(loadRaw(apvts, zundrel::params::frequency));
}

float QmSaturationPluginAudioProcessor::filterSample(int, float x) noexcept
{
    return x;
}

void QmSaturationPluginAudioProcessor::armStyleCrossfade()
{
    const float style = cachedSaturationStyle.load();
    if (style != lastStyle)
    {
        previousStyle = lastStyle;
        styleRamp.reset(zundrel::rampSteps(zundrel::rampSecondsFor(oversamplingFactor.load()).style, lastSampleRate));
        styleRamp.setCurrentAndTargetValue(0.0f);
        styleRamp.setTargetValue(1.0f);
        lastStyle = style;
    }
    styleDrive = cachedInputGain.load();
    styleGain = 0.85f;
}

float QmSaturationPluginAudioProcessor::saturate(float filtered) noexcept
{
    if (styleRamp.isSmoothing())
        styleRamp.getNextValue();
    return filtered;
}

float QmSaturationPluginAudioProcessor::clip(float out) const noexcept
{
    return out;
}

void QmSaturationPluginAudioProcessor::measureOutputLevels(const juce::AudioBuffer<float>&) {}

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

    refreshMirrors();
    updateFilterStageForBlock();
    armBypassRamp();

    juce::dsp::AudioBlock<float> hostBlock(buffer);
    const int factor = oversamplingFactor.load();
    const bool oversampled = factor >= 2;
    juce::dsp::AudioBlock<float> work = oversampled ? oversampler->processSamplesUp(hostBlock) : hostBlock;

    armStyleCrossfade();
    armMixTopologyRamp();

    const float mix = cachedMix.load();
    const float outputGain = zundrel::outputGainFactor(cachedOutputGain.load());
    const float compensation = zundrel::bandGainCompensation(cachedInputGain.load());
    const float inputWeight = 0.7f * (1.0f - mix) + 0.4f * mix;
    const bool leftOn = toggleLeftOn.load();
    const int workSamples = static_cast<int>(work.getNumSamples());
    const int channels = juce::jmin(ins, static_cast<int>(work.getNumChannels()));

    for (int channel = 0; channel < channels; ++channel)
    {
        float* samples = work.getChannelPointer(static_cast<size_t>(channel));
        for (int i = 0; i < workSamples; ++i)
        {
            const float x = samples[i];
            const float f = filterSample(channel, x);
            samples[i] = f;
            float tap = leftOn ? x : f;

            if (prePostRamp.isSmoothing())
            {
                const float a0 = prePostRamp.getCurrentValue();
                tap = leftOn ? a0 * x + (1.0f - a0) * f : a0 * f + (1.0f - a0) * x;
            }

            const float y = saturate(f);
            const float a = prePostRamp.getNextValue();
            const float parallel = inputWeight * ((1.0f - mix) * x + mix * tap + mix * y);
            float out;
            if (leftOn)
            {
                if (prePostRamp.isSmoothing())
                {
                    const float added = compensation * ((1.0f - 0.27f * mix) * tap + 0.27f * mix * y);
                    out = a * added + (1.0f - a) * parallel;
                }
                else
                {
                    const double m = mix;
                    out = static_cast<float>(compensation * ((1.0 - 0.27 * m) * tap + 0.27 * m * y));
                }
            }
            else
            {
                if (prePostRamp.isSmoothing())
                {
                    const float added = compensation * ((1.0f - 0.27f * mix) * tap + 0.27f * mix * y);
                    out = a * parallel + (1.0f - a) * added;
                }
                else
                {
                    out = parallel;
                }
            }

            const float c = clip(out * outputGain);
            samples[i] = c;

            if (bypassRamp.isSmoothing())
            {
                const float b = bypassRamp.getNextValue();
                if (bypassRamp.isSmoothing())
                    samples[i] = b * c + (1.0f - b) * x;
            }
            if (cachedBypass.load() == 0.0f && !bypassRamp.isSmoothing())
                samples[i] = x;
        }
    }

    if (oversampled)
        oversampler->processSamplesDown(hostBlock);

    measureOutputLevels(buffer);
}

// The plug-in format wrappers create the processor through this entry point.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QmSaturationPluginAudioProcessor();
}
