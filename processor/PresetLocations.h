#pragma once

#include <juce_core/juce_core.h>

// The preset library's places on disk, all below the user's documents folder.
namespace zundrel::presets
{
struct Locations
{
    juce::File companyFolder;
    juce::File productFolder;
    juce::File settingsFile;
    juce::File presetFolder;
    juce::File userPresetFolder;
    juce::File firstRunMarker;
};

Locations locationsBelow(const juce::File& documentsFolder);

// Computed afresh from the documents folder as the framework reports it now (on Linux it follows HOME).
Locations currentLocations();

// Creates the company, product, preset and user preset folders in that order, each only if missing. Returns false
// when one of them is missing and cannot be created; the others are still attempted.
bool createFolders(const Locations& locations);
} // namespace zundrel::presets
