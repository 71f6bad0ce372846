#include <gtest/gtest.h>

#include "editor/AboutBox.h"
#include "editor/EditorLayout.h"
#include "editor/PresetDialogs.h"
#include "tests/unit/PresetTestSupport.h"
#include "tests/unit/WindowTestSupport.h"

// The menus and dialogs in real windows: opened by clicking the editor's buttons, driven by the keyboard, read
// through the accessibility layer, and photographed into the build folder for a look by eye.

namespace
{
using Access = EditorTestAccess;

// The screen as the user sees it around the editor: the editor with its child windows, and every other window on
// top (menus and dialogs), at their screen positions.
juce::Image screenAround(juce::Component& editor)
{
    auto area = editor.getScreenBounds();
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i); window != &editor && window->isVisible())
        {
            windows.push_back(window);
            area = area.getUnion(window->getScreenBounds());
        }

    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::darkslategrey);
    for (auto* window :
         [&]
         {
             std::vector<juce::Component*> all{&editor};
             all.insert(all.end(), windows.begin(), windows.end());
             return all;
         }())
    {
        const auto at = window->getScreenPosition() - area.getPosition();
        g.drawImageAt(window->createComponentSnapshot(window->getLocalBounds()), at.x, at.y);
    }
    return image;
}

juce::File screenshot(juce::Component& editor, const juce::String& name)
{
    const auto file = juce::File(ZUNDREL_BINARY_DIR).getChildFile("screenshots").getChildFile(name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(screenAround(editor), out));
    return file;
}

juce::String percent(int guiSize)
{
    return guiSize == 3 ? "50" : "100";
}

class EditorWindows : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_FAIL() << "needs a display: run under tests/with-xvfb.sh";
    }
};
} // namespace

TEST_P(EditorWindows, SettingsMenuFromTheGearButton)
{
    TemporaryHome home;
    ShownEditor e(GetParam());
    e.processor.oversamplingFactor.store(2);

    clickOn(Access::resizerButton(*e));
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr) << "the gear button opened no menu";
    EXPECT_TRUE(e->isParentOf(menu)) << "the settings menu opens inside the editor";
    EXPECT_EQ(accessibleItems(*menu),
              (juce::StringArray{"GUI Size", "Oversampling", "About", "Enable Clipping"}.joinIntoString(" | ")));
    screenshot(*e, "settings-menu-" + percent(GetParam()));

    // Arrows open the oversampling sub-menu, where the current factor is marked; Return chooses x4.
    pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::rightKey);
    auto* sub = openMenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub, menu);
    EXPECT_EQ(accessibleItems(*sub), (juce::StringArray{"Off", "x2  *", "x4", "x8", "x16"}.joinIntoString(" | ")));
    screenshot(*e, "settings-menu-oversampling-" + percent(GetParam()));
    pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(e.processor.oversamplingFactor.load(), 4);
    EXPECT_EQ(Access::label(*e).getText(), "Oversampling set to 4x");

    // Escape closes the menu without a choice.
    clickOn(Access::resizerButton(*e));
    ASSERT_NE(openMenu(), nullptr);
    pressKey(juce::KeyPress::escapeKey);
    pumpMessages();
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(e.processor.oversamplingFactor.load(), 4);

    // "GUI Size" > 50 % or 100 %: the editor changes size and the choice is remembered.
    const int other = GetParam() == 3 ? 1 : 3;
    clickOn(Access::resizerButton(*e));
    pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::rightKey);
    ASSERT_NE(openMenu(), nullptr);
    EXPECT_EQ(accessibleItems(*openMenu()), GetParam() == 3
                                                ? (juce::StringArray{"100%", "75%", "50%  *"}.joinIntoString(" | "))
                                                : (juce::StringArray{"100%  *", "75%", "50%"}.joinIntoString(" | ")));
    for (int i = 1; i < other; ++i)
        pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    EXPECT_EQ(e.processor.guiSize.load(), other);
    EXPECT_EQ(e->getWidth(), other == 3 ? 570 : 1140);
    EXPECT_EQ(zundrel::presets::readSettings(home.locations().settingsFile).guiSize, other);
}

