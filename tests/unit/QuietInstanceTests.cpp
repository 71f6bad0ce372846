#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace juce
{
// The framework's step of its message loop: runs whatever is pending, and says whether there was anything.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Runs the message loop for `ms` milliseconds and counts the times it had something to do: a posted message (every
// timer callback arrives as one) or a watched descriptor that became ready.
int messageLoopWakeUps(int ms)
{
    int wakeUps = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (juce::dispatchNextMessageOnSystemQueue(true))
            ++wakeUps;
        else
            juce::Thread::sleep(2);
    }
    return wakeUps;
}

struct Ticking : juce::Timer
{
    void timerCallback() override {}
};
} // namespace

// An instance playing audio with no editor open and nothing changing does no periodic work: in 2 s the message loop
// finds nothing to do, neither a timer callback nor a posted message. The editor keeps its timers while it is open,
// and closing it stops them.
TEST(QuietInstance, LeftAloneItRunsNoTimerAndPostsNoMessage)
{
    {
        // The count sees a timer.
        Ticking ticking;
        ticking.startTimer(100);
        EXPECT_GE(messageLoopWakeUps(1000), 5);
    }

    QmSaturationPluginAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    // What the control timer and the construction left queued (the framework's timer thread posts again a message
    // that was not handled within 300 ms).
    messageLoopWakeUps(500);
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            int position = 0;
            while (!stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample(c, i, 0.5f * std::sin(0.03f * static_cast<float>(position + i)));
                position += 512;
                p.processBlock(buffer, midi);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });

    EXPECT_EQ(messageLoopWakeUps(2000), 0) << "without an editor";

    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditor());
        EXPECT_GT(messageLoopWakeUps(500), 0) << "with the editor open";
    }
    // The editor's timers stop with it (its 45 ms refresh alone would leave no quiet second). The framework's image
    // cache, which the editor loads its pictures through, checks every 2 s whether they are still used and stops once
    // it released them, 5 s after their last use; after that the loop has nothing to do.
    bool quiet = false;
    for (int window = 0; window < 8 && !quiet; ++window)
        quiet = messageLoopWakeUps(2000) == 0;
    EXPECT_TRUE(quiet) << "after the editor closed";

    stop.store(true);
    audio.join();
}
