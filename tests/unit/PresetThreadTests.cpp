#include <gtest/gtest.h>

#include "tests/unit/PresetTestSupport.h"

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

// The host may restore state on a thread of its own while the editor's timer reads the preset name on the message
// thread. Run under ThreadSanitizer (tests/run-sanitizers.sh), this test reports any unguarded hand-over.
TEST(PresetNameThreads, RestoringOnAHostThreadWhileTheMessageThreadReadsTheName)
{
    TemporaryHome home;
    QmSaturationPluginAudioProcessor source;
    QmSaturationPluginAudioProcessor p;

    // Names long enough that a torn read could never look like a valid one.
    const std::vector<juce::String> names{juce::String::repeatedString("Alpha ", 40),
                                          juce::String::repeatedString("Bravo ", 50)};
    std::vector<juce::MemoryBlock> blobs;
    for (const auto& name : names)
    {
        source.loadPreset(home.locations().presetFolder.getChildFile("Drums glow.xml"));
        source.savePresetToDisc(name.trim());
        juce::MemoryBlock blob;
        source.getStateInformation(blob);
        blobs.push_back(blob);
    }

    const std::set<juce::String> valid{"Default preset", names[0].trim(), names[1].trim()};
    std::atomic<bool> done{false};
    constexpr int restores = 400;

    std::thread host(
        [&]
        {
            for (int i = 0; i < restores; ++i)
                p.setStateInformation(blobs[static_cast<size_t>(i % 2)].getData(),
                                      static_cast<int>(blobs[static_cast<size_t>(i % 2)].getSize()));
            done.store(true);
        });

    int invalid = 0;
    while (!done.load())
    {
        if (p.presetNameChanged.exchange(false))
        {
            if (valid.count(p.getPresetDisplayName()) == 0)
                ++invalid;
        }
        if (valid.count(p.getPresetDisplayName()) == 0)
            ++invalid;
    }
    host.join();

    EXPECT_EQ(invalid, 0);
    EXPECT_EQ(p.getPresetDisplayName(), names[1].trim());
    EXPECT_EQ(p.getUserPresetString(), names[1].trim());
}

// A host saves and restores the state on a thread of its own, as hosts save projects and restore presets, while the
// message thread loads, saves and deletes presets (with its message loop running) and the audio thread
// processes. Under ThreadSanitizer any unguarded access to the parameter-state tree is reported; without it, the test
// checks that every saved state is whole and that the last restore is what the instance holds.
TEST(StateTreeThreads, HostSavesAndRestoresWhileTheMessageThreadUsesPresetsAndAudioRuns)
{
    TemporaryHome home;
    QmSaturationPluginAudioProcessor p;
    p.setRateAndBufferSizeDetails(48000.0, 256);
    p.prepareToPlay(48000.0, 256);

    const auto presets = home.locations().presetFolder;
    const auto drumsGlow = presets.getChildFile("Drums glow.xml");
    const auto vocalRadio = presets.getChildFile("Vocal radio fx.xml");
    ASSERT_TRUE(drumsGlow.existsAsFile());
    ASSERT_TRUE(vocalRadio.existsAsFile());

    p.loadPreset(vocalRadio);
    juce::MemoryBlock last;
    p.getStateInformation(last);

    std::atomic<bool> stop{false};
    std::atomic<int> wholeStates{0}, brokenStates{0};

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            while (!stop.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample(c, i, 0.25f * std::sin(0.05f * static_cast<float>(i + c)));
                p.processBlock(buffer, midi);
            }
        });

    std::thread host(
        [&]
        {
            while (!stop.load())
            {
                juce::MemoryBlock saved;
                p.getStateInformation(saved);
                const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
                // Twelve parameter nodes, whatever the message thread was doing.
                int parameters = 0;
                for (const auto& child : tree)
                    parameters += child.hasType(zundrel::presets::parameterNodeType) ? 1 : 0;
                (parameters == 12 ? wholeStates : brokenStates)++;
                p.setStateInformation(last.getData(), static_cast<int>(last.getSize()));
            }
        });

    for (int round = 0; round < 40; ++round)
    {
        p.loadPreset(round % 2 == 0 ? drumsGlow : vocalRadio);
        ASSERT_TRUE(p.savePresetToDisc("Threads " + juce::String(round % 3)));
        if (round % 3 == 2)
        {
            home.locations().userPresetFolder.getChildFile("Threads 2.xml").deleteFile();
            p.refreshPresets();
        }
        // The message loop delivers what the instance sends the host (settled values).
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    stop.store(true);
    host.join();
    audio.join();

    EXPECT_GT(wholeStates.load(), 0);
    EXPECT_EQ(brokenStates.load(), 0);

    // The host's restore was the last word: the instance holds the state it restored.
    p.setStateInformation(last.getData(), static_cast<int>(last.getSize()));
    juce::MemoryBlock now;
    p.getStateInformation(now);
    const auto restored = juce::ValueTree::readFromData(now.getData(), now.getSize());
    EXPECT_EQ(restored.getProperty(zundrel::presets::userPresetStringProperty).toString(), "Vocal radio fx");
}