TEST_P(EditorWindows, AboutBoxFromTheSettingsMenu)
{
    TemporaryHome home;
    ShownEditor e(GetParam());

    clickOn(Access::resizerButton(*e));
    pressKey(juce::KeyPress::upKey); // wraps round to the last entry
    pressKey(juce::KeyPress::upKey);
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    auto* about = openDialog();
    ASSERT_NE(about, nullptr) << "no about box";
    EXPECT_EQ(about->getNumButtons(), 3);
    EXPECT_EQ(about->getTitle(), "About");
    EXPECT_TRUE(about->getDescription().contains(zundrel::about::makerAddress));
    screenshot(*e, "about-box-" + percent(GetParam()));

    // Return is "OK": the box closes and no page is opened.
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_P(EditorWindows, PresetMenuSaveAndOverwriteDialogs)
{
    TemporaryHome home;
    const auto user = home.locations().userPresetFolder;
    ShownEditor e(GetParam());
    e.processor.apvts.getParameter("mMix")->setValueNotifyingHost(0.25f);

    clickOn(Access::presetsMenuButton(*e));
    auto* menu = openMenu();
    ASSERT_NE(menu, nullptr) << "the preset display opened no menu";
    // The empty "User" sub-menu is greyed out by the framework, so it is neither announced nor reached by the arrows.
    juce::StringArray expected{"Save preset..."};
    for (const auto& row : factoryPresetTable)
        expected.add(row.name);
    expected.add("Delete preset");
    EXPECT_EQ(accessibleItems(*menu), expected.joinIntoString(" | "));
    screenshot(*e, "preset-menu-" + percent(GetParam()));

    // "Save preset..." by keyboard; the dialog takes a name of at most 20 characters.
    pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    auto* save = openDialog();
    ASSERT_NE(save, nullptr) << "no save dialog";
    EXPECT_EQ(save->getTitle(), "Save Preset");
    auto* field = save->getTextEditor(zundrel::dialogs::presetNameField);
    ASSERT_NE(field, nullptr);
    field->insertTextAtCaret("Warm");
    screenshot(*e, "save-dialog-" + percent(GetParam()));
    field->insertTextAtCaret(" and bright and loud and clear");
    EXPECT_EQ(field->getText(), "Warm and bright and ");
    field->setText("Warm");
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(user.getChildFile("Warm.xml").existsAsFile());
    EXPECT_EQ(Access::label(*e).getText(), "user preset saved");

    // The same name again asks first; Escape is "No", Return "Yes".
    const auto first = user.getChildFile("Warm.xml").loadFileAsString();
    e.processor.apvts.getParameter("mMix")->setValueNotifyingHost(0.75f);
    for (const int answer : {juce::KeyPress::escapeKey, juce::KeyPress::returnKey})
    {
        e->saveUserPreset();
        ASSERT_NE(openDialog(), nullptr);
        openDialog()->getTextEditor(zundrel::dialogs::presetNameField)->setText("Warm");
        pressKey(juce::KeyPress::returnKey);
        pumpMessages();
        auto* overwrite = openDialog();
        ASSERT_NE(overwrite, nullptr) << "no overwrite question";
        EXPECT_EQ(overwrite->getTitle(), "Overwrite Preset?");
        if (answer == juce::KeyPress::escapeKey)
            screenshot(*e, "overwrite-dialog-" + percent(GetParam()));
        pressKey(answer);
        pumpMessages();
        EXPECT_EQ(openDialog(), nullptr);
        EXPECT_EQ(user.getChildFile("Warm.xml").loadFileAsString() == first, answer == juce::KeyPress::escapeKey);
    }

    // Choosing the user preset from the menu's "User" sub-menu loads it quietly.
    e.processor.loadPreset(home.locations().firstRunMarker);
    clickOn(Access::presetsMenuButton(*e));
    pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::downKey);
    pressKey(juce::KeyPress::rightKey);
    ASSERT_NE(openMenu(), nullptr);
    EXPECT_EQ(accessibleItems(*openMenu()), "Warm");
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    EXPECT_EQ(e.processor.getPresetDisplayName(), "Warm");
    EXPECT_EQ(Access::label(*e).getAlpha(), 0.0f);
}

