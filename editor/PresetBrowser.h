#pragma once

// The preset browser: the preset menu's contents as data (built from the preset folders), the menu built from them,
// and the next/previous steps through the preset list with wrap-around at both ends.

#include "processor/PresetLocations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

class QmSaturationPluginAudioProcessor;

namespace zundrel::browser
{

// The menu's own results; its preset entries carry actions and return the framework's -1 for those.
inline constexpr int saveResult = 1;
inline constexpr int deleteResult = 2;

// Messages that the parameter changes of a preset load would cause, swallowed so that the label stays quiet.
inline constexpr int heldMessagesPerLoad = 9;

inline constexpr const char* saveEntryText = "Save preset...";
inline constexpr const char* userSubMenuText = "User";
inline constexpr const char* deleteEntryText = "Delete preset";
inline constexpr const char* presetsAbsentMessage = "Presets are absent";

struct PresetEntry
{
    juce::String name; // the file name without its extension
    juce::File file;
};

struct PresetMenuContents
{
    std::vector<PresetEntry> user;
    std::vector<PresetEntry> factory;
};

// The preset files directly inside folder: "*.xml" only (stray files such as notes or .DS_Store load nothing and are
// left out, as the preset list leaves them out), hidden files included, in the natural order of their paths.
std::vector<PresetEntry> presetEntriesIn(const juce::File& folder);

// The menu's contents, or none when the first-run marker is missing: the menu is then replaced by the message
// "Presets are absent".
std::optional<PresetMenuContents> presetMenuContents(const presets::Locations& locations);

// "Save preset...", the "User" sub-menu (present even when empty), the factory presets, "Delete preset", with
// separators between. Every preset entry runs load with its file.
juce::PopupMenu buildPresetMenu(const PresetMenuContents& contents, const std::function<void(const juce::File&)>& load);

enum class Step
{
    next,
    previous
};

// The index a step lands on in a list of listSize entries: from none, or across either end, it wraps around to the
// first (next) or the last (previous) entry. None for an empty list.
std::optional<std::size_t> steppedIndex(std::size_t listSize, std::optional<std::size_t> current, Step step) noexcept;

// Rebuilds the processor's preset list against the disk and moves its current position one step. Returns the file
// that is now current, for the caller to load, or none when the list is empty.
std::optional<juce::File> stepCurrentPreset(QmSaturationPluginAudioProcessor& processor, Step step);

} // namespace zundrel::browser
