// zundrel-render: renders audio files through the plug-in's own processor, with its presets, offline.

#include "processor/PluginProcessor.h"
#include "tools/render/Jobs.h"
#include "tools/render/Options.h"
#include "tools/render/ParameterValues.h"
#include "tools/render/PendingFile.h"
#include "tools/render/PresetChoice.h"
#include "tools/render/Render.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace zundrel::render;

constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int)
{
    interrupted.store(true);
}

// The first Ctrl-C (or SIGTERM) asks the renders to stop and clean up; a second one ends the program at once.
void installInterruptHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int usageError(const std::string& message)
{
    std::fprintf(stderr, "zundrel-render: %s\nTry 'zundrel-render --help'.\n", message.c_str());
    return exitUsage;
}

int runtimeError(const std::string& message)
{
    std::fprintf(stderr, "zundrel-render: %s\n", message.c_str());
    return exitFailure;
}

juce::File fileFromArgument(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(juce::CharPointer_UTF8(path.c_str())));
}

std::string channelsText(int channels)
{
    return channels == 1 ? "mono" : "stereo";
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string realtimeText(double audioSeconds, double wallSeconds)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.1fx realtime", wallSeconds > 0.0 ? audioSeconds / wallSeconds : 0.0);
    return text;
}

// Refuses an output that is (or would replace) the input, or that is not a WAV file name.
std::string checkOutputPath(const juce::File& input, const juce::File& output)
{
    if (input == output || isSameFile(input, output))
        return "the output is the input file; the input is never overwritten";
    if (output.isDirectory())
        return "the output " + output.getFullPathName().toStdString() + " is a folder; name a .wav file";
    if (!output.hasFileExtension("wav;wave"))
        return "the output is written as WAV; give it a .wav name";
    return {};
}

int renderOne(const Options& options, const RenderSettings& settings)
{
    const auto input = fileFromArgument(options.input);
    const auto output = fileFromArgument(options.output);
    if (const auto error = checkOutputPath(input, output); !error.empty())
        return usageError(error);

    const auto start = std::chrono::steady_clock::now();
    const std::vector<Job> jobs{{input, output}};
    std::string error;
    const auto reader = openInput(input, error);
    if (reader == nullptr)
        return runtimeError(error);
    const auto totalFrames =
        planRender(reader->lengthInSamples, reader->sampleRate, settings.tailSeconds, 0).outputFrames;

    RenderResult outcome;
    runJobs(jobs, settings, 1, totalFrames, interrupted, [&](std::size_t, const RenderResult& r) { outcome = r; });
    if (!outcome.ok)
        return runtimeError(outcome.error.empty() ? "interrupted" : outcome.error);

    const double audioSeconds = static_cast<double>(outcome.frames) / outcome.sampleRate;
    std::printf("Rendered %s -> %s: %.2f s, %s to %s, %.0f Hz, oversampling x%d, %s\n", input.getFileName().toRawUTF8(),
                output.getFullPathName().toRawUTF8(), audioSeconds, channelsText(outcome.inputChannels).c_str(),
                channelsText(outcome.outputChannels).c_str(), outcome.sampleRate, outcome.oversampling,
                realtimeText(audioSeconds, secondsSince(start)).c_str());
    return exitOk;
}

int renderBatch(const Options& options, const RenderSettings& settings)
{
    const auto inputFolder = fileFromArgument(options.input);
    const auto outputFolder = fileFromArgument(options.output);
    const auto plan = planBatch(inputFolder, outputFolder);
    if (!plan.error.empty())
        return plan.exitCode == exitUsage ? usageError(plan.error) : runtimeError(plan.error);
    if (plan.jobs.empty())
    {
        std::printf("No WAV or AIFF files in %s\n", inputFolder.getFullPathName().toRawUTF8());
        return exitOk;
    }
    if (!outputFolder.isDirectory())
        if (const auto created = outputFolder.createDirectory(); created.failed())
            return runtimeError("cannot create the folder " + outputFolder.getFullPathName().toStdString() + ": " +
                                created.getErrorMessage().toStdString());

    juce::int64 totalFrames = 0;
    for (const auto& job : plan.jobs)
    {
        std::string ignored;
        if (const auto reader = openInput(job.input, ignored))
            totalFrames +=
                planRender(reader->lengthInSamples, reader->sampleRate, settings.tailSeconds, 0).outputFrames;
    }

    const auto start = std::chrono::steady_clock::now();
    int rendered = 0;
    int failed = 0;
    double audioSeconds = 0.0;
    runJobs(plan.jobs, settings, batchWorkers, totalFrames, interrupted,
            [&](std::size_t index, const RenderResult& result)
            {
                const auto& job = plan.jobs[index];
                if (result.ok)
                {
                    ++rendered;
                    audioSeconds += static_cast<double>(result.frames) / result.sampleRate;
                    std::printf("%s -> %s\n", job.input.getFileName().toRawUTF8(),
                                job.output.getFullPathName().toRawUTF8());
                    std::fflush(stdout);
                }
                else
                {
                    ++failed;
                    std::fprintf(stderr, "zundrel-render: skipped %s: %s\n", job.input.getFileName().toRawUTF8(),
                                 result.error.c_str());
                }
            });

    const auto total = static_cast<int>(plan.jobs.size());
    std::printf("Rendered %d of %d files", rendered, total);
    if (failed > 0)
        std::printf(", %d failed", failed);
    if (rendered + failed < total)
        std::printf(", %d not started (interrupted)", total - rendered - failed);
    std::printf(", in %.1f s (%s)\n", secondsSince(start), realtimeText(audioSeconds, secondsSince(start)).c_str());
    return rendered == total ? exitOk : exitFailure;
}

int run(const Options& options)
{
    RenderSettings settings;
    settings.oversampling = options.oversampling;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds;
    settings.floatOutput = options.floatOutput;
    settings.stereoOut = options.stereoOut;
    for (const auto& assignment : options.assignments)
    {
        const auto parsed = parseAssignment(assignment);
        if (!parsed.value)
            return usageError(parsed.error);
        settings.values.push_back(*parsed.value);
    }

    // A first instance, as a host would create one: it prepares the preset library exactly as the plug-in does
    // and lists the presets by which --preset is looked up.
    auto library = std::make_unique<QmSaturationPluginAudioProcessor>();
    if (options.command == Command::ListPresets)
    {
        for (const auto& name : presetNames(library->presetFilePaths))
            std::printf("%s\n", name.c_str());
        return exitOk;
    }
    if (options.preset)
    {
        const auto choice =
            choosePreset(*options.preset, library->presetFilePaths, juce::File::getCurrentWorkingDirectory());
        if (!choice.error.empty())
            return usageError(choice.error);
        settings.preset = choice.file;
    }
    library.reset();

    if (options.command == Command::ListParameters)
    {
        const auto processor = createConfiguredProcessor(settings);
        std::fputs(listParameters(*processor).c_str(), stdout);
        return exitOk;
    }

    installInterruptHandlers();
    return options.command == Command::Batch ? renderBatch(options, settings) : renderOne(options, settings);
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = parseArguments(arguments);
    if (!parsed.ok())
        return usageError(parsed.error);

    const auto& options = parsed.options;
    if (options.command == Command::Help)
    {
        std::fputs(usageText().c_str(), stdout);
        return exitOk;
    }
    if (options.command == Command::Version)
    {
        std::printf("zundrel-render %s\n", ZUNDREL_VERSION);
        return exitOk;
    }

    // The processor starts timers, which need the framework's message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return run(options);
}
