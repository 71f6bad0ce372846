#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

// A host re-activates the plug-in on a thread of its own (Ardour does so on its engine thread after every export:
// releaseResources, then prepareToPlay) while the user changes the oversampling factor in the editor, whose change
// the message thread applies with a re-preparation of its own, and audio runs. Run under ThreadSanitizer
// (tests/run-sanitizers.sh), any two preparations that overlap are reported; without it, the test checks that audio
// kept coming out whole and that the instance ends prepared for the last factor chosen.
TEST(PreparationThreads, HostReactivatesWhileTheEditorChangesTheFactorAndAudioRuns)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr std::array<int, 5> factors{2, 16, 1, 8, 4};
    constexpr int factorChanges = 40;
    constexpr int minimumBlocks = 20;

    QmSaturationPluginAudioProcessor p;
    // The host's own lock: it never processes while it activates or deactivates the plug-in.
    std::mutex hostProcessLock;
    const auto activate = [&]
    {
        p.setRateAndBufferSizeDetails(rate, blockSize);
        p.prepareToPlay(rate, blockSize);
    };
    activate();

    std::atomic<bool> stop{false};
    std::atomic<int> processed{0};
    std::atomic<int> nonFinite{0};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            int position = 0;
            while (!stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample(c, i, 0.5f * std::sin(0.03f * static_cast<float>(position + i)));
                position += blockSize;

                // A host that is re-activating skips the block; the framework's wrappers output silence while the
                // plug-in has suspended processing, under the callback lock.
                const std::unique_lock host(hostProcessLock, std::try_to_lock);
                if (!host.owns_lock())
                    continue;
                const juce::ScopedLock callback(p.getCallbackLock());
                if (p.isSuspended())
                    continue;
                p.processBlock(buffer, midi);
                ++processed;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        if (!std::isfinite(buffer.getSample(c, i)))
                            ++nonFinite;
            }
        });

    std::thread host(
        [&]
        {
            while (!stop.load())
            {
                {
                    const std::scoped_lock lock(hostProcessLock);
                    p.releaseResources();
                    activate();
                }
                // Between activations the host processes.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });

    int lastFactor = 1;
    // The settings menu's change, applied by the processor on the message thread (this thread), until audio has run
    // between them too.
    for (int change = 0; change < factorChanges || (processed.load() < minimumBlocks && change < 100 * factorChanges);
         ++change)
    {
        lastFactor = factors[static_cast<size_t>(change) % factors.size()];
        p.oversamplingFactor.store(lastFactor);
        p.oversamplingChanged.store(true);
        p.applyOversamplingChange();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    host.join();
    audio.join();

    EXPECT_GE(processed.load(), minimumBlocks);
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_FALSE(p.isSuspended());
    EXPECT_FALSE(p.oversamplingChanged.load());

    // Prepared for the last factor: its latency is the oversampler's for that factor.
    QmSaturationPluginAudioProcessor reference;
    reference.oversamplingFactor.store(lastFactor);
    reference.prepareToPlay(rate, blockSize);
    EXPECT_EQ(p.getLatencySamples(), reference.getLatencySamples());
}
