#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zundrel::standalone
{
class Resampler;

// Plays an audio file at the device's rate. A reading thread reads the file, resamples it when its rate differs from
// the device's and queues it in chunks; the audio thread only copies queued chunks out. Between the two there is a
// lock-free single-producer, single-consumer queue and a few atomics, so render() never waits, allocates or touches
// the file. Every transport change (new file, seek, stop, new device rate) starts a new generation: chunks of an
// older generation still queued are dropped by the audio thread instead of being played.
class FilePlayback : private juce::TimeSliceClient
{
public:
    static constexpr int chunkFrames = 512;
    // About 5.5 s at 48 kHz: enough to ride out a reading thread that a busy machine leaves waiting for seconds.
    static constexpr int queuedChunks = 512;

    // The reading thread is the caller's, so that several players can share one; it need not be running yet.
    explicit FilePlayback(juce::TimeSliceThread& readingThread);
    ~FilePlayback() override;

    // Message thread. The device's rate; until it is known nothing is read.
    void prepare(double deviceRate);

    // Message thread. Replaces the file (one or two channels) and rewinds; whether it plays is left as it was.
    void setFile(std::unique_ptr<juce::AudioFormatReader> reader);
    void play();
    void pause();
    void stop(); // pause and rewind
    void seek(juce::int64 sourceFrame);
    void setLooping(bool shouldLoop);

    bool hasFile() const noexcept { return lengthFrames.load() > 0; }
    bool isPlaying() const noexcept { return playing.load(); }
    bool isLooping() const noexcept { return looping.load(); }
    double getFileRate() const noexcept { return fileRate.load(); }
    juce::int64 getLengthFrames() const noexcept { return lengthFrames.load(); }
    // The file frame now coming out of the audio thread.
    juce::int64 getPosition() const noexcept { return position.load(); }
    // True once after the end of a file that does not loop has been played.
    bool takeEndReached() noexcept { return endReached.exchange(false); }
    // The frames played as silence since the last call because the reading thread had fallen behind.
    juce::int64 takeFramesMissed() noexcept { return framesMissed.exchange(0); }

    // Audio thread: the next numFrames frames into left and right; silence while paused, without a file, and where
    // the reading thread has fallen behind.
    void render(float* left, float* right, int numFrames) noexcept;

    // Frames queued for the current generation and ready to play; the largest int once the file's end is queued.
    int framesReady() const noexcept;

private:
    struct Chunk
    {
        std::array<float, chunkFrames> left{};
        std::array<float, chunkFrames> right{};
        int frames = 0;
        juce::int64 sourceStart = 0; // the file frame at the chunk's first frame
        std::uint32_t generation = 0;
        bool lastOfFile = false; // nothing follows: the file ended and does not loop
    };

    int useTimeSlice() override;
    void startGeneration(juce::int64 sourceFrame); // with producerLock held
    bool produceChunk(Chunk& chunk);               // with producerLock held; false when there is nothing to produce
    int readCyclic(float* left, float* right, int frames, bool& ended);

    juce::TimeSliceThread& thread;

    // Shared with the audio thread.
    std::vector<Chunk> chunks;
    juce::AbstractFifo queue{queuedChunks};
    std::atomic<std::uint32_t> generation{0};
    std::atomic<bool> playing{false};
    std::atomic<bool> looping{true};
    std::atomic<bool> endReached{false};
    std::atomic<juce::int64> framesMissed{0};
    std::atomic<juce::int64> position{0};
    std::atomic<juce::int64> lengthFrames{0};
    std::atomic<double> fileRate{0.0};
    std::atomic<double> framesPerDeviceFrame{1.0}; // file frames per device frame

    // The audio thread's place in the chunk at the front of the queue, and the generation it last played from.
    int frontOffset = 0;
    std::uint32_t deliveringGeneration = 0;

    // Shared by the message thread and the reading thread.
    std::mutex producerLock;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<Resampler> resampler;
    double deviceRate = 0.0;
    juce::int64 seekTarget = 0;
    std::uint32_t producedGeneration = 0;
    bool producing = false;          // the current generation still has chunks to make
    juce::int64 readPosition = 0;    // the next file frame to read
    juce::int64 outputSinceSeek = 0; // device frames produced since the generation started
};
} // namespace zundrel::standalone
