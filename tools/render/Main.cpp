// zundrel-render: renders audio files through the plug-in's own processor, with its presets, offline.

#include "processor/PluginProcessor.h"
#include "tools/render/AnalysisReport.h"
#include "tools/render/AnalysisSheet.h"
#include "tools/render/Jobs.h"
#include "tools/render/Measurement.h"
#include "tools/render/Options.h"
#include "tools/render/ParameterValues.h"
#include "tools/render/PendingFile.h"
#include "tools/render/PresetChoice.h"
#include "tools/render/Render.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace zundrel::render;

// These codes match BatchPlan::exitCode, which renderBatch compares with exitUsage to choose the
// message style.
constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// Set by the signal handler and passed as the cancel flag to runJobs and measure.
std::atomic<bool> interrupted{false};

// The handler does nothing but store to the atomic flag; the render and measuring loops poll it.
extern "C" void onInterrupt(int)
{
    interrupted.store(true);
}

// The first Ctrl-C (or SIGTERM) asks the renders to stop and clean up; a second one ends the program at once.
void installInterruptHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    // SA_RESETHAND restores the default action once the first signal has been handled, which is
    // how a second Ctrl-C ends the program at once.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Usage problems add a pointer to --help and return 2; runtimeError below prints only the message
// and returns 1.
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

// A relative path resolves against the current working directory and an absolute one stands as
// given; the argument bytes are read as UTF-8.
juce::File fileFromArgument(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(juce::CharPointer_UTF8(path.c_str())));
}

