#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/TestSignal.h"
#include "tests/unit/ProcessorTestHelpers.h"

#include <functional>
#include <vector>

// When the processor sounds settled: a state restored by the host and a run that starts offline sound from their
// first sample as an instance that has been running with those settings; changes while audio runs still fade.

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
