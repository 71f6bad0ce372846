#include "editor/PresetDialogs.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetList.h"
#include "processor/PresetLocations.h"

#include <algorithm>
#include <vector>

namespace zundrel::dialogs
{

namespace
{
const juce::KeyPress returnKey{juce::KeyPress::returnKey};
const juce::KeyPress escapeKey{juce::KeyPress::escapeKey};

// An alert window whose buttons the arrow keys walk. Keys reach it only when the focused child leaves them unused,
// so a text field keeps its arrows for the caret; Return on a focused button is that button's own.
class Dialog final : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;

    bool keyPressed(const juce::KeyPress& key) override
    {
        return juce::AlertWindow::keyPressed(key) || moveButtonFocus(*this, key);
    }
};
} // namespace

bool moveButtonFocus(juce::AlertWindow& window, const juce::KeyPress& key)
{
    int step = 0;
    if (key == juce::KeyPress::rightKey || key == juce::KeyPress::downKey)
        step = 1;
    else if (key == juce::KeyPress::leftKey || key == juce::KeyPress::upKey)
        step = -1;
    else
        return false;

    std::vector<juce::Button*> buttons;
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child); button != nullptr && button->isShowing())
            buttons.push_back(button);

    const auto focused = std::find_if(buttons.begin(), buttons.end(),
                                      [](const juce::Button* button) { return button->hasKeyboardFocus(false); });
    if (focused == buttons.end())
        return false;

    const auto count = static_cast<int>(buttons.size());
    const auto next = (static_cast<int>(focused - buttons.begin()) + step + count) % count;
    buttons[static_cast<size_t>(next)]->grabKeyboardFocus();
    return true;
}

std::unique_ptr<juce::AlertWindow> createDialog(juce::LookAndFeel& look, const juce::String& accessibleTitle,
                                                const juce::String& message, juce::MessageBoxIconType icon)
{
    auto window = std::make_unique<Dialog>(juce::String(), message, icon);
    window->setLookAndFeel(&look);
    // Screen readers still hear which dialog this is.
    window->setTitle(accessibleTitle);
    return window;
}

void showModal(std::unique_ptr<juce::AlertWindow> window,
               std::function<void(int result, juce::AlertWindow& window)> onResult)
{
    // The framework deletes the window after the callback; a safe pointer still guards the callback against a window
    // deleted by anyone else first.
    const juce::Component::SafePointer<juce::AlertWindow> shown(window.release());
    shown->enterModalState(true,
                           juce::ModalCallbackFunction::create(
                               [shown, onResult = std::move(onResult)](int result)
                               {
                                   if (shown == nullptr)
                                       return;
                                   onResult(result, *shown);
                                   shown->setLookAndFeel(nullptr);
                               }),
                           true);
}

std::unique_ptr<juce::AlertWindow> createSaveDialog(juce::LookAndFeel& look)
{
    auto window = createDialog(look, saveTitle, " ", juce::MessageBoxIconType::NoIcon);
    window->addTextEditor(presetNameField, {}, {}, false);
    if (auto* field = window->getTextEditor(presetNameField))
    {
        field->setInputRestrictions(maxPresetNameLength);
        field->setTitle("Preset name");
    }
    window->addButton("Save", saveButtonResult, returnKey);
    window->addButton("Cancel", 1, escapeKey);
    return window;
}

std::unique_ptr<juce::AlertWindow> createOverwriteDialog(juce::LookAndFeel& look)
{
    auto window = createDialog(look, overwriteTitle, overwriteQuestion, juce::MessageBoxIconType::WarningIcon);
    window->addButton("Yes", overwriteYesResult, returnKey);
    window->addButton("No", 0, escapeKey);
    return window;
}

std::unique_ptr<juce::AlertWindow> createDeleteNotice(juce::LookAndFeel& look, const juce::String& message)
{
    auto window = createDialog(look, deleteTitle, message, juce::MessageBoxIconType::WarningIcon);
    window->addButton("OK", 1, returnKey);
    return window;
}

juce::String typedPresetName(juce::AlertWindow& saveDialog)
{
    if (auto* field = saveDialog.getTextEditor(presetNameField))
        return field->getText();
    return {};
}

SaveStep saveDialogFinished(QmSaturationPluginAudioProcessor& processor, int result, const juce::String& typedName)
{
    if (result != saveButtonResult)
        return SaveStep::cancelled;
    if (typedName.isEmpty())
        return SaveStep::nameTooShort;

    const auto target = presets::userPresetTarget(presets::currentLocations().userPresetFolder, typedName);
    if (target.existsAsFile())
        return SaveStep::confirmOverwrite;

    return processor.savePresetToDisc(typedName) ? SaveStep::saved : SaveStep::notSaved;
}

SaveStep overwriteDialogFinished(QmSaturationPluginAudioProcessor& processor, int result, const juce::String& typedName)
{
    if (result != overwriteYesResult)
        return SaveStep::cancelled;

    return processor.savePresetToDisc(typedName) ? SaveStep::saved : SaveStep::notSaved;
}

