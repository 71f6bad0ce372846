/*
 * Runs the save and delete flows of the preset menu. saveUserPreset shows the save dialog; its
 * callback reads the typed name and passes it to saveDialogFinished, which either saves and
 * reports or hands the name to showOverwriteDialog, whose answer goes to overwriteDialogFinished.
 * deletePreset calls deleteCurrentPreset and then shows either a modal notice (for refusal or
 * failure) or a label message. The decision functions only return enums and the message functions
 * map those to text, so the windows just carry results between them.
 */
#include "editor/PresetDialogs.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetList.h"
#include "processor/PresetLocations.h"

namespace zundrel::dialogs
{

namespace
{
const juce::KeyPress returnKey{juce::KeyPress::returnKey};
const juce::KeyPress escapeKey{juce::KeyPress::escapeKey};
} // namespace

std::unique_ptr<juce::AlertWindow> createSaveDialog(juce::LookAndFeel& look)
{
    auto window = createDialog(look, saveTitle, " ", juce::MessageBoxIconType::NoIcon);
    // The field is created with empty text, no label and no password masking, under the name that
    // typedPresetName later looks up.
    window->addTextEditor(presetNameField, {}, {}, false);
    if (auto* field = window->getTextEditor(presetNameField))
    {
        // Caps the name at maxPresetNameLength characters without restricting which characters are
        // allowed.
        field->setInputRestrictions(maxPresetNameLength);
        field->setTitle("Preset name");
    }
    window->addButton("Save", saveButtonResult, returnKey);
    // Cancel must not use 0, because 0 is saveButtonResult; a cancel returning 0 would save.
    window->addButton("Cancel", 1, escapeKey);
    return window;
}

std::unique_ptr<juce::AlertWindow> createOverwriteDialog(juce::LookAndFeel& look)
{
    auto window = createDialog(look, overwriteTitle, overwriteQuestion, juce::MessageBoxIconType::WarningIcon);
    window->addButton("Yes", overwriteYesResult, returnKey);
    // 0 differs from overwriteYesResult (1), so No and Escape both leave the file alone.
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
    // Without a field of that name the result is empty, which a Save answer turns into
    // nameTooShort.
    if (auto* field = saveDialog.getTextEditor(presetNameField))
        return field->getText();
    return {};
}

SaveStep saveDialogFinished(QmSaturationPluginAudioProcessor& processor, int result, const juce::String& typedName)
{
    // The result is checked first, so cancelling with an empty field reports nothing.
    if (result != saveButtonResult)
        return SaveStep::cancelled;
    // Only a fully empty name is caught here. Other unusable names reach savePresetToDisc, and its
    // failure becomes notSaved.
    if (typedName.isEmpty())
        return SaveStep::nameTooShort;

    // If the file that the name maps to in the user folder already exists, the save waits for the
    // overwrite question instead of writing.
    const auto target = presets::userPresetTarget(presets::currentLocations().userPresetFolder, typedName);
    if (target.existsAsFile())
        return SaveStep::confirmOverwrite;

    return processor.savePresetToDisc(typedName) ? SaveStep::saved : SaveStep::notSaved;
}

SaveStep overwriteDialogFinished(QmSaturationPluginAudioProcessor& processor, int result, const juce::String& typedName)
{
    // Yes writes without checking again whether the file still exists.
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
    // cancelled shows nothing, and confirmOverwrite is answered by the second dialog, so neither
    // has text.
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

    // The path comes from the processor's list as it was last refreshed, so the file may since
    // have gone.
    const juce::File file{juce::String(*processor.currentPresetPosition)};
    // Checked before the folder test, so a missing file is reported as vanished whether or not it
    // was a user preset.
    if (!file.exists())
        return DeleteOutcome::vanished;

    // Any file at any depth below the user preset folder may be deleted. Anything else, factory
    // presets included, is refused.
    if (!file.isAChildOf(presets::currentLocations().userPresetFolder))
        return DeleteOutcome::refused;

    if (!file.deleteFile())
        return DeleteOutcome::failed;

    // Rebuilds the processor's list, which still holds the deleted path until then.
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
    // refused and failed get a modal notice here, while vanished and deleted get a label message
    // from deleteMessage; noCurrentPreset gets neither.
    if (outcome == DeleteOutcome::refused)
        return factoryRefusal;
    if (outcome == DeleteOutcome::failed)
        return deleteFailure;
    return {};
}

} // namespace zundrel::dialogs

using Editor = QmSaturationPluginAudioProcessorEditor;
namespace dialogs = zundrel::dialogs;

void QmSaturationPluginAudioProcessorEditor::saveUserPreset()
{
    prepareDialogLook();
    takeKeyboard();
    // The look-and-feel's title is set before the window is built from it.
    dialogLookAndFeel.setTitle(dialogs::saveTitle);

    auto window = dialogs::createSaveDialog(dialogLookAndFeel);
    // The field pointer is taken before showModal takes ownership of the window.
    auto* field = window->getTextEditor(dialogs::presetNameField);
    // The callback runs after the dialog closes, by which time the editor may be gone.
    const SafePointer<Editor> editor(this);
    dialogs::showModal(std::move(window),
                       [editor](int result, juce::AlertWindow& shown)
                       {
                           if (editor == nullptr)
                               return;
                           const auto typed = dialogs::typedPresetName(shown);
                           const auto step = dialogs::saveDialogFinished(editor->audioProcessor, result, typed);
                           // An existing file opens a second dialog that carries the typed name,
                           // because the save dialog is closed by then.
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
    takeKeyboard();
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
    // The dialog look is prepared before the outcome is known, but the keyboard is taken only when
    // a notice will actually be shown.
    prepareDialogLook();

    const auto outcome = dialogs::deleteCurrentPreset(audioProcessor);
    if (const auto notice = dialogs::deleteNoticeText(outcome); notice.isNotEmpty())
    {
        takeKeyboard();
        dialogLookAndFeel.setTitle(dialogs::deleteTitle);
        // The notice only informs, so its answer is ignored.
        dialogs::showModal(dialogs::createDeleteNotice(dialogLookAndFeel, notice), [](int, juce::AlertWindow&) {});
        return;
    }

    showFlowMessage(dialogs::deleteMessage(outcome));
    if (outcome == dialogs::DeleteOutcome::deleted)
        repaint();
}