TEST_P(EditorWindows, DeleteNoticeForAFactoryPreset)
{
    TemporaryHome home;
    ShownEditor e(GetParam());
    const auto glow = home.locations().presetFolder.getChildFile("Drums glow.xml");
    e.processor.loadPreset(glow);

    clickOn(Access::presetsMenuButton(*e));
    pressKey(juce::KeyPress::upKey); // "Delete preset", the last entry
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    auto* notice = openDialog();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getTitle(), "Delete Preset");
    EXPECT_TRUE(notice->getDescription().contains("Cannot delete a factory preset."));
    screenshot(*e, "delete-refused-" + percent(GetParam()));
    pressKey(juce::KeyPress::returnKey);
    pumpMessages();
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(glow.existsAsFile());
}

// The text of the dialog's button that has the keyboard focus; empty when none has it.
juce::String focusedButton(juce::AlertWindow& dialog)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->hasKeyboardFocus(false))
            return button->getButtonText();
    return {};
}

TEST_P(EditorWindows, ArrowKeysWalkADialogsButtonsAndReturnPressesTheFocusedOne)
{
    TemporaryHome home;
    const auto user = home.locations().userPresetFolder;
    ShownEditor e(GetParam());

    // The about box opens with "OK" focused; the arrows walk its three buttons both ways, wrapping round.
    clickOn(Access::resizerButton(*e));
    pressKey(juce::KeyPress::upKey);
    pressKey(juce::KeyPress::upKey);
    pressKey(juce::KeyPress::returnKey);
    auto* about = openDialog();
    ASSERT_NE(about, nullptr) << "no about box";
    EXPECT_EQ(focusedButton(*about), "OK");
    const std::pair<int, const char*> walk[] = {{juce::KeyPress::rightKey, "Check out our other plugins"},
                                                {juce::KeyPress::downKey, "Video Tutorial"},
                                                {juce::KeyPress::rightKey, "OK"},
                                                {juce::KeyPress::leftKey, "Video Tutorial"},
                                                {juce::KeyPress::upKey, "Check out our other plugins"}};
    for (const auto& [key, expected] : walk)
    {
        EXPECT_TRUE(pressKey(key));
        EXPECT_EQ(focusedButton(*about), expected);
    }
    pressKey(juce::KeyPress::escapeKey);
    EXPECT_EQ(openDialog(), nullptr);

    // In the save dialog the name field keeps every arrow for its caret; Tab reaches "Save", Right "Cancel", and
    // Return presses "Cancel" although Return is also "Save"'s key.
    e->saveUserPreset();
    pumpMessages();
    auto* save = openDialog();
    ASSERT_NE(save, nullptr) << "no save dialog";
    auto* field = save->getTextEditor(zundrel::dialogs::presetNameField);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->hasKeyboardFocus(false));
    field->insertTextAtCaret("Warm");
    for (const int key : {juce::KeyPress::leftKey, juce::KeyPress::upKey, juce::KeyPress::downKey})
    {
        pressKey(key);
        EXPECT_TRUE(field->hasKeyboardFocus(false));
    }
    pressKey(juce::KeyPress::leftKey);
    EXPECT_EQ(field->getCaretPosition(), 3);
    pressKey(juce::KeyPress::tabKey);
    EXPECT_EQ(focusedButton(*save), "Save");
    pressKey(juce::KeyPress::rightKey);
    EXPECT_EQ(focusedButton(*save), "Cancel");
    pressKey(juce::KeyPress::returnKey);
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_FALSE(user.getChildFile("Warm.xml").exists());

    // The overwrite question: Right moves from "Yes" to "No", and Return on "No" keeps the file.
    ASSERT_TRUE(e.processor.savePresetToDisc("Warm"));
    const auto first = user.getChildFile("Warm.xml").loadFileAsString();
    e.processor.apvts.getParameter("mMix")->setValueNotifyingHost(0.75f);
    e->saveUserPreset();
    pumpMessages();
    ASSERT_NE(openDialog(), nullptr);
    openDialog()->getTextEditor(zundrel::dialogs::presetNameField)->setText("Warm");
    pressKey(juce::KeyPress::returnKey);
    auto* overwrite = openDialog();
    ASSERT_NE(overwrite, nullptr) << "no overwrite question";
    EXPECT_EQ(focusedButton(*overwrite), "Yes");
    pressKey(juce::KeyPress::rightKey);
    EXPECT_EQ(focusedButton(*overwrite), "No");
    pressKey(juce::KeyPress::returnKey);
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(user.getChildFile("Warm.xml").loadFileAsString(), first);
}

