#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_FirstTimeRun.h"
#include "processor/PluginProcessor_Pause.h"
#include "tests/support/TestSignal.h"
#include "tests/unit/ProcessorTestAccess.h"
#include "tests/unit/ProcessorTestHelpers.h"

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// When the processor sounds settled: a state restored by the host, a run that starts offline, a re-activation and
// processing that resumes after a pause sound from their first sample as an instance that has been running with
// those settings; changes while audio runs still fade.

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace id = zundrel::params;
using zundrel::test::process;
using zundrel::test::setReal;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Runs `blocks` blocks of the test signal (or of silence) through `p` and returns the output, channel after channel.
std::vector<float> run(Processor& p, int blocks, bool silent = false)
{
    std::vector<float> out;
    for (int block = 0; block < blocks; ++block)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = zundrel::test::toneAndNoise({110.0, 147.0, 0.75, 2750.0, 0.2625, 0.05}, c,
                                                           block * blockSize + i, rate);
                buffer.setSample(c, i, silent ? 0.0f : 0.9f * static_cast<float>(x));
            }
        process(p, buffer);
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + blockSize);
    }
    return out;
}

void prepare(Processor& p, int factor, bool offline = false)
{
    p.oversamplingFactor.store(factor);
    p.setNonRealtime(offline);
    p.setRateAndBufferSizeDetails(rate, blockSize);
    p.prepareToPlay(rate, blockSize);
}

// About two seconds of silence: longer than every fade and the glide of the lower edge at every factor.
constexpr int settlingBlocks = 200;

// Settings that start every fade and the glide when they arrive while audio runs.
struct SettingsCase
{
    const char* name;
    std::function<void(Processor&)> apply;
};

const std::vector<SettingsCase>& settingsCases()
{
    static const std::vector<SettingsCase> cases{
        {"style, edge and drive",
         [](Processor& p)
         {
             setReal(p, id::saturationStyle, 4.0f);
             setReal(p, id::frequency, 420.0f);
             setReal(p, id::inputGain, 0.9f);
         }},
        {"mix topology", [](Processor& p) { setReal(p, id::toggleLeft, 0.0f); }},
        {"effect off", [](Processor& p) { setReal(p, id::bypass, 0.0f); }},
    };
    return cases;
}

juce::MemoryBlock stateWith(const SettingsCase& settings)
{
    Processor source;
    settings.apply(source);
    juce::MemoryBlock blob;
    source.getStateInformation(blob);
    return blob;
}

// The reference: an instance that has run long enough with the settings to have finished every fade and glide.
std::vector<float> settledOutput(const SettingsCase& settings, int factor, int blocks)
{
    Processor settled;
    prepare(settled, factor);
    settings.apply(settled);
    run(settled, settlingBlocks, true);
    return run(settled, blocks);
}
} // namespace

// A project opened or a host preset chosen while the instance runs: the next block already sounds settled.
TEST(SettledStart, RestoredStateSoundsSettledFromTheNextBlock)
{
    for (const auto& settings : settingsCases())
        for (int factor : {1, 4})
        {
            SCOPED_TRACE(std::string(settings.name) + ", factor " + std::to_string(factor));
            const auto blob = stateWith(settings);

            Processor restored;
            prepare(restored, factor);
            run(restored, 20, true);
            restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
            EXPECT_EQ(run(restored, 8), settledOutput(settings, factor, 8));

            // The same settings reaching a running instance as parameter changes (automation, the editor) fade.
            Processor changed;
            prepare(changed, factor);
            run(changed, 20, true);
            settings.apply(changed);
            EXPECT_NE(run(changed, 8), settledOutput(settings, factor, 8));
        }
}

// A render that starts offline (the command-line renderer, a host's export or bounce) sounds as the instance already
// running on a track; a run that starts live keeps the fresh instance's fade into the style.
TEST(SettledStart, OfflineRunStartsSettled)
{
    for (const auto& settings : settingsCases())
        for (int factor : {1, 16})
        {
            SCOPED_TRACE(std::string(settings.name) + ", factor " + std::to_string(factor));
            Processor offline;
            settings.apply(offline);
            prepare(offline, factor, true);
            EXPECT_EQ(run(offline, 8), settledOutput(settings, factor, 8));
        }

    Processor liveDefaults, settledDefaults;
    prepare(liveDefaults, 1);
    prepare(settledDefaults, 1);
    run(settledDefaults, settlingBlocks, true);
    EXPECT_NE(run(liveDefaults, 2), run(settledDefaults, 2));
}

