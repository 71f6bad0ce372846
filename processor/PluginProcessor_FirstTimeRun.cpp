/*
 * Prepares the preset library when the processor is set up. Folders are created first, and their
 * readiness gates the first-run settings file and the factory preset installation. The preset list
 * is refreshed after that, and stored settings are read last into guiSize and oversamplingFactor.
 * Resource lookup goes through findResource, which matches names exactly.
 */
#include "processor/PluginProcessor_FirstTimeRun.h"

#include "processor/PluginProcessor.h"
#include "processor/PresetDocument.h"
#include "processor/PresetList.h"
#include "processor/SettingsFile.h"

#include <BinaryData.h>

#include <cstring>

const char* BinaryData::findResource(const char* resourceName, int& sizeInBytes)
{
    // The size is zeroed first, so every null return reports 0.
    sizeInBytes = 0;
    if (resourceName == nullptr)
        return nullptr;

    // The generated lookup switches on a hash of the name, so a different name with the same hash would match;
    // comparing against the list of names first makes the lookup exact.
    for (int i = 0; i < namedResourceListSize; ++i)
        if (std::strcmp(namedResourceList[i], resourceName) == 0)
            return getNamedResource(namedResourceList[i], sizeInBytes);
    return nullptr;
}

namespace zundrel::presets
{
juce::String fileNameForStem(const juce::String& stem)
{
    // Example: "Vocal_poke_send" becomes "Vocal poke send", and its first "send" becomes "(send)",
    // giving "Vocal poke (send)" plus the extension.
    auto name = stem.replaceCharacter('_', ' ');
    if (const auto send = name.indexOf("send"); send >= 0)
        name = name.replaceSection(send, 4, "(send)");
    return name + presetExtension;
}

void installFactoryPresets(const Locations& locations)
{
    const auto install = [&locations](const juce::String& stem)
    {
        int size = 0;
        const auto* data = BinaryData::findResource((stem + "_xml").toRawUTF8(), size);
        if (data == nullptr)
            return;

        if (const auto document = parsePresetText(juce::String::fromUTF8(data, size)))
            writeDocumentReplacing(*document, locations.presetFolder.getChildFile(fileNameForStem(stem)),
                                   locations.productFolder);
    };

    // The first stem is held back and installed after all the others; the loop compares string
    // values, so only that stem is skipped.
    const juce::String markerStem = factoryPresetStems.front();
    for (const auto* stem : factoryPresetStems)
        if (markerStem != stem)
            install(stem);
    install(markerStem);
}
} // namespace zundrel::presets

void QmSaturationPluginAudioProcessor::prepareFirstTimeRunAndSettings()
{
    using namespace zundrel::presets;

    const auto locations = currentLocations();

    // A failure only ever clears presetFoldersReady, and the two writes below then stay off.
    if (!createFolders(locations))
        presetFoldersReady.store(false);

    if (!locations.settingsFile.exists() && presetFoldersReady.load())
        writeFirstRunSettings(locations.settingsFile);

    if (!locations.firstRunMarker.exists() && presetFoldersReady.load())
        installFactoryPresets(locations);

    refreshPresets();

    // At each preparation the style parameter goes to 0, and the host is notified.
    if (auto* style = apvts.getParameter(zundrel::params::saturationStyle))
        style->setValueNotifyingHost(0.0f);

    const auto settings = readSettings(locations.settingsFile);
    // A negative stored size keeps the current guiSize, while the oversampling factor is always
    // taken from the settings.
    if (settings.guiSize >= 0)
        guiSize.store(settings.guiSize);
    oversamplingFactor.store(settings.oversamplingFactor);
}