juce::String saveMessage(SaveStep step)
{
    switch (step)
    {
    case SaveStep::nameTooShort:
        return "Preset name too short";
    case SaveStep::saved:
        return "user preset saved";
    case SaveStep::notSaved:
        return "Preset could not be saved";
    case SaveStep::cancelled:
    case SaveStep::confirmOverwrite:
        break;
    }
    return {};
}

DeleteOutcome deleteCurrentPreset(QmSaturationPluginAudioProcessor& processor)
{
    if (!processor.hasCurrentPreset())
        return DeleteOutcome::noCurrentPreset;

    const juce::File file{juce::String(*processor.currentPresetPosition)};
    if (!file.exists())
        return DeleteOutcome::vanished;

    if (!file.isAChildOf(presets::currentLocations().userPresetFolder))
        return DeleteOutcome::refused;

    if (!file.deleteFile())
        return DeleteOutcome::failed;

    processor.refreshPresets();
    return DeleteOutcome::deleted;
}

juce::String deleteMessage(DeleteOutcome outcome)
{
    switch (outcome)
    {
    case DeleteOutcome::vanished:
        return "Preset no longer exists";
    case DeleteOutcome::deleted:
        return "Preset successfully deleted";
    case DeleteOutcome::noCurrentPreset:
    case DeleteOutcome::refused:
    case DeleteOutcome::failed:
        break;
    }
    return {};
}

juce::String deleteNoticeText(DeleteOutcome outcome)
{
    if (outcome == DeleteOutcome::refused)
        return factoryRefusal;
    if (outcome == DeleteOutcome::failed)
        return deleteFailure;
    return {};
}

} // namespace zundrel::dialogs

using Editor = QmSaturationPluginAudioProcessorEditor;
namespace dialogs = zundrel::dialogs;

void QmSaturationPluginAudioProcessorEditor::prepareDialogLook()
{
    dialogLookAndFeel.setScale(currentScale);
    dialogLookAndFeel.setDialogFont(
        dialogLookAndFeel.getAlertWindowFont().withHeight(dialogs::dialogFontHeight(currentScale)));
    dialogLookAndFeel.setBackgroundTile(popupTileImage);
}

void QmSaturationPluginAudioProcessorEditor::prepareMenuLook()
{
    popupMenuLookAndFeel.setMenuFont(
        popupMenuLookAndFeel.getPopupMenuFont().withHeight(dialogs::menuFontHeight(currentScale)));
    popupMenuLookAndFeel.setBackgroundTile(popupTileImage);
}

void QmSaturationPluginAudioProcessorEditor::showFlowMessage(const juce::String& text)
{
    if (text.isNotEmpty())
        updateCurrentValueLabelWithString(text, dialogs::messageOpacity);
}

void QmSaturationPluginAudioProcessorEditor::saveUserPreset()
{
    prepareDialogLook();
    dialogLookAndFeel.setTitle(dialogs::saveTitle);

    auto window = dialogs::createSaveDialog(dialogLookAndFeel);
    auto* field = window->getTextEditor(dialogs::presetNameField);
    const SafePointer<Editor> editor(this);
    dialogs::showModal(std::move(window),
                       [editor](int result, juce::AlertWindow& shown)
                       {
                           if (editor == nullptr)
                               return;
                           const auto typed = dialogs::typedPresetName(shown);
                           const auto step = dialogs::saveDialogFinished(editor->audioProcessor, result, typed);
                           if (step == dialogs::SaveStep::confirmOverwrite)
                               editor->showOverwriteDialog(typed);
                           else
                               editor->showFlowMessage(dialogs::saveMessage(step));
                       });
    // The name can be typed at once.
    if (field != nullptr)
        field->grabKeyboardFocus();
}

void QmSaturationPluginAudioProcessorEditor::showOverwriteDialog(const juce::String& typedName)
{
    prepareDialogLook();
    dialogLookAndFeel.setTitle(dialogs::overwriteTitle);

    const SafePointer<Editor> editor(this);
    dialogs::showModal(dialogs::createOverwriteDialog(dialogLookAndFeel),
                       [editor, typedName](int result, juce::AlertWindow&)
                       {
                           if (editor != nullptr)
                               editor->showFlowMessage(dialogs::saveMessage(
                                   dialogs::overwriteDialogFinished(editor->audioProcessor, result, typedName)));
                       });
}

void QmSaturationPluginAudioProcessorEditor::deletePreset()
{
    prepareDialogLook();

    const auto outcome = dialogs::deleteCurrentPreset(audioProcessor);
    if (const auto notice = dialogs::deleteNoticeText(outcome); notice.isNotEmpty())
    {
        dialogLookAndFeel.setTitle(dialogs::deleteTitle);
        dialogs::showModal(dialogs::createDeleteNotice(dialogLookAndFeel, notice), [](int, juce::AlertWindow&) {});
        return;
    }

    showFlowMessage(dialogs::deleteMessage(outcome));
    if (outcome == dialogs::DeleteOutcome::deleted)
        repaint();
}
