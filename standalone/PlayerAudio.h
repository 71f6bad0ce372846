#pragma once

#include "standalone/FilePlayback.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace zundrel::standalone
{
// Where the processor's input comes from.
enum class Source
{
    file,
    input
};

// The Standalone app's audio callback: the player's file or the device's input through the processor to the
// device's outputs. Nothing in the callback allocates, waits or touches a file: the file arrives through the
// playback's queue, and while the processor is being prepared again (it holds its own callback lock then) the
// block is skipped and the outputs are silent instead of waiting for it.
class PlayerAudio : public juce::AudioIODeviceCallback
{
public:
    PlayerAudio(juce::AudioProcessor& processor, FilePlayback& playback);

    void setSource(Source newSource) noexcept { source.store(newSource); }
    Source getSource() const noexcept { return source.load(); }

    // Live input is muted by default, so that a microphone near the speakers does not feed back.
    void setInputMuted(bool muted) noexcept { inputMuted.store(muted); }
    bool isInputMuted() const noexcept { return inputMuted.load(); }

    // Message thread, with no callback running: prepares the processor, the playback and the buffers.
    void prepare(double sampleRate, int maximumBlockSize);
    void release();

    // Audio thread: one device callback.
    void process(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                 int numFrames) noexcept;

    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numFrames,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;

private:
    void processSlice(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int offset,
                      int numFrames) noexcept;

    juce::AudioProcessor& processor;
    FilePlayback& playback;
    std::atomic<Source> source{Source::file};
    std::atomic<bool> inputMuted{true};
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int blockSize = 0;
};
} // namespace zundrel::standalone
