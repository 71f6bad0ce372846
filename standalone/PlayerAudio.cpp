/*
 * Runs each device callback through the processor in slices no larger than the block size given to
 * prepare. Each slice fills a two-channel buffer from the file playback, the device input or
 * silence, runs processBlock only when the processor's callback lock can be taken without waiting,
 * and copies the result to the first two outputs, zeroing the others. prepare must run before
 * callbacks, since it sizes the buffer each slice writes into.
 */
#include "standalone/PlayerAudio.h"

#include <algorithm>
#include <cstring>

namespace zundrel::standalone
{
namespace
{
constexpr int processorChannels = 2;
}

PlayerAudio::PlayerAudio(juce::AudioProcessor& processorToPlay, FilePlayback& playbackToPlay)
    : processor(processorToPlay), playback(playbackToPlay)
{
}

void PlayerAudio::prepare(double sampleRate, int maximumBlockSize)
{
    // At least one frame, so the slicing loop in process always advances.
    blockSize = std::max(1, maximumBlockSize);
    buffer.setSize(processorChannels, blockSize);
    midi.ensureSize(256);
    playback.prepare(sampleRate);
    // The processor is told the rate and block size before prepareToPlay runs with them.
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);
}

void PlayerAudio::release()
{
    processor.releaseResources();
}

void PlayerAudio::process(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                          int numFrames) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    // Example: 1000 frames with a block size of 512 run as slices of 512 and 488.
    for (int offset = 0; offset < numFrames; offset += blockSize)
        processSlice(inputs, numInputs, outputs, numOutputs, offset, std::min(blockSize, numFrames - offset));
}

void PlayerAudio::processSlice(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                               int offset, int numFrames) noexcept
{
    auto* left = buffer.getWritePointer(0);
    auto* right = buffer.getWritePointer(1);
    const auto bytes = sizeof(float) * static_cast<std::size_t>(numFrames);

    if (source.load() == Source::file)
    {
        playback.render(left, right, numFrames);
    }
    else if (numInputs == 0 || inputMuted.load())
    {
        std::memset(left, 0, bytes);
        std::memset(right, 0, bytes);
    }
    else
    {
        // A mono input feeds both channels.
        std::memcpy(left, inputs[0] + offset, bytes);
        // With one input, min(1, 0) picks input 0 for the right channel too.
        std::memcpy(right, inputs[std::min(1, numInputs - 1)] + offset, bytes);
    }

    bool processed = false;
    {
        // Never waits: if the processor holds its callback lock the slice is skipped and its
        // outputs are silent.
        const juce::ScopedTryLock lock(processor.getCallbackLock());
        if (lock.isLocked() && !processor.isSuspended())
        {
            // Wraps the buffer's channels at this slice's length without copying them.
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), processorChannels, numFrames);
            midi.clear();
            processor.processBlock(block, midi);
            processed = true;
        }
    }

    for (int c = 0; c < numOutputs; ++c)
    {
        if (outputs[c] == nullptr)
            continue;
        // Outputs past the processor's two channels, and every output of a skipped slice, get
        // silence.
        if (processed && c < processorChannels)
            std::memcpy(outputs[c] + offset, buffer.getReadPointer(c), bytes);
        else
            std::memset(outputs[c] + offset, 0, bytes);
    }
}

void PlayerAudio::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    prepare(device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples());
}

void PlayerAudio::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                                   int numOutputs, int numFrames,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    process(inputs, numInputs, outputs, numOutputs, numFrames);
}

void PlayerAudio::audioDeviceStopped()
{
    release();
}
} // namespace zundrel::standalone
