#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test runs with HOME in a fresh temporary folder, which the renderer started as a child process inherits,
// so neither this runner nor the tool can reach the real user's documents folder.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    const auto home = juce::File::createTempFile("zundrel-render-home");
    home.createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
