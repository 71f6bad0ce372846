#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "processor/HostValuePublisher.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor_BandFilter.h"
#include "processor/PluginProcessor_ClippingAlgos.h"
#include "processor/PluginProcessor_MixStage.h"
#include "processor/PluginProcessor_Oversampling.h"
#include "processor/PluginProcessor_Pause.h"
#include "processor/PluginProcessor_SaturationAlgos.h"
#include "processor/StateTree.h"

namespace zundrel
{
// The parameters' value atomics, found once at construction so that no block looks a parameter up by its ID.
struct ParameterValues
{
    std::atomic<float>* frequency = nullptr;
    std::atomic<float>* resonance = nullptr;
    std::atomic<float>* bandwidth = nullptr;
    std::atomic<float>* mix = nullptr;
    std::atomic<float>* inputGain = nullptr;
    std::atomic<float>* outputGain = nullptr;
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* toggleLeft = nullptr;
    std::atomic<float>* toggleRight = nullptr;
    std::atomic<float>* saturationStyle = nullptr;
    std::atomic<float>* clippingFlag = nullptr;
};

ParameterValues findParameterValues(const juce::AudioProcessorValueTreeState& state);

// The parameters' values as one block reads them.
struct ParameterSnapshot
{
    float frequency, resonance, bandwidth, mix, inputGain, outputGain, bypass, toggleLeft, toggleRight, saturationStyle,
        clippingFlag;

    // Bit for bit, as the chain sees them.
    bool operator==(const ParameterSnapshot& other) const noexcept;
};

ParameterSnapshot readParameters(const ParameterValues& values) noexcept;
} // namespace zundrel

