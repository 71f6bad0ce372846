#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// The processor starts a timer and prepares its preset folder below HOME, so the benchmarks run with JUCE set up
// and HOME in a temporary folder.
int main(int argc, char** argv)
{
    const auto home = juce::File::createTempFile("zundrel-bench-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    home.deleteRecursively();
    return result;
}
