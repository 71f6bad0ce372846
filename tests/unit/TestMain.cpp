#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "tests/support/TemporaryHome.h"

// The main of every test executable: tests run with HOME in a fresh temporary folder (which child processes, such as
// the renderer under test, inherit), so nothing can reach the real user's documents folder, and with JUCE's message
// manager set up, since the processor starts a timer.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    const zundrel::test::TemporaryHome home("zundrel-home");
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
