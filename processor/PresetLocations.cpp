/*
 * Builds every preset-library path from one documents folder without touching the disk.
 * createFolders then makes the folder chain, parent before child.
 */
#include "processor/PresetLocations.h"

#include "processor/PresetList.h"

namespace zundrel::presets
{
Locations locationsBelow(const juce::File& documentsFolder)
{
    Locations l;
    l.companyFolder = documentsFolder.getChildFile("Quellmoor");
    l.productFolder = l.companyFolder.getChildFile("Zundrel");
    l.settingsFile = l.productFolder.getChildFile("Settings.ini");
    l.presetFolder = l.productFolder.getChildFile("Presets");
    l.userPresetFolder = l.presetFolder.getChildFile(userFolderName);
    // This marker matches *.xml and its parent is not User, so scanPresetFolder lists it as a
    // factory preset.
    l.firstRunMarker = l.presetFolder.getChildFile("Default preset.xml");
    return l;
}

Locations currentLocations()
{
    return locationsBelow(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
}

bool createFolders(const Locations& locations)
{
    bool allReady = true;
    for (const auto* folder :
         {&locations.companyFolder, &locations.productFolder, &locations.presetFolder, &locations.userPresetFolder})
        if (!folder->exists() && folder->createDirectory().failed())
            allReady = false;
    return allReady;
}
} // namespace zundrel::presets
