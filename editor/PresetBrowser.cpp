/*
 * Turns the preset folders into the preset menu and steps through the processor's preset list.
 * presetEntriesIn and presetMenuContents read the disk into plain entries, buildPresetMenu turns
 * them into a popup menu whose preset items call a load callback, and showPresetsPopupMenu
 * dispatches the menu's save and delete results. steppedIndex computes the wrap-around index that
 * stepCurrentPreset writes into the processor's currentPresetPosition before the editor loads that
 * file. Loads from the menu and from both arrows all go through loadPresetFromBrowser, which sets
 * valueLabelHoldCount around the processor's load.
 */
#include "editor/PresetBrowser.h"

#include "editor/Dialogs.h"
#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetList.h"

#include <algorithm>

namespace zundrel::browser
{

std::vector<PresetEntry> presetEntriesIn(const juce::File& folder)
{
    auto files = folder.findChildFiles(juce::File::findFiles, false, presets::presetWildcard);
    // All files share the folder's path as a prefix, so sorting by full path here orders them by
    // file name.
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return presets::compareNaturally(a.getFullPathName(), b.getFullPathName()) < 0; });

    std::vector<PresetEntry> entries;
    entries.reserve(static_cast<std::size_t>(files.size()));
    for (const auto& file : files)
        entries.push_back({file.getFileNameWithoutExtension(), file});
    return entries;
}

std::optional<PresetMenuContents> presetMenuContents(const presets::Locations& locations)
{
    // Without the first-run marker the caller shows a message instead of a menu, even when preset
    // files are on disk.
    if (!locations.firstRunMarker.existsAsFile())
        return std::nullopt;

    return PresetMenuContents{presetEntriesIn(locations.userPresetFolder), presetEntriesIn(locations.presetFolder)};
}

juce::PopupMenu buildPresetMenu(const PresetMenuContents& contents, const std::function<void(const juce::File&)>& load)
{
    // load is captured by reference only for this call; each item's action copies it, because the
    // menu runs actions after it has closed and buildPresetMenu has returned.
    const auto addEntries = [&load](juce::PopupMenu& menu, const std::vector<PresetEntry>& entries)
    {
        for (const auto& entry : entries)
            menu.addItem(entry.name, [load, file = entry.file] { load(file); });
    };

    juce::PopupMenu user;
    addEntries(user, contents.user);

    juce::PopupMenu menu;
    // Save and delete carry fixed result IDs that the async callback in showPresetsPopupMenu
    // dispatches on; preset items act through their own lambdas instead.
    menu.addItem(saveResult, saveEntryText);
    menu.addSeparator();
    // The user sub-menu is added even when it has no entries.
    menu.addSubMenu(userSubMenuText, user);
    menu.addSeparator();
    addEntries(menu, contents.factory);
    menu.addSeparator();
    menu.addItem(deleteResult, deleteEntryText);
    return menu;
}

std::optional<std::size_t> steppedIndex(std::size_t listSize, std::optional<std::size_t> current, Step step) noexcept
{
    // Guards the listSize - 1 below, which would wrap around to the largest size_t for an empty
    // list.
    if (listSize == 0)
        return std::nullopt;

    const auto last = listSize - 1;
    // A stale index past the end is treated like none. For example, size 3 and current 5: next
    // gives 0, previous gives 2.
    if (!current || *current > last)
        return step == Step::next ? 0 : last;

    // Wraps at both ends. For example, size 3: current 2 next gives 0, and current 0 previous
    // gives 2.
    if (step == Step::next)
        return *current == last ? 0 : *current + 1;
    return *current == 0 ? last : *current - 1;
}

std::optional<juce::File> stepCurrentPreset(QmSaturationPluginAudioProcessor& processor, Step step)
{
    // The list is rebuilt from disk before the position is read, so the index is taken in the list
    // that the step then moves through.
    processor.refreshPresetsVectorWithoutUpdatingAPVTS();

    auto& paths = processor.presetFilePaths;
    // currentPresetPosition is an iterator into presetFilePaths. Its distance from begin is the
    // index, taken only when hasCurrentPreset is true.
    const auto current =
        processor.hasCurrentPreset()
            ? std::optional<std::size_t>(static_cast<std::size_t>(processor.currentPresetPosition - paths.begin()))
            : std::nullopt;

    const auto index = steppedIndex(paths.size(), current, step);
    if (!index)
        return std::nullopt;

    // The processor's position moves before the caller loads the file, so the processor already
    // points at the entry being loaded.
    processor.currentPresetPosition = paths.begin() + static_cast<std::ptrdiff_t>(*index);
    return juce::File(juce::String(paths[*index]));
}

} // namespace zundrel::browser

using Editor = QmSaturationPluginAudioProcessorEditor;
namespace browser = zundrel::browser;

void QmSaturationPluginAudioProcessorEditor::showPresetsPopupMenu()
{
    const auto contents = browser::presetMenuContents(zundrel::presets::currentLocations());
    if (!contents)
    {
        updateCurrentValueLabelWithString(browser::presetsAbsentMessage, zundrel::dialogs::messageOpacity);
        return;
    }

    // Rebuilds the processor's list so that the delete entry, which acts on currentPresetPosition,
    // works on the same files that the menu was read from.
    audioProcessor.refreshPresetsVectorWithoutUpdatingAPVTS();

    prepareMenuLook();
    takeKeyboard();

    // The entries' actions run after the menu has closed, by which time the window may have been closed too.
    const SafePointer<Editor> editor(this);
    auto menu = browser::buildPresetMenu(*contents,
                                         [editor](const juce::File& file)
                                         {
                                             if (editor != nullptr)
                                                 editor->loadPresetFromBrowser(file);
                                         });
    menu.setLookAndFeel(&popupMenuLookAndFeel);
    // A click opens the menu at the pointer; opened any other way (a screen reader's press), at the preset display.
    auto options = juce::PopupMenu::Options();
    if (!pointerPressed)
        options = options.withTargetScreenArea(presetsMenuButton.getScreenBounds());
    menu.showMenuAsync(options,
                       [editor](int result)
                       {
                           if (editor == nullptr)
                               return;
                           // A dismissed menu, or a preset item that has already run its own
                           // action, matches neither result and does nothing here.
                           if (result == browser::saveResult)
                               editor->saveUserPreset();
                           else if (result == browser::deleteResult)
                               editor->deletePreset();
                       });
}

void QmSaturationPluginAudioProcessorEditor::loadPresetFromBrowser(const juce::File& presetFile)
{
    // Set before the load so that the label messages caused by the load's parameter changes are
    // swallowed rather than shown.
    valueLabelHoldCount = browser::heldMessagesPerLoad;
    audioProcessor.loadPreset(presetFile);
    // The load's parameter notifications have all arrived: on the message thread the attachments pass them on at
    // once. A load that changed fewer values left part of the count, which would swallow the user's next messages.
    valueLabelHoldCount = 0;
    // Hides any message that was showing before the load.
    if (currentValueLabel.getAlpha() > 0.0f)
        currentValueLabel.setAlpha(0.0f);
    repaint();
}

void QmSaturationPluginAudioProcessorEditor::cyclePresetRight()
{
    // stepCurrentPreset has already moved the processor's position. An empty list only repaints.
    if (const auto file = browser::stepCurrentPreset(audioProcessor, browser::Step::next))
        loadPresetFromBrowser(*file);
    else
        repaint();
}

void QmSaturationPluginAudioProcessorEditor::cyclePresetLeft()
{
    if (const auto file = browser::stepCurrentPreset(audioProcessor, browser::Step::previous))
        loadPresetFromBrowser(*file);
    else
        repaint();
}
