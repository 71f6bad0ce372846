#pragma once

#include "tools/render/Render.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Running renders, one or a folder of them, a few at a time.
namespace zundrel::render
{
struct Job
{
    juce::File input;
    juce::File output;
};

struct BatchPlan
{
    std::vector<Job> jobs;
    std::string error;
    int exitCode = 0; // for the error: 1 for a folder that cannot be read or made, 2 for a usage error
};

// WAV, AIFF and FLAC by extension (letter case ignored); hidden files such as "._take.wav" are left out.
bool isAudioFileName(const juce::String& fileName);

// One job per audio file directly inside inputFolder, in natural name order, each writing
// outputFolder/<name>.wav. Two inputs that would write the same output (take.wav, take.aiff) are refused, as is an
// output folder that is the input folder, before anything is written.
BatchPlan planBatch(const juce::File& inputFolder, const juce::File& outputFolder);

inline constexpr int batchWorkers = 2;

// Renders the jobs, at most `workers` at a time, each through a fresh processor configured on the calling thread
// (the message thread) and rendered on a worker thread. onFinished is called on the calling thread as each job
// ends. Jobs not yet started when cancel is set are skipped. Draws the progress bar while it runs.
void runJobs(const std::vector<Job>& jobs, const RenderSettings& settings, int workers, juce::int64 totalFrames,
             const std::atomic<bool>& cancel, const std::function<void(std::size_t, const RenderResult&)>& onFinished);
} // namespace zundrel::render
