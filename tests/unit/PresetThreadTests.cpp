#include <gtest/gtest.h>

#include "tests/unit/PresetTestSupport.h"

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
