#include <gtest/gtest.h>

#include "editor/PresetDialogs.h"
#include "tests/unit/PresetTestSupport.h"
#include "tests/unit/WindowTestSupport.h"

// A host may close the plug-in window at any moment, also while a menu or dialog of it is open or a chosen menu
// entry's action is still queued. Their callbacks must then find the editor gone and touch nothing of it. Run under
// AddressSanitizer (tests/run-sanitizers.sh asan), any access to the freed editor stops the test.

namespace
{
using Access = EditorTestAccess;

struct Case
{
    const char* name;
    // Opens the menu or dialog (and may choose in it); returns false if it did not open.
    bool (*open)(ShownEditor&);
    // The key that answers it after the editor is gone.
    int answer;
};

bool openSettingsMenu(ShownEditor& e)
{
    clickOn(Access::resizerButton(*e));
    return openMenu() != nullptr;
}

bool openPresetMenu(ShownEditor& e)
{
    clickOn(Access::presetsMenuButton(*e));
    return openMenu() != nullptr;
}

// A preset chosen with Return: the menu closes and the entry's action is queued, but not yet run.
bool choosePresetEntry(ShownEditor& e)
{
    if (!openPresetMenu(e))
        return false;
    for (int i = 0; i < 3; ++i) // past "Save preset..." and "User" to "Default preset"
        pressKey(juce::KeyPress::downKey);
    return pressKey(juce::KeyPress::returnKey, false);
}

bool openSaveDialog(ShownEditor& e)
{
    e->saveUserPreset();
    if (auto* dialog = openDialog())
        if (auto* field = dialog->getTextEditor(zundrel::dialogs::presetNameField))
        {
            field->setText("Closing");
            return true;
        }
    return false;
}

bool openOverwriteDialog(ShownEditor& e)
{
    e.processor.savePresetToDisc("Closing");
    if (!openSaveDialog(e))
        return false;
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    auto* dialog = openDialog();
    return dialog != nullptr && dialog->getTitle() == "Overwrite Preset?";
}

bool openAboutBox(ShownEditor& e)
{
    if (!openSettingsMenu(e))
        return false;
    pressKey(juce::KeyPress::upKey);
    pressKey(juce::KeyPress::upKey);
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    return openDialog() != nullptr;
}
} // namespace

TEST(EditorFlowLifetime, ClosingTheEditorWithAMenuOrDialogOpenTouchesNothingFreed)
{
    if (!haveDisplay())
        GTEST_FAIL() << "needs a display: run under tests/with-xvfb.sh";

    const std::vector<Case> cases{
        {"settings menu", &openSettingsMenu, juce::KeyPress::returnKey},
        {"preset menu", &openPresetMenu, juce::KeyPress::returnKey},
        {"chosen preset entry", &choosePresetEntry, 0},
        {"save dialog", &openSaveDialog, juce::KeyPress::returnKey},
        {"overwrite dialog", &openOverwriteDialog, juce::KeyPress::returnKey},
        {"about box", &openAboutBox, juce::KeyPress::returnKey},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TemporaryHome home;
        const auto closing = home.locations().userPresetFolder.getChildFile("Closing.xml");
        ShownEditor e(1);
        e.processor.loadPreset(home.locations().presetFolder.getChildFile("Drums glow.xml"));
        ASSERT_TRUE(c.open(e));
        const auto before = closing.existsAsFile() ? closing.loadFileAsString() : juce::String();
        const auto mix = e.processor.apvts.getParameter("mMix")->getValue();

        e.close();
        if (c.answer != 0)
            pressKey(c.answer);
        pumpMessages(200);

        EXPECT_EQ(openMenu(), nullptr);
        EXPECT_EQ(openDialog(), nullptr);
        // The flows stopped with the editor: nothing saved, nothing loaded.
        EXPECT_EQ(closing.existsAsFile() ? closing.loadFileAsString() : juce::String(), before);
        EXPECT_EQ(e.processor.getPresetDisplayName(), before.isEmpty() ? "Drums glow" : "Closing");
        EXPECT_EQ(e.processor.apvts.getParameter("mMix")->getValue(), mix);
    }
}