// Only the start of an offline run is settled: a change in the middle of it fades exactly as it does live.
TEST(SettledStart, ChangesDuringAnOfflineRunFadeAsLive)
{
    for (const auto& settings : settingsCases())
    {
        SCOPED_TRACE(settings.name);
        Processor offline, live;
        prepare(offline, 2, true);
        prepare(live, 2);
        run(live, settlingBlocks, true);
        run(offline, 4, true);
        settings.apply(offline);
        settings.apply(live);
        EXPECT_EQ(run(offline, 60), run(live, 60));
    }
}

namespace
{
// The clock the processor reads, moved by the tests: time passes only where a test says so.
zundrel::PauseClock::time_point testNow{};
zundrel::PauseClock::time_point testClock() noexcept
{
    return testNow;
}

struct PauseCase
{
    const char* name;
    std::function<void(Processor&)> apply;
};

const std::vector<PauseCase>& pauseCases()
{
    static const std::vector<PauseCase> cases{
        {"preset from the editor's menu",
         [](Processor& p)
         {
             p.loadPreset(zundrel::presets::currentLocations().presetFolder.getChildFile(
                 zundrel::presets::fileNameForStem("Drums_alive")));
         }},
        {"knobs", [](Processor& p) { setReal(p, id::frequency, 420.0f), setReal(p, id::inputGain, 0.2f); }},
        {"style", [](Processor& p) { setReal(p, id::saturationStyle, 5.0f); }},
        {"effect off", [](Processor& p) { setReal(p, id::bypass, 0.0f); }},
        {"mix topology", [](Processor& p) { setReal(p, id::toggleLeft, 0.0f); }},
    };
    return cases;
}

std::vector<float> settledOutput(const PauseCase& change, int factor, int blocks)
{
    return settledOutput(SettingsCase{change.name, change.apply}, factor, blocks);
}
} // namespace

// A host that stops calling the plug-in while its transport is stopped: a change made during a pause longer than
// the longest fade sounds settled from the first block after it; after a shorter pause, or with the host calling
// the plug-in all the while, it fades as it does live. A host's re-activation starts settled as well.
TEST(SettledStart, ChangesMadeWhileNotProcessedSoundSettled)
{
    using namespace std::chrono_literals;
    enum class Gap
    {
        shortPause,
        longPause,
        reactivation
    };
    for (const auto& change : pauseCases())
        for (const auto gap : {Gap::shortPause, Gap::longPause, Gap::reactivation})
            for (int factor : {1, 8})
            {
                SCOPED_TRACE(std::string(change.name) + ", factor " + std::to_string(factor) + ", " +
                             (gap == Gap::shortPause  ? "short pause"
                              : gap == Gap::longPause ? "long pause"
                                                      : "re-activation"));
                Processor p;
                ProcessorTestAccess::usePauseClock(p, &testClock);
                prepare(p, factor);
                run(p, 20, true);
                // At 512 samples and 48 kHz the longest fade lasts 0.6 s at factor 8 and the glide 0.51 s.
                testNow += gap == Gap::shortPause ? 200ms : 2s;
                if (gap == Gap::reactivation)
                {
                    p.releaseResources();
                    p.prepareToPlay(rate, blockSize);
                }
                change.apply(p);
                const auto resumed = run(p, 8);
                if (gap == Gap::shortPause)
                    EXPECT_NE(resumed, settledOutput(change, factor, 8));
                else
                    EXPECT_EQ(resumed, settledOutput(change, factor, 8));
            }
}

// The same with the wall clock, as a host runs it: the plug-in is called back to back, then not at all for longer
// than every fade lasts.
TEST(SettledStart, AHostPausingInRealTimeGetsTheSettledSound)
{
    const auto& change = pauseCases()[1];
    Processor p;
    prepare(p, 1);
    run(p, 20, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    change.apply(p);
    EXPECT_EQ(run(p, 8), settledOutput(change, 1, 8));
}

TEST(SettledStart, ThePauseThresholdIsTheLongestFadePlusABlock)
{
    using namespace std::chrono_literals;
    // 48 glide steps of 512 samples at 48 kHz last 0.512 s; the crossfades at factor 1 at most 0.25 s.
    EXPECT_DOUBLE_EQ(zundrel::longestFadeSeconds(1, 512, 48000.0), 48.0 * 512.0 / 48000.0);
    EXPECT_DOUBLE_EQ(zundrel::longestFadeSeconds(16, 64, 48000.0), static_cast<double>(0.6f));
    EXPECT_FALSE(zundrel::isPause(500ms, 1, 512, 48000.0));
    EXPECT_TRUE(zundrel::isPause(530ms, 1, 512, 48000.0));
    EXPECT_FALSE(zundrel::isPause(10s, 1, 512, 0.0)) << "never prepared";
}
