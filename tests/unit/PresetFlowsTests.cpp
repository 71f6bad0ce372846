#include <gtest/gtest.h>

#include "editor/PresetBrowser.h"
#include "editor/PresetDialogs.h"
#include "tests/unit/EditorTestAccess.h"
#include "tests/unit/PresetTestSupport.h"

#include <map>

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace browser = zundrel::browser;
namespace dialogs = zundrel::dialogs;
using zundrel::browser::Step;
using zundrel::dialogs::DeleteOutcome;
using zundrel::dialogs::SaveStep;

// The menu as lines: "1 Save preset...", "---", "User >", "  Warm", "Drums glow", ... (entries with an action show
// no result). The framework greys out an empty sub-menu: "User (empty) >".
std::vector<std::string> describe(const juce::PopupMenu& menu, const std::string& indent = "")
{
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back(indent + "---");
        else if (item.subMenu != nullptr)
        {
            EXPECT_EQ(item.isEnabled, item.subMenu->getNumItems() > 0);
            lines.push_back(indent + item.text.toStdString() + (item.isEnabled ? " >" : " (empty) >"));
            for (const auto& line : describe(*item.subMenu, indent + "  "))
                lines.push_back(line);
        }
        else
        {
            EXPECT_TRUE(item.isEnabled);
            lines.push_back(indent + (item.action ? "" : std::to_string(item.itemID) + " ") + item.text.toStdString());
        }
        EXPECT_FALSE(item.isTicked);
    }
    return lines;
}

std::vector<std::string> factoryNames()
{
    std::vector<std::string> names;
    for (const auto& row : factoryPresetTable)
        names.emplace_back(row.name);
    return names;
}

// Runs the action of the entry labelled text (searching sub-menus); false when there is none.
bool chooseEntry(const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return true;
        }
    return false;
}

void writePreset(const juce::File& file, float mix)
{
    file.replaceWithText("<QmSaturationPlugin><Parameters><PARAM id=\"mMix\" value=\"" + juce::String(mix) +
                         "\"/></Parameters></QmSaturationPlugin>");
}

juce::String currentName(Processor& p)
{
    return p.hasCurrentPreset() ? juce::File(juce::String(*p.currentPresetPosition)).getFileNameWithoutExtension()
                                : juce::String();
}

std::map<juce::String, juce::MemoryBlock> snapshot(const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*"))
        file.loadFileAsData(files[file.getFullPathName()]);
    return files;
}

float mixValue(Processor& p)
{
    return p.apvts.getParameter("mMix")->getValue();
}
} // namespace

TEST(PresetMenu, ListsSaveUserSubMenuFactoryPresetsAndDeleteAndOnlyPresetFiles)
{
    TemporaryHome home;
    const auto locations = home.locations();
    Processor p;

    const auto expectedMenu = [](const std::vector<std::string>& user)
    {
        std::vector<std::string> lines{"1 Save preset...", "---", user.empty() ? "User (empty) >" : "User >"};
        for (const auto& name : user)
            lines.push_back("  " + name);
        lines.push_back("---");
        for (const auto& name : factoryNames())
            lines.push_back(name);
        lines.push_back("---");
        lines.push_back("2 Delete preset");
        return lines;
    };
    const auto menuLines = [&locations]
    {
        const auto contents = browser::presetMenuContents(locations);
        EXPECT_TRUE(contents.has_value());
        return contents ? describe(browser::buildPresetMenu(*contents, [](const juce::File&) {}))
                        : std::vector<std::string>{};
    };

    EXPECT_EQ(menuLines(), expectedMenu({}));

    // Natural order; stray files, backups and folders are not presets; a subfolder's preset is not in the menu.
    for (const auto* name : {"Bass 10.xml", "Bass 9.xml", ".hidden.xml", "notes.txt", ".DS_Store", "Bass 9.xml~"})
        writePreset(locations.userPresetFolder.getChildFile(name), 0.5f);
    for (const auto* name : {"notes.txt", ".DS_Store", "readme"})
        locations.presetFolder.getChildFile(name).replaceWithText("not a preset");
    locations.userPresetFolder.getChildFile("Old").createDirectory();
    writePreset(locations.userPresetFolder.getChildFile("Old/Deep.xml"), 0.5f);
    locations.presetFolder.getChildFile("Folder.xml").createDirectory();

    EXPECT_EQ(menuLines(), expectedMenu({".hidden", "Bass 9", "Bass 10"}));
}

