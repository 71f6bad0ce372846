#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "tests/support/AudioFileWriting.h"
#include "tests/support/TestSignal.h"

#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Running the built zundrel-render as a child process, and small audio file fixtures.
namespace zundrel::rendertest
{
struct ToolRun
{
    int exitCode = -1; // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

inline std::string readWhole(const juce::File& file)
{
    return file.loadFileAsString().toStdString();
}

// Runs the tool with the arguments in the given working folder; HOME is inherited from this runner.
// whileRunning, if given, is called with the child's pid until it returns false or the child exits.
inline ToolRun runTool(const std::vector<std::string>& arguments, const juce::File& workingFolder,
                       const std::function<bool(pid_t)>& whileRunning = {})
{
    const auto outFile = juce::File::createTempFile(".out");
    const auto errFile = juce::File::createTempFile(".err");

    std::vector<std::string> argv{ZUNDREL_RENDER_TOOL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0)
    {
        const int out = open(outFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0 ||
            chdir(workingFolder.getFullPathName().toRawUTF8()) != 0)
            _exit(127);
        execv(pointers[0], pointers.data());
        _exit(127);
    }

    ToolRun run;
    int status = 0;
    if (pid > 0)
    {
        if (whileRunning)
            while (waitpid(pid, &status, WNOHANG) == 0)
            {
                if (!whileRunning(pid))
                    break;
                usleep(5000);
            }
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.out = readWhole(outFile);
    run.err = readWhole(errFile);
    outFile.deleteFile();
    errFile.deleteFile();
    return run;
}

// A fresh folder for one test, removed afterwards.
struct ScratchFolder
{
    juce::File folder;

    ScratchFolder() : folder(juce::File::createTempFile("zundrel-render-test")) { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File operator/(const char* name) const { return folder.getChildFile(name); }
};

// Every name in the folder, hidden ones included, so a leftover temporary file shows.
inline std::set<std::string> namesIn(const juce::File& folder)
{
    std::set<std::string> names;
    for (const auto& entry : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.insert(entry.getFileName().toStdString());
    return names;
}

// A deterministic test signal: two sines per channel, some noise and a few loud clicks, so the saturation,
// the filters and the clipper all have work to do.
inline float testSample(int channel, int index, double sampleRate)
{
    const double click = index % 9000 < 40 ? 0.35 : 0.0;
    return static_cast<float>(
        zundrel::test::toneAndNoise({110.0, 165.0, 0.5, 2500.0, 0.2, 0.05}, channel, index, sampleRate) + click);
}

inline juce::AudioBuffer<float> testSignal(int channels, int frames, double sampleRate)
{
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(c, i, testSample(c, i, sampleRate));
    return buffer;
}

using test::writeAudio;

struct AudioFile
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    bool valid = false;
};

inline AudioFile readAudio(const juce::File& file)
{
    AudioFile result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        return result;
    result.buffer.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&result.buffer, 0, result.buffer.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    result.floatingPoint = reader->usesFloatingPointData;
    result.valid = true;
    return result;
}
} // namespace zundrel::rendertest
