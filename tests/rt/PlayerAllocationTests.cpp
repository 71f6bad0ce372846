// Real-time safety of the Standalone app's audio callback: no allocation while its file player plays, loops, seeks,
// pauses and changes files, and while the source switches between the file and live input.

#include "tests/rt/AllocationCounter.h"
#include "tests/standalone/PlayerTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
using zundrel::standalone::Source;
using zundrel::test::PlayerChain;

TEST(RealTime, PlayerCallbackNeverAllocates)
{
    // At the clip's own rate and at one that resamples it.
    for (const double deviceRate : {44100.0, 48000.0})
    {
        SCOPED_TRACE(deviceRate);
        PlayerChain chain(deviceRate, zundrel::test::demoClip(), true, 2);
        auto& playback = chain.playback;
        ASSERT_TRUE(zundrel::test::waitForFrames(playback, PlayerChain::blockSize));

        std::atomic<bool> stop{false};
        std::atomic<long> allocations{0};
        std::atomic<int> blocks{0};
        std::atomic<bool> wrapped{false};
        std::thread audio(
            [&]
            {
                juce::AudioBuffer<float> in(2, PlayerChain::blockSize), out(2, PlayerChain::blockSize);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < PlayerChain::blockSize; ++i)
                        in.setSample(c, i, 0.5f * std::sin(0.03f * static_cast<float>(i)));
                juce::int64 last = 0;
                while (!stop.load())
                {
                    zundrel::test::startCountingAllocations();
                    chain.audio.process(in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                        PlayerChain::blockSize);
                    allocations.fetch_add(zundrel::test::stopCountingAllocations());
                    blocks.fetch_add(1);
                    const auto now = playback.getPosition();
                    if (now < last)
                        wrapped.store(true);
                    last = now;
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            });

        const auto pauseFor = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        // Near the end first, so that the loop wraps soon (waiting for it, however loaded the machine is).
        playback.seek(playback.getLengthFrames() - 4000);
        for (int waited = 0; waited < 10000 && !wrapped.load(); waited += 20)
            pauseFor(20);
        for (int round = 0; round < 4; ++round)
        {
            playback.seek(round * 50000);
            pauseFor(40);
            playback.pause();
            pauseFor(20);
            playback.play();
            pauseFor(40);
            playback.setLooping(round % 2 == 0);
            pauseFor(40);
            playback.setLooping(true);
            playback.setFile(zundrel::test::openOrFail(zundrel::test::demoClip()));
            pauseFor(40);
            chain.audio.setSource(Source::input);
            chain.audio.setInputMuted(round % 2 == 1);
            pauseFor(30);
            chain.audio.setSource(Source::file);
            playback.stop();
            playback.play();
            pauseFor(40);
        }

        stop.store(true);
        audio.join();
        EXPECT_EQ(allocations.load(), 0);
        EXPECT_GT(blocks.load(), 100);
        EXPECT_TRUE(wrapped.load()) << "the loop never wrapped";
    }
}
} // namespace
