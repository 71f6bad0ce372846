#include "processor/PluginProcessor_FirstTimeRun.h"

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_PresetHandling.h"

#include <BinaryData.h>

#include <cstdint>
#include <cstring>
#include <limits>

const char* BinaryData::findResource(const char* resourceName, int& sizeInBytes)
{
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
Locations locationsBelow(const juce::File& documentsFolder)
{
    Locations l;
    l.companyFolder = documentsFolder.getChildFile("Quellmoor");
    l.productFolder = l.companyFolder.getChildFile("Zundrel");
    l.settingsFile = l.productFolder.getChildFile("Settings.ini");
    l.presetFolder = l.productFolder.getChildFile("Presets");
    l.userPresetFolder = l.presetFolder.getChildFile(userFolderName);
    l.firstRunMarker = l.presetFolder.getChildFile("Default preset.xml");
    return l;
}

Locations currentLocations()
{
    return locationsBelow(juce::File::getSpecialLocation(juce::File::userDocumentsDirectory));
}

juce::String fileNameForStem(const juce::String& stem)
{
    auto name = stem.replaceCharacter('_', ' ');
    if (const auto send = name.indexOf("send"); send >= 0)
        name = name.replaceSection(send, 4, "(send)");
    return name + presetExtension;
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

std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& settingsFile)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile>(settingsFile, options);
}

void writeFirstRunSettings(const juce::File& settingsFile)
{
    const auto settings = openSettings(settingsFile);
    settings->setValue(guiSizeKey, 2);
    settings->setValue(oversamplingKey, 1);
    settings->save();
}

int parseSettingValue(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    constexpr auto limit = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        magnitude = magnitude * 10 + static_cast<std::int64_t>(*p - '0');
        if (magnitude > limit)
            return 0;
    }

    if (!negative && magnitude == limit)
        return 0;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

Settings readSettings(const juce::File& settingsFile)
{
    const auto settings = openSettings(settingsFile);
    const auto read = [&settings](const char* key)
    { return settings->containsKey(key) ? parseSettingValue(settings->getValue(key)) : 1; };
    return {read(guiSizeKey), read(oversamplingKey)};
}

void storeSetting(const char* key, int value)
{
    const auto settings = openSettings(currentLocations().settingsFile);
    settings->setValue(key, value);
    settings->save();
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

    if (!createFolders(locations))
        presetFoldersReady.store(false);

    if (!locations.settingsFile.exists() && presetFoldersReady.load())
        writeFirstRunSettings(locations.settingsFile);

    if (!locations.firstRunMarker.exists() && presetFoldersReady.load())
        installFactoryPresets(locations);

    refreshPresets();

    if (auto* style = apvts.getParameter(zundrel::params::saturationStyle))
        style->setValueNotifyingHost(0.0f);

    const auto settings = readSettings(locations.settingsFile);
    if (settings.guiSize >= 0)
        guiSize.store(settings.guiSize);
    oversamplingFactor.store(settings.oversamplingFactor);
}
