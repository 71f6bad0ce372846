#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The preset list: which files below the preset folder are presets, in which order, and where a typed name saves.
namespace zundrel::presets
{
inline constexpr const char* presetExtension = ".xml";
inline constexpr const char* presetWildcard = "*.xml";
inline constexpr const char* userFolderName = "User";

// Natural order of two paths, letter case ignored: runs of digits compare by value.
int compareNaturally(const juce::String& a, const juce::String& b);

// Every *.xml file below presetFolder (any depth): factory presets first, then user presets (files whose folder
// is named "User"), each group in natural order.
std::vector<std::string> scanPresetFolder(const juce::File& presetFolder);

bool isUserPreset(const juce::File& presetFile);

// The file a typed preset name saves to: the legalised name plus ".xml", directly inside userPresetFolder.
// Returns File() when nothing of the name is left, or when the result would lie anywhere else.
juce::File userPresetTarget(const juce::File& userPresetFolder, const juce::String& typedName);
} // namespace zundrel::presets
