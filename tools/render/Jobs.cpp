/*
 * Turns a folder of audio files into a list of render jobs, then runs jobs on a small pool of
 * worker threads. planBatch checks both folders, keeps and sorts the audio files, and refuses any
 * two inputs that map to one output name. runJobs polls its pool from the calling thread every 10
 * ms. Each pass joins finished workers, reports their results through onFinished, and hands the
 * next job to any idle worker along with a newly configured processor. Each worker's result and
 * finished flag pass results back, and the atomic frame counter and cancel flag are shared by
 * every thread.
 */
#include "tools/render/Jobs.h"

#include "audiofiles/AudioFileReading.h"
#include "processor/PluginProcessor.h"
#include "tools/render/PendingFile.h"
#include "tools/render/Progress.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace zundrel::render
{
bool isAudioFileName(const juce::String& fileName)
{
    // Names starting with a dot are dropped before the extension is looked at, so "._take.wav"
    // never becomes a job.
    return !fileName.startsWithChar('.') && audiofiles::hasAudioFileExtension(fileName);
}

BatchPlan planBatch(const juce::File& inputFolder, const juce::File& outputFolder)
{
    BatchPlan plan;
    if (!inputFolder.isDirectory())
    {
        plan.error = "cannot read the folder " + inputFolder.getFullPathName().toStdString() + ": no such folder";
        plan.exitCode = 1;
        return plan;
    }
    if (outputFolder.existsAsFile())
    {
        plan.error = "the output " + outputFolder.getFullPathName().toStdString() + " is a file, not a folder";
        plan.exitCode = 2;
        return plan;
    }
    // Either an identical path or isSameFile refuses the plan with a usage error, before any file
    // is listed.
    if (inputFolder == outputFolder || isSameFile(inputFolder, outputFolder))
    {
        plan.error = "the output folder must differ from the input folder, so no input is ever overwritten";
        plan.exitCode = 2;
        return plan;
    }

    // Only direct children are listed, not subfolders, and symlinked files are followed.
    auto files = inputFolder.findChildFiles(juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes);
    files.removeIf([](const juce::File& file) { return !isAudioFileName(file.getFileName()); });
    juce::File::NaturalFileComparator natural{false};
    // Sorting here fixes the job order, and with it the indices that onFinished later receives.
    files.sort(natural);

    std::map<juce::String, juce::File> inputByOutput;
    for (const auto& file : files)
    {
        const auto output = outputFolder.getChildFile(file.getFileNameWithoutExtension() + ".wav");
        const auto key = output.getFullPathName().toLowerCase(); // clashes on case-insensitive disks, too
        // On a clash the jobs gathered so far are cleared, so the caller gets either a complete
        // plan or none.
        if (const auto clash = inputByOutput.find(key); clash != inputByOutput.end())
        {
            plan.error = clash->second.getFileName().toStdString() + " and " + file.getFileName().toStdString() +
                         " would both be written to " + output.getFullPathName().toStdString();
            plan.exitCode = 2;
            plan.jobs.clear();
            return plan;
        }
        inputByOutput.emplace(key, file);
        plan.jobs.push_back({file, output});
    }
    return plan;
}

namespace
{
// One pool slot. Its thread stays joinable from start until the poll loop joins it, which is what
// busy() reports. finished tells the loop the thread body has stored result, so the join returns
// at once.
struct Worker
{
    std::size_t jobIndex = 0;
    std::unique_ptr<QmSaturationPluginAudioProcessor> processor;
    std::thread thread;
    std::atomic<bool> finished{false};
    RenderResult result;

    bool busy() const { return thread.joinable(); }
};
} // namespace

void runJobs(const std::vector<Job>& jobs, const RenderSettings& settings, int workers, juce::int64 totalFrames,
             const std::atomic<bool>& cancel, const std::function<void(std::size_t, const RenderResult&)>& onFinished)
{
    std::vector<std::unique_ptr<Worker>> pool;
    for (int i = 0; i < std::max(1, workers); ++i)
        pool.push_back(std::make_unique<Worker>());

    std::atomic<juce::int64> framesDone{0};
    ProgressBar progress;
    std::size_t next = 0;

    for (;;)
    {
        bool anyBusy = false;
        for (auto& worker : pool)
        {
            if (worker->busy() && worker->finished.load())
            {
                worker->thread.join();
                // Releasing the processor right after the join means an idle slot holds none and
                // every job gets a fresh one.
                worker->processor.reset();
                // The bar is cleared before onFinished so the callback's output does not land on
                // the bar's line.
                progress.clear();
                onFinished(worker->jobIndex, worker->result);
            }
            // A slot freed just above can take the next job in the same pass. Once cancel is set
            // no new job starts, but running jobs are still joined and reported.
            if (!worker->busy() && next < jobs.size() && !cancel.load())
            {
                auto* slot = worker.get();
                slot->jobIndex = next++;
                slot->finished.store(false);
                // The processor is built here on the calling thread; only renderFile runs on the
                // worker thread.
                slot->processor = createConfiguredProcessor(settings);
                // The lambda holds a raw slot pointer; the unique_ptr in pool keeps each Worker at
                // a fixed address while runJobs runs.
                slot->thread = std::thread(
                    [slot, &jobs, &settings, &framesDone, &cancel]
                    {
                        const auto& job = jobs[slot->jobIndex];
                        slot->result =
                            renderFile(*slot->processor, job.input, job.output, settings, framesDone, cancel);
                        slot->finished.store(true);
                    });
            }
            anyBusy = anyBusy || worker->busy();
        }
        // The loop ends only when no slot is busy: every started job has been reported, and the
        // rest either all started or were held back by cancel.
        if (!anyBusy)
            break;
        // Example: 300000 of 1200000 frames done shows 0.25; a total of zero shows 0.
        progress.update(totalFrames > 0 ? static_cast<double>(framesDone.load()) / static_cast<double>(totalFrames)
                                        : 0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    progress.clear();
}
} // namespace zundrel::render
