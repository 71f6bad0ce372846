/*
 * Builds the gear button's settings menu from the processor's current values and applies the
 * chosen result. settingsMenuItems turns the size and oversampling choice tables into items and
 * marks the one whose value matches the current setting; buildSettingsMenu lays them out. When the
 * asynchronous menu closes, settingsMenuFinished passes the result to applySettingsResult, which
 * changes the processor and the settings file and returns a SettingsAction that the editor then
 * carries out: resize, about box, message.
 */
#include "editor/SettingsMenu.h"

#include "editor/EditorLayout.h"
#include "editor/PluginEditor.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsFile.h"

namespace zundrel::settings
{

namespace
{
// Compares the choice's value, not its result ID. For example, guiSize 2 marks the item "75%  *".
MenuItem itemFor(const Choice& choice, int currentValue)
{
    juce::String text(choice.text);
    if (choice.value == currentValue)
        text += currentMarker;
    return {choice.result, text};
}

template <std::size_t N>
const Choice* choiceFor(const std::array<Choice, N>& choices, int result)
{
    for (const auto& choice : choices)
        if (choice.result == result)
            return &choice;
    return nullptr;
}
} // namespace

SettingsMenuItems settingsMenuItems(int guiSize, int oversamplingFactor, bool clippingOn)
{
    SettingsMenuItems items;
    for (std::size_t i = 0; i < sizeChoices.size(); ++i)
        items.sizes[i] = itemFor(sizeChoices[i], guiSize);
    for (std::size_t i = 0; i < oversamplingChoices.size(); ++i)
        items.oversampling[i] = itemFor(oversamplingChoices[i], oversamplingFactor);
    items.about = {aboutResult, "About"};
    // The text names the action the item will perform, the opposite of the current state.
    items.clipping = {clippingResult, clippingOn ? "Disable Clipping" : "Enable Clipping"};
    return items;
}

juce::PopupMenu buildSettingsMenu(const SettingsMenuItems& items)
{
    juce::PopupMenu sizes;
    for (const auto& item : items.sizes)
        sizes.addItem(item.result, item.text);

    juce::PopupMenu oversampling;
    for (const auto& item : items.oversampling)
        oversampling.addItem(item.result, item.text);

    juce::PopupMenu menu;
    menu.addSubMenu(sizeSubMenuText, sizes);
    menu.addSubMenu(oversamplingSubMenuText, oversampling);
    menu.addItem(items.about.result, items.about.text);
    menu.addItem(items.clipping.result, items.clipping.text);
    return menu;
}

juce::String oversamplingMessage(int factor)
{
    // A factor of 1 is the "Off" choice. For example, factor 4 gives "Oversampling set to 4x".
    if (factor == 1)
        return "Oversampling disabled";
    return "Oversampling set to " + juce::String(factor) + "x";
}

juce::String clippingToggleMessage(bool nowEnabled)
{
    return nowEnabled ? "Clipping now enabled" : "Clipping now disabled";
}

SettingsAction applySettingsResult(QmSaturationPluginAudioProcessor& processor, int result)
{
    SettingsAction action;

    // The result IDs of the two tables (1–3 and 6–10), about (4) and clipping (5) don't overlap,
    // so at most one branch matches.
    if (const auto* size = choiceFor(sizeChoices, result))
    {
        processor.guiSize.store(size->value);
        presets::storeSetting(presets::guiSizeKey, size->value);
        action.scale = layout::scaleForGuiSize(size->value);
    }
    else if (const auto* factor = choiceFor(oversamplingChoices, result))
    {
        presets::storeSetting(presets::oversamplingKey, factor->value);
        // The factor is stored before the changed flag is raised, so a reader that sees the flag
        // also finds the new factor.
        processor.oversamplingFactor.store(factor->value);
        processor.oversamplingChanged.store(true);
        processor.oversamplingChangeRequested();
        action.message = oversamplingMessage(factor->value);
    }
    else if (result == aboutResult)
    {
        action.showAbout = true;
    }
    else if (result == clippingResult)
    {
        // The toggle is based on the clippingOn flag rather than the parameter's value. The
        // parameter is set through setValueNotifyingHost so that the host learns of the change.
        const bool wasOn = processor.clippingOn.load();
        // Without that parameter only the flag flips.
        if (auto* clipping = processor.apvts.getParameter(params::clippingFlag))
            clipping->setValueNotifyingHost(wasOn ? 0.0f : 1.0f);
        processor.clippingOn.exchange(!wasOn);
        action.message = clippingToggleMessage(!wasOn);
    }

    // Result 0 (a dismissed menu) and unknown results return a default action: no scale, no about
    // box, empty message.
    return action;
}

} // namespace zundrel::settings

using Editor = QmSaturationPluginAudioProcessorEditor;

void QmSaturationPluginAudioProcessorEditor::showSettingsPopupMenu()
{
    prepareDialogLook();
    prepareMenuLook();
    takeKeyboard();

    auto menu = zundrel::settings::buildSettingsMenu(zundrel::settings::settingsMenuItems(
        audioProcessor.guiSize.load(), audioProcessor.oversamplingFactor.load(), audioProcessor.clippingOn.load()));
    menu.setLookAndFeel(&popupMenuLookAndFeel);

    const SafePointer<Editor> editor(this);
    // The menu opens anchored to the resizer button's screen bounds.
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(&guiResizerButton)
                           .withTargetScreenArea(guiResizerButton.getScreenBounds()),
                       [editor](int result)
                       {
                           if (editor != nullptr)
                               editor->settingsMenuFinished(result);
                       });
}

void QmSaturationPluginAudioProcessorEditor::settingsMenuFinished(int result)
{
    const auto action = zundrel::settings::applySettingsResult(audioProcessor, result);
    if (action.scale)
        resizeTheGUI(*action.scale);
    if (action.showAbout)
        showAboutBox();
    showFlowMessage(action.message);
}
