#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// Which preset --preset means: a name from the preset library, as the plug-in's preset list names its entries,
// or the path of a preset file.
namespace zundrel::render
{
struct PresetChoice
{
    juce::File file;
    std::string error; // empty when a preset was found
};

// The names of the preset list's entries (file names without extension), in list order.
std::vector<std::string> presetNames(const std::vector<std::string>& presetFilePaths);

// An existing file is taken as a preset file and must be a preset document. Anything else is looked up by name
// in the list: an exact match first, then one that differs only in letter case; two such matches are refused as
// ambiguous. The errors name the valid choices.
PresetChoice choosePreset(const std::string& nameOrPath, const std::vector<std::string>& presetFilePaths,
                          const juce::File& workingDirectory);

// Whether the file parses as a preset document the plug-in would apply (root and Parameters element present).
bool isPresetDocument(const juce::File& file);
} // namespace zundrel::render
