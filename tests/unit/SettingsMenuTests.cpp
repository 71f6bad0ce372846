/*
 * Exercises the settings popup, the handling of its result codes and the About box text. describe
 * flattens a menu into indented text lines, so expected menus can be compared as plain string
 * vectors. Result codes go through applySettingsResult against a processor whose settings file
 * lives under a TemporaryHome, so each test reads and writes its own file. Oversampling changes
 * are checked twice: once right after the call, and again after the message loop has run. The
 * second check compares against a freshly prepared processor at the same factor, while a listener
 * records whether the host was told of a latency change.
 */
#include <gtest/gtest.h>

#include "editor/AboutBox.h"
#include "editor/SettingsMenu.h"
#include "tests/unit/PresetTestSupport.h"

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace settings = zundrel::settings;
namespace presets = zundrel::presets;

// Depth-first walk. A submenu becomes a "text >" line followed by its items two spaces deeper, and
// a leaf item becomes "id text". Every item must be enabled and unticked, so the current choice
// shows only through a suffix in its text, e.g. "  2 75%  *".
std::vector<std::string> describe(const juce::PopupMenu& menu, const std::string& indent = "")
{
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE(item.isEnabled);
        EXPECT_FALSE(item.isTicked);
        if (item.subMenu != nullptr)
        {
            lines.push_back(indent + item.text.toStdString() + " >");
            for (const auto& line : describe(*item.subMenu, indent + "  "))
                lines.push_back(line);
        }
        else
            lines.push_back(indent + std::to_string(item.itemID) + " " + item.text.toStdString());
    }
    return lines;
}

// Records whether the host was told of a latency change.
struct LatencyListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    // ORs in the flag, so several notifications before the test reads it still count as one
    // change; the test resets it before each case.
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanged = latencyChanged || details.latencyChanged;
    }
    bool latencyChanged = false;
};
} // namespace

TEST(SettingsMenu, ItemsMarkTheCurrentSizeAndFactorAndNameTheClippingAction)
{
    const auto lines = [](int guiSize, int factor, bool clipping)
    { return describe(settings::buildSettingsMenu(settings::settingsMenuItems(guiSize, factor, clipping))); };

    // guiSize 2 marks 75%, factor 4 marks x4, and clipping off offers "Enable Clipping". Ids 1 to
    // 3 are sizes, 4 is About, 5 is clipping and 6 to 10 are the oversampling choices.
    EXPECT_EQ(lines(2, 4, false),
              (std::vector<std::string>{"GUI Size >", "  1 100%", "  2 75%  *", "  3 50%", "Oversampling >", "  6 Off",
                                        "  7 x2", "  8 x4  *", "  9 x8", "  10 x16", "4 About", "5 Enable Clipping"}));
    EXPECT_EQ(lines(1, 1, true), (std::vector<std::string>{"GUI Size >", "  1 100%  *", "  2 75%", "  3 50%",
                                                           "Oversampling >", "  6 Off  *", "  7 x2", "  8 x4", "  9 x8",
                                                           "  10 x16", "4 About", "5 Disable Clipping"}));
    // Stored values that match no item (a hand-edited settings file) mark nothing.
    EXPECT_EQ(lines(7, 3, false),
              (std::vector<std::string>{"GUI Size >", "  1 100%", "  2 75%", "  3 50%", "Oversampling >", "  6 Off",
                                        "  7 x2", "  8 x4", "  9 x8", "  10 x16", "4 About", "5 Enable Clipping"}));
}

TEST(SettingsMenu, SizeResultsStoreTheIndexAndReturnTheScale)
{
    TemporaryHome home;
    Processor p;
    const auto file = home.locations().settingsFile;

    // Results 1 to 3 map to scales 1, 0.75 and 0.5. The repeated 3 checks that choosing the
    // current size again behaves the same.
    const std::vector<std::pair<int, float>> cases{{1, 1.0f}, {2, 0.75f}, {3, 0.5f}, {3, 0.5f}};
    for (const auto& [result, scale] : cases)
    {
        const auto action = settings::applySettingsResult(p, result);
        ASSERT_TRUE(action.scale.has_value());
        EXPECT_EQ(*action.scale, scale);
        EXPECT_EQ(action.message, "");
        EXPECT_FALSE(action.showAbout);
        EXPECT_EQ(p.guiSize.load(), result);
        EXPECT_EQ(presets::readSettings(file).guiSize, result);
        EXPECT_EQ(presets::readSettings(file).oversamplingFactor, 1); // the other key is kept
    }

    // Dismissed (0) and unknown results touch nothing.
    const auto before = file.loadFileAsString();
    // 0 is a dismissed menu, and -1, 11 and 99 lie outside 1 to 10; the file contents are compared
    // whole before and after.
    for (const int result : {0, -1, 11, 99})
    {
        const auto action = settings::applySettingsResult(p, result);
        EXPECT_FALSE(action.scale.has_value());
        EXPECT_FALSE(action.showAbout);
        EXPECT_EQ(action.message, "");
    }
    EXPECT_EQ(file.loadFileAsString(), before);
    // guiSize keeps the last valid choice, 3, and no oversampling change is flagged.
    EXPECT_EQ(p.guiSize.load(), 3);
    EXPECT_FALSE(p.oversamplingChanged.load());

    EXPECT_TRUE(settings::applySettingsResult(p, settings::aboutResult).showAbout);
}

