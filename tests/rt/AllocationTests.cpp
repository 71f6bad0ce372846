// Real-time safety of processBlock: every allocation that the thread running processBlock makes while a block is
// processed is counted.

#include <gtest/gtest.h>

#include "processor/Lv2ControlPorts.h"
#include "processor/PluginProcessor.h"
#include "tests/rt/AllocationCounter.h"
#include "tests/unit/ProcessorTestAccess.h"
#include "tests/unit/ProcessorTestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace id = zundrel::params;
using zundrel::test::setReal;

// Allocations made by processBlock for one block.
long allocationsIn(Processor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    zundrel::test::startCountingAllocations();
    p.processBlock(buffer, midi);
    return zundrel::test::stopCountingAllocations();
}
} // namespace

TEST(RealTime, CountingSeesLocks)
{
    std::mutex plain;
    const juce::CriticalSection critical;
    zundrel::test::startCountingLocks();
    {
        const std::scoped_lock lock(plain);
        const juce::ScopedLock scoped(critical);
    }
    const juce::ScopedTryLock tried(critical);
    EXPECT_EQ(zundrel::test::stopCountingLocks(), 3);
}

TEST(RealTime, CountingSeesAllocations)
{
    zundrel::test::startCountingAllocations();
    // Volatile, so that the compiler cannot drop an allocation whose memory is never used.
    int* volatile p = new int(3);
    void* volatile q = std::malloc(16);
    const long counted = zundrel::test::stopCountingAllocations();
    delete p;
    std::free(q);
    EXPECT_EQ(counted, 2);
}

// Every factor, with style, topology, bypass, clipping and band changes between blocks, blocks smaller and larger
// than prepared, and a block with NaN and infinities: no allocation inside processBlock.
TEST(RealTime, ProcessBlockNeverAllocates)
{
    struct Step
    {
        const char* parameterId;
        float value;
        int blockSize;
    };
    const Step steps[] = {{id::saturationStyle, 0.0f, 512},
                          {id::saturationStyle, 6.0f, 512},
                          {id::saturationStyle, 3.0f, 100},
                          {id::toggleLeft, 0.0f, 512},
                          {id::bypass, 0.0f, 1},
                          {id::bypass, 1.0f, 1500},
                          {id::clippingFlag, 1.0f, 512},
                          {id::toggleRight, 1.0f, 300},
                          {id::frequency, 2000.0f, 512},
                          {id::bandwidth, 500.0f, 512},
                          {id::resonance, 1.0f, 7},
                          {id::toggleLeft, 1.0f, 512},
                          {id::saturationStyle, 1.0f, 512},
                          {id::mix, 0.2f, 2048}};

    for (int factor : {1, 2, 4, 8, 16})
    {
        SCOPED_TRACE(factor);
        Processor p;
        p.oversamplingFactor.store(factor);
        p.setRateAndBufferSizeDetails(48000.0, 512);
        p.prepareToPlay(48000.0, 512);

        juce::AudioBuffer<float> buffer(2, 2048);
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& step : steps)
        {
            setReal(p, step.parameterId, step.value);
            buffer.setSize(2, step.blockSize, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < step.blockSize; ++i)
                    buffer.setSample(c, i, 0.8f * std::sin(0.01f * static_cast<float>(position + i)));
            position += step.blockSize;
            EXPECT_EQ(allocationsIn(p, buffer, midi), 0) << step.parameterId << " " << step.value;
        }

        buffer.setSize(2, 512, false, false, true);
        buffer.setSample(0, 10, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample(1, 20, std::numeric_limits<float>::infinity());
        EXPECT_EQ(allocationsIn(p, buffer, midi), 0) << "non-finite input";
        buffer.clear();
        EXPECT_EQ(allocationsIn(p, buffer, midi), 0) << "recovery";

        // Ten seconds of silence, long enough for a silent block to be recorded and replayed.
        long silentAllocations = 0;
        for (int block = 0; block < 1000; ++block)
        {
            buffer.clear();
            silentAllocations += allocationsIn(p, buffer, midi);
        }
        EXPECT_EQ(silentAllocations, 0) << "silence";
        EXPECT_TRUE(ProcessorTestAccess::silenceRecorded(p));
    }
}

