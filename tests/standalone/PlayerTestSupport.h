#pragma once

#include "audiofiles/AudioFileReading.h"
#include "processor/PluginProcessor.h"
#include "standalone/FilePlayback.h"
#include "standalone/PlayerAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace zundrel::test
{
inline juce::File demoClip()
{
    return juce::File(ZUNDREL_SOURCE_DIR).getChildFile("resources/demo/demo.wav");
}

inline std::unique_ptr<juce::AudioFormatReader> openOrFail(const juce::File& file)
{
    juce::String error;
    auto reader = audiofiles::openAudioFile(file, file.getFileName(), error);
    EXPECT_NE(reader, nullptr) << error;
    return reader;
}

// Waits for the playback's reading thread (which a loaded machine may delay) to queue `frames` frames; false if it has
// not within 20 s.
inline bool waitForFrames(const standalone::FilePlayback& playback, int frames)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (playback.framesReady() < frames)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The Standalone app's source chain without a device: a file through the playback's queue and the audio callback into
// the processor, pulled block by block as a device pulls it.
struct PlayerChain
{
    static constexpr int blockSize = 512;

    // startSettled: the processor starts as in an offline run, settled instead of fading into its style, as it does
    // in zundrel-render, so that the two can be compared from the first sample.
    PlayerChain(double deviceRate, const juce::File& file, bool loop, int oversampling, bool startSettled = false)
    {
        processor->oversamplingFactor.store(oversampling);
        processor->setNonRealtime(startSettled);
        audio.prepare(deviceRate, blockSize);
        playback.setFile(openOrFail(file));
        playback.setLooping(loop);
        thread.startThread();
        playback.play();
    }

    ~PlayerChain() { thread.stopThread(5000); }

    juce::AudioBuffer<float> pull(int frames)
    {
        juce::AudioBuffer<float> out(2, frames);
        for (int position = 0; position < frames; position += blockSize)
        {
            const int n = std::min(blockSize, frames - position);
            // Waits for the reading thread, so that nothing is lost to an underrun.
            EXPECT_TRUE(waitForFrames(playback, n)) << "the reading thread fell behind at frame " << position;
            float* outputs[] = {out.getWritePointer(0, position), out.getWritePointer(1, position)};
            audio.process(nullptr, 0, outputs, 2, n);
        }
        return out;
    }

    juce::TimeSliceThread thread{"player test reader"};
    std::unique_ptr<QmSaturationPluginAudioProcessor> processor = std::make_unique<QmSaturationPluginAudioProcessor>();
    standalone::FilePlayback playback{thread};
    standalone::PlayerAudio audio{*processor, playback};
};
} // namespace zundrel::test