TEST(PresetMenu, EntriesLoadTheirFileAndAMissingMarkerWithholdsTheMenu)
{
    TemporaryHome home;
    const auto locations = home.locations();
    Processor p;
    writePreset(locations.userPresetFolder.getChildFile("Warm.xml"), 0.25f);

    const auto contents = browser::presetMenuContents(locations);
    ASSERT_TRUE(contents.has_value());
    std::vector<juce::File> loaded;
    const auto menu = browser::buildPresetMenu(*contents, [&loaded](const juce::File& f) { loaded.push_back(f); });
    EXPECT_TRUE(chooseEntry(menu, "Warm"));
    EXPECT_TRUE(chooseEntry(menu, "Drums glow"));
    EXPECT_EQ(loaded, (std::vector<juce::File>{locations.userPresetFolder.getChildFile("Warm.xml"),
                                               locations.presetFolder.getChildFile("Drums glow.xml")}));

    locations.firstRunMarker.deleteFile();
    EXPECT_FALSE(browser::presetMenuContents(locations).has_value());
}

TEST(PresetSteps, WrapAroundAtBothEnds)
{
    struct Case
    {
        std::size_t size;
        std::optional<std::size_t> current;
        Step step;
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases{
        {0, std::nullopt, Step::next, std::nullopt},
        {0, std::nullopt, Step::previous, std::nullopt},
        {3, std::nullopt, Step::next, 0},
        {3, std::nullopt, Step::previous, 2},
        {3, 0, Step::next, 1},
        {3, 2, Step::next, 0},
        {3, 0, Step::previous, 2},
        {3, 1, Step::previous, 0},
        {1, 0, Step::next, 0},
        {1, 0, Step::previous, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browser::steppedIndex(c.size, c.current, c.step), c.expected)
            << c.size << " entries, step " << (c.step == Step::next ? "next" : "previous");
}

TEST(PresetSteps, WalkFactoryThenUserPresetsFromTheDisk)
{
    TemporaryHome home;
    const auto locations = home.locations();
    Processor p;

    // No user presets: the last factory preset is followed by the first.
    p.loadPreset(locations.presetFolder.getChildFile("Vocal telephone fx.xml"));
    auto next = browser::stepCurrentPreset(p, Step::next);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, locations.firstRunMarker);
    EXPECT_EQ(currentName(p), "Default preset");
    EXPECT_EQ(browser::stepCurrentPreset(p, Step::previous),
              locations.presetFolder.getChildFile("Vocal telephone fx.xml"));

    // With user presets, which the list only learns from the disk: previous from the first is the last user preset,
    // and next from it the first factory preset again.
    writePreset(locations.userPresetFolder.getChildFile("Bass 9.xml"), 0.1f);
    writePreset(locations.userPresetFolder.getChildFile("Bass 10.xml"), 0.2f);
    p.loadPreset(locations.firstRunMarker);
    EXPECT_EQ(browser::stepCurrentPreset(p, Step::previous), locations.userPresetFolder.getChildFile("Bass 10.xml"));
    EXPECT_EQ(currentName(p), "Bass 10");
    EXPECT_EQ(browser::stepCurrentPreset(p, Step::previous), locations.userPresetFolder.getChildFile("Bass 9.xml"));
    EXPECT_EQ(browser::stepCurrentPreset(p, Step::next), locations.userPresetFolder.getChildFile("Bass 10.xml"));
    EXPECT_EQ(browser::stepCurrentPreset(p, Step::next), locations.firstRunMarker);

    // An empty library: nothing to step to.
    locations.presetFolder.deleteRecursively();
    EXPECT_FALSE(browser::stepCurrentPreset(p, Step::next).has_value());
    EXPECT_FALSE(browser::stepCurrentPreset(p, Step::previous).has_value());
    EXPECT_FALSE(p.hasCurrentPreset());
}

TEST(SaveFlow, ResultsOfTheSaveAndOverwriteDialogs)
{
    TemporaryHome home;
    const auto user = home.locations().userPresetFolder;
    Processor p;
    p.apvts.getParameter("mMix")->setValueNotifyingHost(0.25f);

    // Cancel and Escape (result 1) and an empty name save nothing.
    EXPECT_EQ(dialogs::saveDialogFinished(p, 1, "Warm"), SaveStep::cancelled);
    EXPECT_EQ(dialogs::saveDialogFinished(p, 0, ""), SaveStep::nameTooShort);
    EXPECT_EQ(dialogs::saveMessage(SaveStep::nameTooShort), "Preset name too short");
    EXPECT_FALSE(user.getChildFile("Warm.xml").exists());

    // A new name saves at once and becomes current.
    EXPECT_EQ(dialogs::saveDialogFinished(p, 0, "Warm"), SaveStep::saved);
    EXPECT_EQ(dialogs::saveMessage(SaveStep::saved), "user preset saved");
    EXPECT_TRUE(user.getChildFile("Warm.xml").existsAsFile());
    EXPECT_EQ(p.getPresetDisplayName(), "Warm");

    // An existing name asks first; No keeps the file, Yes replaces it.
    const auto saved = user.getChildFile("Warm.xml").loadFileAsString();
    p.apvts.getParameter("mMix")->setValueNotifyingHost(0.75f);
    EXPECT_EQ(dialogs::saveDialogFinished(p, 0, "Warm"), SaveStep::confirmOverwrite);
    EXPECT_EQ(dialogs::overwriteDialogFinished(p, 0, "Warm"), SaveStep::cancelled);
    EXPECT_EQ(dialogs::saveMessage(SaveStep::cancelled), "");
    EXPECT_EQ(user.getChildFile("Warm.xml").loadFileAsString(), saved);
    EXPECT_EQ(dialogs::overwriteDialogFinished(p, 1, "Warm"), SaveStep::saved);
    EXPECT_NE(user.getChildFile("Warm.xml").loadFileAsString(), saved);

    // Mix#1 is saved as Mix1.xml, shown as typed, and a second Mix#1 (or Mix1) asks before replacing it.
    EXPECT_EQ(dialogs::saveDialogFinished(p, 0, "Mix#1"), SaveStep::saved);
    EXPECT_TRUE(user.getChildFile("Mix1.xml").existsAsFile());
    EXPECT_EQ(p.getPresetDisplayName(), "Mix#1");
    EXPECT_EQ(dialogs::saveDialogFinished(p, 0, "Mix#1"), SaveStep::confirmOverwrite);
    EXPECT_EQ(dialogs::saveDialogFinished(p, 0, "Mix1"), SaveStep::confirmOverwrite);
}

TEST(SaveFlow, ASaveThatWritesNoFileDoesNotClaimSuccessAndChangesNothing)
{
    TemporaryHome home;
    const auto locations = home.locations();
    Processor p;
    p.loadPreset(locations.presetFolder.getChildFile("Drums glow.xml"));

    const auto expectUnchanged = [&](const juce::String& typed)
    {
        SCOPED_TRACE(typed);
        const auto before = snapshot(home.path());
        const auto list = p.presetFilePaths;
        p.presetNameChanged.store(false);

        const auto step = dialogs::saveDialogFinished(p, 0, typed);
        EXPECT_EQ(step, SaveStep::notSaved);
        EXPECT_EQ(dialogs::saveMessage(step), "Preset could not be saved");
        EXPECT_EQ(snapshot(home.path()), before);
        EXPECT_EQ(p.presetFilePaths, list);
        EXPECT_EQ(currentName(p), "Drums glow");
        EXPECT_EQ(p.getPresetDisplayName(), "Drums glow");
        EXPECT_FALSE(p.presetNameChanged.load());
    };

    // Only characters that the file-name legaliser removes.
    expectUnchanged("#@,;:<>*^|?\\/\"");

    // A user preset folder that cannot be written into (here a file stands where it should be; this also holds
    // when the tests run as root, for whom permissions do not count).
    locations.userPresetFolder.deleteRecursively();
    locations.userPresetFolder.replaceWithText("in the way");
    p.refreshPresetsVectorWithoutUpdatingAPVTS();
    expectUnchanged("Warm");
}

TEST(DeleteFlow, FactoryRefusedUserDeletedVanishedReported)
{
    TemporaryHome home;
    const auto locations = home.locations();
    Processor p;

    // A factory preset is refused and stays.
    const auto glow = locations.presetFolder.getChildFile("Drums glow.xml");
    p.loadPreset(glow);
    EXPECT_EQ(dialogs::deleteCurrentPreset(p), DeleteOutcome::refused);
    EXPECT_EQ(dialogs::deleteNoticeText(DeleteOutcome::refused), "Cannot delete a factory preset.");
    EXPECT_TRUE(glow.existsAsFile());
    EXPECT_EQ(currentName(p), "Drums glow");

    // A user preset goes; the first preset becomes current, named but not loaded.
    const auto warm = locations.userPresetFolder.getChildFile("Warm.xml");
    writePreset(warm, 0.3f);
    p.refreshPresetsVectorWithoutUpdatingAPVTS();
    p.loadPreset(warm);
    const auto mix = mixValue(p);
    EXPECT_EQ(dialogs::deleteCurrentPreset(p), DeleteOutcome::deleted);
    EXPECT_EQ(dialogs::deleteMessage(DeleteOutcome::deleted), "Preset successfully deleted");
    EXPECT_FALSE(warm.exists());
    EXPECT_EQ(currentName(p), "Default preset");
    EXPECT_EQ(p.getPresetDisplayName(), "Default preset");
    EXPECT_EQ(mixValue(p), mix);
    EXPECT_EQ(p.presetFilePaths.size(), 19u);

    // A preset in a subfolder of the user folder is listed among the factory presets but is the user's own.
    const auto deep = locations.userPresetFolder.getChildFile("Old/Deep.xml");
    deep.getParentDirectory().createDirectory();
    writePreset(deep, 0.3f);
    p.refreshPresetsVectorWithoutUpdatingAPVTS();
    p.loadPreset(deep);
    EXPECT_EQ(dialogs::deleteCurrentPreset(p), DeleteOutcome::deleted);
    EXPECT_FALSE(deep.exists());

    // A file removed by hand since the list was built is reported and nothing else changes.
    writePreset(warm, 0.3f);
    p.refreshPresetsVectorWithoutUpdatingAPVTS();
    p.loadPreset(warm);
    warm.deleteFile();
    const auto list = p.presetFilePaths;
    EXPECT_EQ(dialogs::deleteCurrentPreset(p), DeleteOutcome::vanished);
    EXPECT_EQ(dialogs::deleteMessage(DeleteOutcome::vanished), "Preset no longer exists");
    EXPECT_EQ(p.presetFilePaths, list);
    EXPECT_EQ(currentName(p), "Warm");

    // A file the file system will not remove (here, even for root: it became a folder that is not empty) is
    // reported in a dialog; the list is not rebuilt.
    writePreset(warm, 0.3f);
    p.refreshPresetsVectorWithoutUpdatingAPVTS();
    p.loadPreset(warm);
    warm.deleteFile();
    warm.createDirectory();
    writePreset(warm.getChildFile("inside.xml"), 0.3f);
    EXPECT_EQ(dialogs::deleteCurrentPreset(p), DeleteOutcome::failed);
    EXPECT_EQ(dialogs::deleteNoticeText(DeleteOutcome::failed),
              "Could not delete the preset file. It may be in use or you may not have the necessary permissions.");
    EXPECT_EQ(dialogs::deleteMessage(DeleteOutcome::failed), "");
    EXPECT_EQ(currentName(p), "Warm");
    warm.deleteRecursively();

    // No presets at all: nothing to delete.
    locations.presetFolder.deleteRecursively();
    p.refreshPresets();
    EXPECT_EQ(dialogs::deleteCurrentPreset(p), DeleteOutcome::noCurrentPreset);
}

TEST(EditorPresetButtons, ArrowsLoadQuietlyAndAMissingMarkerWithholdsTheMenu)
{
    TemporaryHome home;
    const auto locations = home.locations();
    OpenEditor e;
    auto& label = EditorTestAccess::label(*e);
    e->updateCurrentValueLabelWithString("Drive 50 %", 0.8f);

    // Next from "Default preset" loads "Drums alive": its parameter changes report nothing, the label is hidden and
    // the display follows at the next tick.
    e->buttonClicked(&EditorTestAccess::presetsRightButton(*e));
    EXPECT_EQ(e.processor.getPresetDisplayName(), "Drums alive");
    EXPECT_EQ(label.getAlpha(), 0.0f);
    EXPECT_EQ(label.getText(), "Drive 50 %");
    e->timerCallback();
    EXPECT_EQ(EditorTestAccess::presetNameShown(*e), "Drums alive");

    // Previous twice wraps round to the last preset.
    e->buttonClicked(&EditorTestAccess::presetsLeftButton(*e));
    e->buttonClicked(&EditorTestAccess::presetsLeftButton(*e));
    EXPECT_EQ(e.processor.getPresetDisplayName(), "Vocal telephone fx");

    // Without the first-run marker the preset display answers with a message instead of a menu.
    locations.firstRunMarker.deleteFile();
    e->buttonClicked(&EditorTestAccess::presetsMenuButton(*e));
    EXPECT_EQ(label.getText(), "Presets are absent");
    EXPECT_NEAR(label.getAlpha(), 0.8f, 1.0f / 255.0f);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus());
}

TEST(EditorPresetButtons, ALoadChangingFewValuesLeavesTheNextMessagesShown)
{
    TemporaryHome home;
    OpenEditor e;
    auto& label = EditorTestAccess::label(*e);
    auto& drive = EditorTestAccess::knob(*e, zundrel::messages::Knob::drive);
    const auto preset = home.path().getChildFile("Only mix.xml");

    // Loads that change one value or none: each is quiet, and the user's next knob move is shown.
    for (const float mix : {51.0f / 127.0f, 51.0f / 127.0f})
    {
        writePreset(preset, mix);
        EditorTestAccess::loadFromBrowser(*e, preset);
        EXPECT_NEAR(mixValue(e.processor), mix, 1e-6f);
        EXPECT_EQ(label.getAlpha(), 0.0f);
        EXPECT_EQ(EditorTestAccess::holdCount(*e), 0);

        drive.setValue(drive.getValue() > 0.5 ? 0.25 : 0.75, juce::sendNotificationSync);
        EXPECT_EQ(label.getText(),
                  zundrel::messages::knobMessage(zundrel::messages::Knob::drive, static_cast<float>(drive.getValue())));
        EXPECT_GT(label.getAlpha(), 0.0f);
    }
}