class QmSaturationPluginAudioProcessor : public juce::AudioProcessor, private juce::AsyncUpdater
{
public:
    QmSaturationPluginAudioProcessor();
    ~QmSaturationPluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;

    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The settings menu stores a new oversamplingFactor, raises oversamplingChanged, then calls this (message
    // thread): the message thread re-prepares the chain for the new factor once, soon after.
    void oversamplingChangeRequested();
    // Re-prepares for a pending oversampling change now; does nothing without one.
    void applyOversamplingChange();

    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Set one switch parameter with host notification and its mirror at once (called by the editor).
    void updateBypassButtonToggle(bool on);
    void updateLeftToggleSwitch(bool on);
    void updateRightToggleSwitch(bool on);

    // Copies every parameter's real value into its audio-thread mirror (block start, preset load, state restore).
    void refreshMirrors();

    // Preset state and operations (PluginProcessor_PresetHandling.cpp, PluginProcessor_FirstTimeRun.cpp).
    void putCurrentPresetIntoAPVTS(const juce::String& presetPath);
    void refreshPresets();
    void refreshPresetsVectorWithoutUpdatingAPVTS();
    void loadPreset(const juce::File& presetFile);
    // Returns whether the user preset file now holds the live state. A save that wrote nothing (a name with no legal
    // character left, a folder or disk that refuses the write) changes neither the list nor the current preset.
    bool savePresetToDisc(const juce::String& typedName);
    bool hasCurrentPreset() const;

    // The preset names are guarded by presetNameLock: the host may restore state on its own thread while the
    // editor reads the name on the message thread. Read them only through these accessors.
    juce::String getPresetDisplayName() const;
    juce::String getUserPresetString() const;

    juce::AudioProcessorValueTreeState apvts;

private:
    const zundrel::ParameterValues parameterValues;

    // Guards the parameter-state tree (apvts.state) against the host's state calls on threads of their own while the
    // message thread's preset operations read and write it. Never taken by the audio thread, which reads only the
    // parameters' atomics. Recursive because restoring notifies the host of every parameter from inside the
    // restore, and a host may ask for the state again from that notification.
    mutable std::recursive_mutex stateTreeLock;

    // Serialises every re-preparation of the chain: a host's prepareToPlay and releaseResources on threads of its
    // choosing, and the message thread's re-preparation after an oversampling change (which a host may meet with its
    // own prepareToPlay, as Ardour's engine thread does after an export). Never taken by the audio thread, which a
    // re-preparation keeps out through the framework's suspension (or the host by its own contract). Recursive
    // because a preparation tells the host of its latency, and a host may re-activate the plug-in from inside that
    // notification, on the same thread.
    std::recursive_mutex preparationLock;

    mutable std::mutex presetNameLock;
    juce::String userPresetString{zundrel::presets::noStateRestoredName};
    juce::String presetDisplayName;

public:
    // Set after both names were assigned; the editor's timer exchanges it back to false.
    std::atomic<bool> presetNameChanged{false};
    // Cleared at construction when a preset folder is missing and cannot be created.
    std::atomic<bool> presetFoldersReady{true};

    std::atomic<float> cachedFrequency{DEFAULT_FREQUENCY};
    std::atomic<float> cachedResonance{DEFAULT_RESONANCE};
    std::atomic<float> cachedBandwidth{DEFAULT_BANDWIDTH};
    std::atomic<float> cachedMix{0.6614173f};
    std::atomic<float> cachedInputGain{0.8267717f};
    std::atomic<float> cachedOutputGain{1.91f};
    std::atomic<float> clipCurveSelector{0.0f};
    std::atomic<float> cachedSaturationStyle{0.0f};
    std::atomic<bool> toggleLeftOn{true};
    std::atomic<float> cachedBypass{1.0f};
    std::atomic<float> cachedToggleLeft{1.0f};
    std::atomic<float> cachedToggleRight{0.0f};
    std::atomic<int> guiSize{2};
    std::atomic<bool> clippingOn{false};
    std::atomic<int> oversamplingFactor{1};
    // Set by the settings menu after it changed oversamplingFactor; consumed by applyOversamplingChange.
    std::atomic<bool> oversamplingChanged{false};
    std::atomic<float> outputLevelLeft{-100.0f};
    std::atomic<float> outputLevelRight{-100.0f};

    // Absolute paths of all presets, factory presets then user presets, each in natural order, and the current
    // one (end() for none). Message thread only.
    std::vector<std::string> presetFilePaths;
    std::vector<std::string>::iterator currentPresetPosition{presetFilePaths.end()};

private:
    void handleAsyncUpdate() override;

    // Folder, settings file, factory presets and preset list, then the two settings.
    void prepareFirstTimeRunAndSettings();

    // Assigns both preset names under the lock, then raises presetNameChanged.
    void setPresetNames(const juce::String& name);
    // Makes presetFile current and names it, if it is in the list.
    void selectPresetIfListed(const juce::File& presetFile, const juce::String& displayName);

    void setSwitchParameter(const char* parameterId, std::atomic<float>& mirror, bool on);

    void refreshMirrors(const zundrel::ParameterSnapshot& parameters);

    // One block of at most lastBlockSize samples through the whole chain; larger host blocks are cut into these.
    // `settle` puts the fades and the glide at their ends before the slice (see settleRequested); `silentInput` says
    // whether its input channels hold nothing but +0.
    void processSlice(juce::dsp::AudioBlock<float> hostBlock, int numInputChannels, bool settle, bool silentInput,
                      const zundrel::ParameterSnapshot& parameters);

    // Silence costs nothing. A slice of silent input, during which no fade or glide runs, that leaves every filter
    // state bit for bit as it found it is recorded: the chain is at a fixed point, and the next silent slice of the
    // same length with the same parameters would compute exactly the same output and states again. Such slices
    // replay the recording instead (the output, and the levels for the meter's fall).
    bool replaysSilence(const juce::dsp::AudioBlock<float>& hostBlock, bool silentInput,
                        const zundrel::ParameterSnapshot& parameters) const noexcept;
    void replaySilence(juce::dsp::AudioBlock<float>& hostBlock, const zundrel::ParameterSnapshot& parameters);
    bool fadeOrGlideRunning() const noexcept;
    bool canRecordSilence() const noexcept;
    bool chainSeesEveryState(const juce::dsp::AudioBlock<float>& hostBlock) const noexcept;
    void saveChainStates() noexcept;
    bool chainStatesUnchanged() const noexcept;
    void recordSilence(const juce::dsp::AudioBlock<float>& hostBlock, const zundrel::StereoLevels& levels,
                       const zundrel::ParameterSnapshot& parameters);
    void updateFilterStageForBlock(bool jumpToTarget, float rawFrequency);
    void armStyleCrossfade();
    zundrel::MixSettings mixSettings() const noexcept;
    void recoverFromNonFiniteState(const juce::dsp::AudioBlock<float>& hostBlock, int numChannels, int numWorkSamples);
    // Measures the block's levels and publishes them with the meter's ballistics.
    zundrel::StereoLevels measureOutputLevels(const juce::dsp::AudioBlock<float>& hostBlock);
    void publishOutputLevels(const zundrel::StereoLevels& levels, int numSamples);

    // The band filters and the oversampler compute exactly what juce::dsp::StateVariableTPTFilter<float> and
    // juce::dsp::Oversampling<float> compute; on x86-64 both channels run in one SIMD register.
    zundrel::BandFilter lowPassFilter;
    zundrel::BandFilter highPassFilter;
    int lastBlockSize = 0;
    double lastSampleRate = 0.0;
    std::unique_ptr<zundrel::Oversampler> oversampler;
    juce::SmoothedValue<float> levelSmootherLeft{-100.0f};
    juce::SmoothedValue<float> levelSmootherRight{-100.0f};
    zundrel::LinearRamp styleRamp{0.0f};
    float lastStyle = -1.0f;
    float previousStyle = -1.0f;
    // Mix topologies, output gain, clipping, and the mix-topology and bypass crossfades (prePostRamp,
    // lastToggleLeftTarget, bypassRamp, lastBypassTarget).
    zundrel::MixStage mixStage;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> frequencySmoother{1.0f};
    float lastRawFrequency = 0.0f;

    // A restored state or an offline render starts with the fades and the glide at their ends, as a plug-in that has
    // been running with those settings sounds; a change while audio runs live still fades. Set by
    // setStateInformation on a host thread, taken by the next block.
    std::atomic<bool> settleRequested{false};
    // Until the first block after prepareToPlay: a run that starts offline starts settled.
    bool startOfRun = true;
    // A host's re-activation (releaseResources, then prepareToPlay) starts settled as well; the processor's own
    // re-preparation for a new oversampling factor does not count.
    bool released = false;
    // Processing that resumes after a pause starts settled (PluginProcessor_Pause.h). The clock is replaceable so
    // that tests can model pauses without waiting.
    zundrel::PauseClock::time_point (*pauseClockNow)() noexcept = &zundrel::PauseClock::now;
    zundrel::PauseClock::time_point lastBlockStart{};
    int lastProcessedLength = 0; // 0 until a block has been processed since prepareToPlay

    // The recorded silent slice (see replaysSilence); sized in prepareToPlay. Test code turns replaying off to
    // compare with the whole chain.
    struct SilenceRecording
    {
        std::vector<float> startStates; // the filters' states when the slice began
        std::vector<float> output;      // the slice's output, channel after channel
        zundrel::StereoLevels levels{};
        zundrel::ParameterSnapshot parameters{};
        int length = 0;
        int numChannels = 0;
        bool valid = false;
    };
    SilenceRecording silence;
    bool replaySilenceEnabled = true;

    // Factor the oversampler and the filters were last prepared for (the live setting may already differ until the
    // timer re-prepares).
    int preparedFactor = 1;

    // Per-block values of the style stage.
    zundrel::StyleParams styleParams = zundrel::makeStyleParams(0, 0.0f);

    // Per-channel scratch of one working block, sized in prepareToPlay: the filtered band, the style of the band and,
    // during a style crossfade, the outgoing style of the band.
    std::vector<float> bandScratch;
    std::vector<float> styledScratch;
    std::vector<float> outgoingScratch;

    // Last, so that it is built after the parameters and stops listening to them first.
    zundrel::HostValuePublisher hostValuePublisher{*this};

    friend struct ProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QmSaturationPluginAudioProcessor)
};