// A host's write that a parameter does not hold as written (a switch sent 0.58 holds 1) may arrive on the audio
// thread, where the VST3 wrapper applies a block's parameter changes before it calls processBlock. The settled value is
// sent to the host from the message thread: on the audio thread the write only wakes it, without allocating, locking
// or posting a message (which would lock the message queue). The framework's own notification of the write takes its
// listener locks, as many for a write that needs no wake-up as for one that does; the block itself takes none.
TEST(RealTime, AHostWriteOnTheAudioThreadWakesTheMessageThreadWithoutAllocatingOrLocking)
{
    Processor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    auto& bypass = *p.apvts.getParameter(id::bypass);
    struct Counts
    {
        long allocations = 0;
        long locks = 0;
    };
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    const auto audioThread = [&](float written)
    {
        Counts write, block;
        std::thread audio(
            [&]
            {
                zundrel::test::startCountingAllocations();
                zundrel::test::startCountingLocks();
                bypass.setValueNotifyingHost(written);
                write = {zundrel::test::stopCountingAllocations(), zundrel::test::stopCountingLocks()};

                buffer.clear();
                zundrel::test::startCountingAllocations();
                zundrel::test::startCountingLocks();
                p.processBlock(buffer, midi);
                block = {zundrel::test::stopCountingAllocations(), zundrel::test::stopCountingLocks()};
            });
        audio.join();
        return std::pair{write, block};
    };

    struct HostView : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged(int, float newValue) override { lastAnnounced = newValue; }
        void parameterGestureChanged(int, bool) override {}
        float lastAnnounced = -1.0f;
    } host;

    const auto [settledWrite, settledBlock] = audioThread(0.0f); // from 1 to 0: held as written
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    bypass.addListener(&host);
    const auto [unsettledWrite, unsettledBlock] = audioThread(0.58f); // from 0 to 1, held as 1
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    bypass.removeListener(&host);

    EXPECT_EQ(settledWrite.allocations, 0);
    EXPECT_EQ(unsettledWrite.allocations, 0);
    EXPECT_EQ(unsettledWrite.locks, settledWrite.locks) << "the wake-up takes no lock of its own";
    for (const auto& block : {settledBlock, unsettledBlock})
    {
        EXPECT_EQ(block.allocations, 0);
        EXPECT_EQ(block.locks, 0);
    }
    EXPECT_EQ(host.lastAnnounced, 1.0f) << "the message thread sent the settled value";
}

// The audio keeps running while the editor is open and a user and the host change everything it shows: the editor's
// bindings must not make processBlock allocate (no message posted from the audio thread, nothing built there).
TEST(RealTime, ProcessBlockNeverAllocatesWhileTheEditorIsOpen)
{
    Processor p;
    p.setRateAndBufferSizeDetails(48000.0, 512);
    p.prepareToPlay(48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditor());

    std::atomic<bool> stop{false};
    std::atomic<long> allocations{0};
    std::atomic<int> blocks{0};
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
                        buffer.setSample(c, i, 0.8f * std::sin(0.01f * static_cast<float>(position + i)));
                position += 512;
                allocations.fetch_add(allocationsIn(p, buffer, midi));
                blocks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

    juce::Random random(7);
    for (int round = 0; round < 10; ++round)
    {
        for (auto* child : editor->getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*>(child);
                button != nullptr && button->getClickingTogglesState())
                button->triggerClick();
            else if (auto* slider = dynamic_cast<juce::Slider*>(child))
                slider->setValue(slider->proportionOfLengthToValue(random.nextDouble()), juce::sendNotificationSync);
        }
        std::thread host([&] { setReal(p, id::bypass, static_cast<float>(round % 2)); });
        host.join();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    stop.store(true);
    audio.join();
    editor.reset();
    EXPECT_GT(blocks.load(), 20);
    EXPECT_EQ(allocations.load(), 0);
}

// The LV2 plug-in applies its control ports on the audio thread at the start of every run: changed ports, a run after a
// restored state, and unchanged ports, without allocating (no editor open, as in a host between its windows).
TEST(RealTime, ApplyingLv2ControlPortsNeverAllocates)
{
    Processor p;
    zundrel::lv2::ControlPorts ports(p);
    std::array<float, zundrel::lv2::numParameterPorts> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        values[i] = id::table[i].defaultValue;
        ports.connect(i, &values[i]);
    }
    for (int run = 0; run < 200; ++run)
    {
        values[0] = 20.0f + 50.0f * static_cast<float>(run % 7);
        values[7] = static_cast<float>(run % 7);
        values[11] = static_cast<float>(run % 2);
        if (run % 50 == 25)
            ports.stateRestored(run % 100 == 25);
        zundrel::test::startCountingAllocations();
        ports.takeHostValues();
        EXPECT_EQ(zundrel::test::stopCountingAllocations(), 0) << "run " << run;
    }
    const auto& frequency = *dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[0]);
    EXPECT_EQ(frequency.convertFrom0to1(frequency.getValue()), values[0]) << "the ports were applied";
}
