/*
 * Moves a file's audio from a reading thread to the audio thread. useTimeSlice reads through
 * readCyclic, resamples in produceChunk when the rates differ, and pushes chunks into a fixed ring
 * of Chunk slots, each tagged with the generation current when it was made; render copies them out
 * on the audio thread. The transport calls change state under producerLock, bump the generation
 * through startGeneration and then notify the thread, and render drops any queued chunk whose
 * generation is stale. position is written on both sides: set at each new generation, then
 * advanced by render as chunks play.
 */
#include "standalone/FilePlayback.h"

#include "standalone/Resampler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace zundrel::standalone
{
namespace
{
// How long the reading thread waits when there is nothing to do: no file, no device rate yet, or
// the current generation has no chunks left to make.
constexpr int readingThreadIdleMs = 20;
// Caps the chunks made in one slice, since producerLock is held for the whole slice and the thread
// may be shared.
constexpr int chunksPerSlice = 8;
} // namespace

FilePlayback::FilePlayback(juce::TimeSliceThread& readingThread)
    : thread(readingThread), chunks(static_cast<std::size_t>(queuedChunks))
{
    thread.addTimeSliceClient(this);
}

FilePlayback::~FilePlayback()
{
    thread.removeTimeSliceClient(this);
}

void FilePlayback::prepare(double newDeviceRate)
{
    {
        const std::lock_guard<std::mutex> lock(producerLock);
        deviceRate = newDeviceRate;
        // The resampler's ratio depends on the device rate, so it is dropped and useTimeSlice
        // builds a fresh one for the new generation.
        resampler.reset();
        // Restarting at the current position refills the queue at the new rate from where playback
        // stands.
        startGeneration(position.load());
    }
    thread.notify();
}

void FilePlayback::setFile(std::unique_ptr<juce::AudioFormatReader> newReader)
{
    {
        const std::lock_guard<std::mutex> lock(producerLock);
        reader = std::move(newReader);
        resampler.reset();
        // Storing zero without a reader makes hasFile() false, so play() refuses until a file is
        // set.
        fileRate.store(reader != nullptr ? reader->sampleRate : 0.0);
        lengthFrames.store(reader != nullptr ? reader->lengthInSamples : 0);
        startGeneration(0);
    }
    thread.notify();
}

void FilePlayback::play()
{
    if (hasFile())
        playing.store(true);
}

void FilePlayback::pause()
{
    playing.store(false);
}

void FilePlayback::stop()
{
    playing.store(false);
    seek(0);
}

void FilePlayback::seek(juce::int64 sourceFrame)
{
    {
        const std::lock_guard<std::mutex> lock(producerLock);
        // Example: with 1000 frames, seeking to 5000 lands on 999; without a file the upper bound
        // is max(0, -1) = 0, so every seek lands on 0.
        startGeneration(std::clamp<juce::int64>(sourceFrame, 0, std::max<juce::int64>(0, lengthFrames.load() - 1)));
    }
    thread.notify();
}

void FilePlayback::setLooping(bool shouldLoop)
{
    // What is queued was read with the old setting (past the end, or not): it is read again from where it plays.
    if (looping.exchange(shouldLoop) != shouldLoop)
        seek(position.load());
}

void FilePlayback::startGeneration(juce::int64 sourceFrame)
{
    seekTarget = sourceFrame;
    position.store(sourceFrame);
    // Bumped last, after seekTarget is set: render then drops every chunk already queued, and
    // useTimeSlice restarts reading at seekTarget on its next slice.
    generation.fetch_add(1);
}

int FilePlayback::framesReady() const noexcept
{
    const auto current = generation.load();
    int frames = 0;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // Only looks at the ready slots without consuming them; the two ranges cover a ring that wraps
    // past its end.
    queue.prepareToRead(queue.getNumReady(), start1, size1, start2, size2);
    for (const auto& [start, size] : {std::pair{start1, size1}, std::pair{start2, size2}})
        for (int i = start; i < start + size; ++i)
        {
            const auto& chunk = chunks[static_cast<std::size_t>(i)];
            if (chunk.generation != current)
                continue;
            if (chunk.lastOfFile)
                return std::numeric_limits<int>::max();
            frames += chunk.frames;
        }
    // frontOffset is the part of the front chunk render has already played.
    return frames - frontOffset;
}

void FilePlayback::render(float* left, float* right, int numFrames) noexcept
{
    int written = 0;
    for (;;)
    {
        int start = 0, size1 = 0, start2 = 0, size2 = 0;
        queue.prepareToRead(1, start, size1, start2, size2);
        if (size1 == 0)
            break;

        const auto& chunk = chunks[static_cast<std::size_t>(start)];
        // Loaded after the chunk was taken from the queue, so it is never older than the chunk's own generation.
        if (chunk.generation != generation.load())
        {
            // Stale chunks are drained before the playing check, so even while paused they are
            // freed for the reading thread to refill.
            frontOffset = 0;
            queue.finishedRead(1);
            continue;
        }
        if (!playing.load() || written == numFrames)
            break;

        deliveringGeneration = chunk.generation;
        // Example: 256 frames wanted, a 512-frame chunk already read up to 384: 128 frames are
        // copied now.
        const int frames = std::min(numFrames - written, chunk.frames - frontOffset);
        std::memcpy(left + written, chunk.left.data() + frontOffset, sizeof(float) * static_cast<std::size_t>(frames));
        std::memcpy(right + written, chunk.right.data() + frontOffset,
                    sizeof(float) * static_cast<std::size_t>(frames));
        written += frames;
        frontOffset += frames;

        const auto length = lengthFrames.load();
        // Device frames played are turned back into file frames; example: sourceStart 1000,
        // frontOffset 256, 0.91875 file frames per device frame gives 1000 + 235 = 1235, and the
        // modulo wraps it when a looping chunk crosses the file's end.
        const auto played = chunk.sourceStart + static_cast<juce::int64>(frontOffset * framesPerDeviceFrame.load());
        position.store(length > 0 ? played % length : 0);

        if (frontOffset == chunk.frames)
        {
            const bool ended = chunk.lastOfFile;
            frontOffset = 0;
            queue.finishedRead(1);
            if (ended)
            {
                // The last chunk of a file that does not loop has played: playback stops and the
                // rest of the block is silence.
                playing.store(false);
                endReached.store(true);
                break;
            }
        }
    }

    if (written < numFrames)
    {
        // Still playing a generation that had begun to arrive, with nothing queued: the reading thread has fallen
        // behind. The wait for a new file's or a seek's first chunk is not counted.
        if (playing.load() && deliveringGeneration == generation.load())
            framesMissed.fetch_add(numFrames - written);
        const auto rest = sizeof(float) * static_cast<std::size_t>(numFrames - written);
        std::memset(left + written, 0, rest);
        std::memset(right + written, 0, rest);
    }
}

int FilePlayback::useTimeSlice()
{
    const std::lock_guard<std::mutex> lock(producerLock);
    // Nothing is read until both a file and the device's rate are known.
    if (reader == nullptr || deviceRate <= 0.0)
        return readingThreadIdleMs;

    const auto current = generation.load();
    // A new generation restarts reading at seekTarget and recomputes the rate conversion; example:
    // a 44100 Hz file on a 48000 Hz device gives 0.91875 file frames per device frame and a
    // resampler ratio of about 1.088.
    if (producedGeneration != current)
    {
        producedGeneration = current;
        readPosition = seekTarget;
        outputSinceSeek = 0;
        producing = true;
        framesPerDeviceFrame.store(reader->sampleRate / deviceRate);
        if (reader->sampleRate == deviceRate)
            resampler.reset();
        else if (resampler == nullptr)
            resampler = std::make_unique<Resampler>(deviceRate / reader->sampleRate);
        else
            resampler->reset();
    }

    int made = 0;
    while (producing && made < chunksPerSlice)
    {
        int start = 0, size1 = 0, start2 = 0, size2 = 0;
        queue.prepareToWrite(1, start, size1, start2, size2);
        // The queue is full; the rest waits for a later slice.
        if (size1 == 0)
            break;
        auto& chunk = chunks[static_cast<std::size_t>(start)];
        producing = produceChunk(chunk);
        // Tagged before finishedWrite publishes the slot, so render never sees a chunk without its
        // generation.
        chunk.generation = current;
        queue.finishedWrite(1);
        ++made;
    }
    // Zero asks for another slice at once; 2 ms while the queue is full but more remains to make;
    // the idle wait once the generation is done.
    return made > 0 ? 0 : (producing ? 2 : readingThreadIdleMs);
}

bool FilePlayback::produceChunk(Chunk& chunk)
{
    const auto length = reader->lengthInSamples;
    // The chunk's first file frame, converted from device frames; example: seekTarget 0, 1024
    // frames made so far, ratio 0.91875 gives 940; the modulo wraps a looping file.
    chunk.sourceStart = (seekTarget + static_cast<juce::int64>(outputSinceSeek * framesPerDeviceFrame.load())) % length;

    bool ended = false;
    if (resampler == nullptr)
    {
        chunk.frames = readCyclic(chunk.left.data(), chunk.right.data(), chunkFrames, ended);
    }
    else
    {
        chunk.frames =
            resampler->pull(chunk.left.data(), chunk.right.data(), chunkFrames,
                            [this, &ended](float* l, float* r, int frames) { return readCyclic(l, r, frames, ended); });
        // A short pull means the reads below it hit the end of a file that does not loop.
        ended = chunk.frames < chunkFrames;
    }
    outputSinceSeek += chunk.frames;
    chunk.lastOfFile = ended;
    return !ended;
}

int FilePlayback::readCyclic(float* left, float* right, int frames, bool& ended)
{
    const auto length = reader->lengthInSamples;
    const int channels = std::min(2, static_cast<int>(reader->numChannels));
    int done = 0;
    while (done < frames)
    {
        // At the end a looping file starts again at frame 0; otherwise reading stops short and
        // ended is set.
        if (readPosition >= length)
        {
            if (!looping.load())
            {
                ended = true;
                break;
            }
            readPosition = 0;
        }
        // n stops at the file's end, so one read never crosses it and the loop wraps before the
        // next.
        const int n = static_cast<int>(std::min<juce::int64>(frames - done, length - readPosition));
        float* destinations[] = {left + done, right + done};
        // A read error leaves silence; the file was checked when it was opened.
        if (!reader->read(destinations, channels, readPosition, n))
        {
            std::fill(left + done, left + done + n, 0.0f);
            std::fill(right + done, right + done + n, 0.0f);
        }
        // A mono file plays the same samples on both sides.
        if (channels == 1)
            std::copy(left + done, left + done + n, right + done);
        readPosition += n;
        done += n;
    }
    return done;
}
} // namespace zundrel::standalone