std::string channelsText(int channels)
{
    // Any channel count other than 1 is reported as stereo.
    return channels == 1 ? "mono" : "stereo";
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string realtimeText(double audioSeconds, double wallSeconds)
{
    char text[64];
    // Example: 60 s of audio rendered in 4 s prints "15.0x realtime"; a wall time of zero prints
    // 0.0x.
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
    // Path checks run before the input is opened, so a misuse exits with 2 without touching any
    // file.
    if (const auto error = checkOutputPath(input, output); !error.empty())
        return usageError(error);

    const auto start = std::chrono::steady_clock::now();
    const std::vector<Job> jobs{{input, output}};
    std::string error;
    // This reader only supplies length and rate for the progress total; the job itself is handed
    // the input file.
    const auto reader = openInput(input, error);
    if (reader == nullptr)
        return runtimeError(error);
    // The same tail length the render uses goes into the total, so the bar's fraction is measured
    // against the rendered length.
    const auto totalFrames =
        planRender(reader->lengthInSamples, reader->sampleRate, settings.tailSeconds, 0).outputFrames;

    RenderResult outcome;
    // With one job and one worker the callback runs at most once. If the interrupt is already set,
    // the job never starts, outcome keeps its default, and the empty-error branch below reports it
    // as interrupted.
    runJobs(jobs, settings, 1, totalFrames, interrupted, [&](std::size_t, const RenderResult& r) { outcome = r; });
    if (!outcome.ok)
        return runtimeError(outcome.error.empty() ? "interrupted" : outcome.error);

    // Unusable input samples only produce a warning on stderr; the render still counts as a
    // success.
    if (outcome.unusable.count > 0)
        std::fprintf(stderr, "zundrel-render: %s: %s\n", input.getFileName().toRawUTF8(),
                     describeUnusableInput(outcome.unusable, outcome.sampleRate).c_str());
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
    // planBatch checks the folders and name clashes before anything is created on disk.
    const auto plan = planBatch(inputFolder, outputFolder);
    if (!plan.error.empty())
        return plan.exitCode == exitUsage ? usageError(plan.error) : runtimeError(plan.error);
    if (plan.jobs.empty())
    {
        std::printf("No WAV, AIFF or FLAC files in %s\n", inputFolder.getFullPathName().toRawUTF8());
        return exitOk;
    }
    // The output folder is created only after the plan is valid and has jobs, so a refused plan or
    // an empty input folder leaves nothing behind.
    if (!outputFolder.isDirectory())
        if (const auto created = outputFolder.createDirectory(); created.failed())
            return runtimeError("cannot create the folder " + outputFolder.getFullPathName().toStdString() + ": " +
                                created.getErrorMessage().toStdString());

    // Inputs that cannot be opened add no frames to the total; their jobs still run and are
    // reported as skipped when they fail.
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
    // The callback runs on this thread, so the counters and audioSeconds are updated without
    // locking.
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
                    // Flushing after each line makes progress visible at once when stdout is piped
                    // or redirected.
                    std::fflush(stdout);
                    if (result.unusable.count > 0)
                        std::fprintf(stderr, "zundrel-render: %s: %s\n", job.input.getFileName().toRawUTF8(),
                                     describeUnusableInput(result.unusable, result.sampleRate).c_str());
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
    // Jobs held back by an interrupt are neither rendered nor failed, so the gap between the
    // counts gives their number. Example: 10 jobs, 6 rendered, 1 failed leaves 3 not started.
    if (rendered + failed < total)
        std::printf(", %d not started (interrupted)", total - rendered - failed);
    std::printf(", in %.1f s (%s)\n", secondsSince(start), realtimeText(audioSeconds, secondsSince(start)).c_str());
    // Any failed or unstarted job makes the batch exit with 1.
    return rendered == total ? exitOk : exitFailure;
}

// Refuses a sheet that is not a PNG file name, and a sheet or JSON name that is a folder.
std::string checkSheetPath(const juce::File& sheet)
{
    if (!sheet.hasFileExtension("png"))
        return "the sheet is written as PNG; give it a .png name (the JSON is written beside it)";
    // The JSON file beside the sheet is checked too, since both are written.
    for (const auto& file : {sheet, sheet.withFileExtension("json")})
        if (file.isDirectory())
            return "the output " + file.getFullPathName().toStdString() + " is a folder";
    return {};
}

// Writes into a pending file's temporary, which exists and is empty.
bool writeTemporary(const PendingFile& pending, const std::function<bool(juce::OutputStream&)>& write,
                    std::string& error)
{
    // A FileOutputStream on an existing file appends to it, which is why the temporary must be
    // empty for the stream to hold only what write produces.
    juce::FileOutputStream stream(pending.temporary());
    if (stream.openedOk() && write(stream))
    {
        // Buffered data is flushed before the status is read, so a failure in that last write is
        // still reported.
        stream.flush();
        if (stream.getStatus().wasOk())
            return true;
    }
    error = "cannot write " + pending.temporary().getFullPathName().toStdString() + ": " +
            stream.getStatus().getErrorMessage().toStdString();
    return false;
}

int analyze(const Options& options, const RenderSettings& settings)
{
    const auto sheetFile = fileFromArgument(options.output);
    const auto jsonFile = sheetFile.withFileExtension("json");
    if (const auto error = checkSheetPath(sheetFile); !error.empty())
        return usageError(error);

    // Both outputs are claimed before measuring, so an unwritable folder is reported at once.
    std::string error;
    // The parent folder is checked first so the message says whether it is missing or is not a
    // folder.
    if (const auto folder = sheetFile.getParentDirectory(); !folder.isDirectory())
        return runtimeError("cannot write " + sheetFile.getFullPathName().toStdString() + ": " +
                            folder.getFullPathName().toStdString() +
                            (folder.exists() ? " is not a folder" : " does not exist"));
    const auto pendingSheet = PendingFile::create(sheetFile, error);
    if (pendingSheet == nullptr)
        return runtimeError(error);
    const auto pendingJson = PendingFile::create(jsonFile, error);
    if (pendingJson == nullptr)
        return runtimeError(error);

    const auto processor = createConfiguredProcessor(settings);
    if (settings.oversampling)
        processor->oversamplingFactor.store(*settings.oversampling);
    AnalysisRequest request;
    request.sampleRate = options.analysisRate;
    request.sineFrequency = options.analysisFrequency;
    // measure polls the interrupt flag too; on failure it returns no result and leaves the reason
    // in error.
    const auto result = measure(*processor, request, interrupted, error);
    if (!result)
        return runtimeError(error);

    // A default-constructed File means no preset was chosen. Only then is the preset name left
    // empty, and the flag is true only when a preset and parameter assignments were both given.
    const bool withPreset = settings.preset != juce::File();
    const auto described =
        describeSettings(*processor, withPreset ? settings.preset.getFileNameWithoutExtension().toStdString() : "",
                         withPreset && !settings.values.empty(), options.analysisRate);
    const auto image = sheet::draw(*result, described);
    const auto json = analysisJson(*result, described);

    // Both temporaries are written before either is committed, and the && chain stops at the first
    // failure with its message in error. The JSON is committed before the sheet.
    const bool written =
        writeTemporary(
            *pendingSheet,
            [&](juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream(image, out); }, error) &&
        writeTemporary(
            *pendingJson, [&](juce::OutputStream& out) { return out.write(json.data(), json.size()); }, error) &&
        pendingJson->commit(error) && pendingSheet->commit(error);
    if (!written)
        return runtimeError(error);

    // The summary reads the harmonics at the last entry of sheetLevelsDbfs, which the message
    // reports as the 0 dBFS level.
    const auto& loudest = result->at(sheetLevelsDbfs.back()).harmonics;
    // The first aliased product is printed as the worst one; with no products the analysis floor
    // is printed instead.
    std::printf("Analysed at %.0f Hz, oversampling x%d -> %s, %s: THD %s%% at 0 dBFS (%s Hz), worst aliased product "
                "%s dBc\n",
                options.analysisRate, result->oversampling, sheetFile.getFullPathName().toRawUTF8(),
                jsonFile.getFileName().toRawUTF8(), significantText(loudest.thdPercent, 3).c_str(),
                fixedText(result->sineFrequency, 2).c_str(),
                fixedText(result->products.empty() ? analysis::floorDb : result->products.front().dbc, 1).c_str());
    return exitOk;
}

int run(const Options& options)
{
    RenderSettings settings;
    settings.oversampling = options.oversampling;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds;
    settings.floatOutput = options.floatOutput;
    settings.stereoOut = options.stereoOut;
    // Every assignment is parsed before any processor exists, and the first bad one stops with a
    // usage error.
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
    // The preset is resolved using the library's preset paths and the working directory; an
    // unresolved choice is a usage error.
    if (options.preset)
    {
        const auto choice =
            choosePreset(*options.preset, library->presetFilePaths, juce::File::getCurrentWorkingDirectory());
        if (!choice.error.empty())
            return usageError(choice.error);
        settings.preset = choice.file;
    }
    // The first instance is freed before any render or measurement, so only the configured
    // processors remain.
    library.reset();

    if (options.command == Command::ListParameters)
    {
        const auto processor = createConfiguredProcessor(settings);
        std::fputs(listParameters(*processor).c_str(), stdout);
        return exitOk;
    }

    // Handlers are installed only for commands that render or measure; the listing commands keep
    // the default Ctrl-C behaviour.
    installInterruptHandlers();
    if (options.command == Command::Analyze)
        return analyze(options, settings);
    return options.command == Command::Batch ? renderBatch(options, settings) : renderOne(options, settings);
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = parseArguments(arguments);
    // Any parse error is a usage error, reported before the framework is started.
    if (!parsed.ok())
        return usageError(parsed.error);

    const auto& options = parsed.options;
    // Help and version return before the JUCE initialiser below, so they print without starting
    // the framework.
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
    // The initialiser lives until run returns, so every processor created inside run has the
    // message manager.
    return run(options);
}
