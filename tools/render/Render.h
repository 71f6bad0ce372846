#pragma once

#include "tools/render/ParameterValues.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QmSaturationPluginAudioProcessor;

// Rendering one audio file through a fresh instance of the plug-in's processor.
namespace zundrel::render
{
struct RenderSettings
{
    juce::File preset; // File() for none
    std::vector<ParameterValue> values;
    std::optional<int> oversampling; // unset: keep the factor the instance read from its settings file
    int blockSize = 512;
    double tailSeconds = 0.0;
    bool floatOutput = false;
    bool stereoOut = false;
};

// A fresh processor with the preset loaded as the plug-in loads it, then the --set values applied. Must run on the
// message thread, like the plug-in's own construction and preset loads.
std::unique_ptr<QmSaturationPluginAudioProcessor> createConfiguredProcessor(const RenderSettings& settings);

// The sample counts of a render. The processor delays its output by `latency` samples, so it is fed that many
// samples (of silence) more than the output needs, and the first `latency` samples it produces are dropped.
struct RenderPlan
{
    juce::int64 outputFrames = 0;    // the input's length plus the tail
    juce::int64 processedFrames = 0; // outputFrames + latency
    int latency = 0;
};

RenderPlan planRender(juce::int64 inputFrames, double sampleRate, double tailSeconds, int latency);

// Opens a WAV, AIFF or FLAC file as the Standalone app's player opens it; null with a message naming its path when it
// is missing, not readable audio of one or two channels, or announces more audio than it holds.
std::unique_ptr<juce::AudioFormatReader> openInput(const juce::File& file, std::string& error);

// Input samples that the plug-in takes as silence (NaN, infinities, magnitudes of unusableInputMagnitude and more):
// how many, and the first of them.
struct UnusableInput
{
    juce::int64 count = 0;
    juce::int64 firstFrame = -1;
    int firstChannel = 0;
    float firstValue = 0.0f;
};

// "3 input samples were NaN, ... and were rendered as silence; the first, NaN, at 0.020833 s (frame 1000) of channel
// 1", for a render at `sampleRate`.
std::string describeUnusableInput(const UnusableInput& unusable, double sampleRate);

struct RenderResult
{
    bool ok = false;
    std::string error;
    juce::int64 frames = 0; // frames written
    double sampleRate = 0.0;
    int inputChannels = 0;
    int outputChannels = 0;
    int oversampling = 1;
    int latency = 0;
    UnusableInput unusable;
};

// Renders input into output (a WAV file) through the processor, prepared here for the file's rate and layout.
// Runs on any thread. framesDone grows as the render advances; a set cancel flag stops it, leaving no output.
RenderResult renderFile(QmSaturationPluginAudioProcessor& processor, const juce::File& input, const juce::File& output,
                        const RenderSettings& settings, std::atomic<juce::int64>& framesDone,
                        const std::atomic<bool>& cancel);
} // namespace zundrel::render
