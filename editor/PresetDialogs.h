#pragma once

// The save and delete flows of the preset menu: the dialogs' texts and buttons, and what each dialog's result does, as
// plain functions over the processor that the dialogs' callbacks call (and tests call without any window).

#include "editor/Dialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class QmSaturationPluginAudioProcessor;

namespace zundrel::dialogs
{

inline constexpr const char* presetNameField = "presetName";
inline constexpr int maxPresetNameLength = 20;

inline constexpr const char* saveTitle = "Save Preset";
inline constexpr const char* overwriteTitle = "Overwrite Preset?";
inline constexpr const char* deleteTitle = "Delete Preset";

inline constexpr const char* overwriteQuestion =
    "A preset with the same name already exists. Do you want to overwrite it?";
inline constexpr const char* factoryRefusal = "Cannot delete a factory preset.";
inline constexpr const char* deleteFailure =
    "Could not delete the preset file. It may be in use or you may not have the necessary permissions.";

// Button results.
inline constexpr int saveButtonResult = 0;
inline constexpr int overwriteYesResult = 1;

// The save dialog: a one-space message, a 20-character name field, "Save" (Return) and "Cancel" (Escape).
std::unique_ptr<juce::AlertWindow> createSaveDialog(juce::LookAndFeel& look);
// "Yes" (Return, result 1) and "No" (Escape, result 0).
std::unique_ptr<juce::AlertWindow> createOverwriteDialog(juce::LookAndFeel& look);
// The refusal or failure notice of a delete, with "OK" (Return).
std::unique_ptr<juce::AlertWindow> createDeleteNotice(juce::LookAndFeel& look, const juce::String& message);

// The name typed into a save dialog; empty when it has no name field.
juce::String typedPresetName(juce::AlertWindow& saveDialog);

// Where a save stands after one of its dialogs was answered.
enum class SaveStep
{
    cancelled,        // the dialog was cancelled, or the overwrite refused: nothing happens
    nameTooShort,     // nothing was typed
    confirmOverwrite, // the name's file exists: ask before replacing it
    saved,
    notSaved // nothing of the name was left for a file name, or the file could not be written
};

// The save dialog returned result with typedName in its field. Saves at once unless the result is not "Save", the
// name is empty, or its file exists and must be confirmed first.
SaveStep saveDialogFinished(QmSaturationPluginAudioProcessor& processor, int result, const juce::String& typedName);

// The overwrite question returned result: "Yes" saves, anything else leaves the file alone.
SaveStep overwriteDialogFinished(QmSaturationPluginAudioProcessor& processor, int result,
                                 const juce::String& typedName);

// The message label's text for a step; empty for the steps that show nothing.
juce::String saveMessage(SaveStep step);

enum class DeleteOutcome
{
    noCurrentPreset,
    vanished, // the current preset's file no longer exists
    deleted,  // removed; the first preset is current
    refused,  // a factory preset: kept
    failed    // the file system refused to remove it
};

// Deletes the current preset if it is a user preset (any file below the user preset folder).
DeleteOutcome deleteCurrentPreset(QmSaturationPluginAudioProcessor& processor);

// The message label's text for an outcome; empty for the outcomes that show nothing or a dialog.
juce::String deleteMessage(DeleteOutcome outcome);

// The dialog message of an outcome that needs one; empty otherwise.
juce::String deleteNoticeText(DeleteOutcome outcome);

} // namespace zundrel::dialogs