// How many rows of area hold text: pixels much lighter than the dark tiles behind the menus and dialogs.
int textRows(const juce::Image& image, juce::Rectangle<int> area)
{
    int first = -1, last = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getBrightness() > 0.6f)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// The settings menu's text is 23 × the scale high, the about box's 19 × the scale but never below 13.3: at 75 % a
// quarter smaller than at 100 %, at 50 % the menu half and the dialog 0.7 as high.
TEST(EditorWindowsAtEachSize, MenuAndDialogTextFollowTheScale)
{
    ASSERT_TRUE(haveDisplay()) << "needs a display: run under tests/with-xvfb.sh";
    TemporaryHome home;
    std::array<int, 3> menuText{}, titleText{};
    for (int guiSize = 1; guiSize <= 3; ++guiSize)
    {
        SCOPED_TRACE(guiSize);
        ShownEditor e(guiSize);
        clickOn(Access::resizerButton(*e));
        auto* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        const auto picture = menu->createComponentSnapshot(menu->getLocalBounds());
        juce::Component* first = nullptr;
        for (auto* child : menu->getChildren())
            if (child->isVisible() && child->getHeight() > 0 && (first == nullptr || child->getY() < first->getY()))
                first = child;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getHeight(), juce::roundToInt(23.0f * zundrel::layout::scaleForGuiSize(guiSize) * 1.3f));
        menuText[static_cast<std::size_t>(guiSize - 1)] = textRows(picture, first->getBounds());
        screenshot(*e, "settings-menu-at-size-" + juce::String(guiSize));

        pressKey(juce::KeyPress::upKey);
        pressKey(juce::KeyPress::upKey);
        pressKey(juce::KeyPress::returnKey);
        pumpMessages();
        auto* about = openDialog();
        ASSERT_NE(about, nullptr);
        const auto box = about->createComponentSnapshot(about->getLocalBounds());
        const int titleHeight =
            static_cast<int>(zundrel::dialogs::dialogFontHeight(zundrel::layout::scaleForGuiSize(guiSize)) * 1.5f);
        titleText[static_cast<std::size_t>(guiSize - 1)] = textRows(box, {0, 0, box.getWidth(), titleHeight});
        screenshot(*e, "about-box-at-size-" + juce::String(guiSize));
        pressKey(juce::KeyPress::returnKey);
    }
    ASSERT_GT(menuText[0], 10);
    ASSERT_GT(titleText[0], 10);
    EXPECT_NEAR(menuText[1], menuText[0] * 0.75, 1.0);
    EXPECT_NEAR(menuText[2], menuText[0] * 0.5, 1.0);
    EXPECT_NEAR(titleText[1], titleText[0] * 0.75, 1.0);
    EXPECT_NEAR(titleText[2], titleText[0] * 13.3 / 19.0, 1.0) << "the dialog font's floor";
}

INSTANTIATE_TEST_SUITE_P(AtFullAndHalfSize, EditorWindows, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& sizeInfo)
                         { return sizeInfo.param == 3 ? std::string("Half") : std::string("Full"); });