TEST(SettingsMenu, OversamplingResultsReachTheEngineOnceTheMessageLoopRunsWithTheNewLatency)
{
    TemporaryHome home;
    Processor p;
    p.prepareToPlay(48000.0, 256);
    LatencyListener host;
    p.addListener(&host);
    const auto file = home.locations().settingsFile;

    struct Case
    {
        int result;
        int factor;
        const char* message;
    };
    // The last row chooses the current factor again: the file, the flag and the message all repeat.
    const std::vector<Case> cases{{10, 16, "Oversampling set to 16x"}, {7, 2, "Oversampling set to 2x"},
                                  {8, 4, "Oversampling set to 4x"},    {9, 8, "Oversampling set to 8x"},
                                  {6, 1, "Oversampling disabled"},     {6, 1, "Oversampling disabled"}};
    int previousLatency = p.getLatencySamples();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.result);
        host.latencyChanged = false;
        const auto action = settings::applySettingsResult(p, c.result);
        EXPECT_EQ(action.message, c.message);
        EXPECT_FALSE(action.scale.has_value());
        EXPECT_EQ(presets::readSettings(file).oversamplingFactor, c.factor);
        EXPECT_EQ(p.oversamplingFactor.load(), c.factor);
        EXPECT_TRUE(p.oversamplingChanged.load());
        EXPECT_EQ(p.getLatencySamples(), previousLatency); // not before the message loop runs

        // Running the loop for 20 ms applies the queued change. The flag is then clear, and the
        // latency must equal that of a processor prepared from scratch with the same factor at 48
        // kHz and 256 samples.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        EXPECT_FALSE(p.oversamplingChanged.load());
        Processor reference;
        reference.oversamplingFactor.store(c.factor);
        reference.prepareToPlay(48000.0, 256);
        EXPECT_EQ(p.getLatencySamples(), reference.getLatencySamples());
        // The host hears of a change only when the latency actually moves, so the repeated last
        // row reports none.
        EXPECT_EQ(host.latencyChanged, p.getLatencySamples() != previousLatency);
        previousLatency = p.getLatencySamples();
    }
    // Factor 1 ends with zero latency: disabled oversampling adds none.
    EXPECT_EQ(previousLatency, 0);
    p.removeListener(&host);
}

TEST(SettingsMenu, ClippingResultTogglesTheParameterAndTheSwitch)
{
    TemporaryHome home;
    Processor p;
    auto* flag = p.apvts.getParameter("mClippingFlag");
    const auto settingsBefore = home.locations().settingsFile.loadFileAsString();

    // Clipping lives in the parameter tree, not the settings file. Two toggles return it to off,
    // and the file stays byte for byte as it was.
    auto action = settings::applySettingsResult(p, settings::clippingResult);
    EXPECT_EQ(action.message, "Clipping now enabled");
    EXPECT_EQ(flag->getValue(), 1.0f);
    EXPECT_TRUE(p.clippingOn.load());
    EXPECT_EQ(settings::settingsMenuItems(1, 1, p.clippingOn.load()).clipping.text, "Disable Clipping");

    action = settings::applySettingsResult(p, settings::clippingResult);
    EXPECT_EQ(action.message, "Clipping now disabled");
    EXPECT_EQ(flag->getValue(), 0.0f);
    EXPECT_FALSE(p.clippingOn.load());
    EXPECT_EQ(home.locations().settingsFile.loadFileAsString(), settingsBefore);
}

TEST(SettingsMenu, AFailedSettingsWriteStillAppliesTheSizeAndLeavesNoTemporaryFile)
{
    TemporaryHome home;
    Processor p;
    const auto locations = home.locations();

    // A folder that is not empty where the settings file belongs: no rename can replace it, even for root.
    locations.settingsFile.deleteFile();
    locations.settingsFile.getChildFile("blocker").create();

    // The size is still applied in memory and its scale returned, even though writing the file
    // fails.
    EXPECT_EQ(settings::applySettingsResult(p, 3).scale, std::optional<float>(0.5f));
    EXPECT_EQ(p.guiSize.load(), 3);
    EXPECT_TRUE(locations.settingsFile.getChildFile("blocker").existsAsFile());
    // The non-recursive file search of the product folder finds nothing: no temporary file was
    // left, and the blocker sits one level down inside the folder.
    EXPECT_TRUE(locations.productFolder.findChildFiles(juce::File::findFiles, false, "*").isEmpty());
}

TEST(AboutBox, TextAndPages)
{
    // The text is two blank lines, the makerAddress line, a blank, and then two sentences
    // separated by a blank; it must contain no carriage returns.
    const auto lines = juce::StringArray::fromLines(zundrel::about::aboutText());
    EXPECT_EQ(lines, (juce::StringArray{"", "", zundrel::about::makerAddress, "",
                                        "Click on the button below to see what other plugins we offer.", "",
                                        "Or click the video tutorial link to learn how to use this plugin."}));
    EXPECT_FALSE(zundrel::about::aboutText().contains("\r"));

    // Only results 2 and 3 open a page; 0, 1 and 4 give no URL.
    EXPECT_EQ(zundrel::about::pageForResult(2), juce::URL(zundrel::about::cataloguePage));
    EXPECT_EQ(zundrel::about::pageForResult(3), juce::URL(zundrel::about::tutorialPage));
    for (const int result : {0, 1, 4})
        EXPECT_FALSE(zundrel::about::pageForResult(result).has_value());
    for (const auto* page : {zundrel::about::cataloguePage, zundrel::about::tutorialPage})
        EXPECT_TRUE(juce::URL(page).isWellFormed()) << page;
}
