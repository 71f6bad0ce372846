/*
 * Finds the preset files below a folder, orders them, and maps a typed name to a save file.
 * scanPresetFolder searches at any depth and splits the files with isUserPreset. It sorts each
 * group by compareNaturally on the full path and lists factory presets before user presets.
 */
#include "processor/PresetList.h"

#include <algorithm>

namespace zundrel::presets
{
int compareNaturally(const juce::String& a, const juce::String& b)
{
    return a.compareNatural(b, false);
}

// Only the immediate parent's name counts, compared case-sensitively: Presets/User/a.xml is a user
// preset, but Presets/User/Sub/a.xml is a factory preset.
bool isUserPreset(const juce::File& presetFile)
{
    return presetFile.getParentDirectory().getFileName() == userFolderName;
}

std::vector<std::string> scanPresetFolder(const juce::File& presetFolder)
{
    std::vector<juce::File> factory;
    std::vector<juce::File> user;

    for (const auto& file : presetFolder.findChildFiles(juce::File::findFiles, true, presetWildcard))
        (isUserPreset(file) ? user : factory).push_back(file);

    const auto byNaturalPath = [](const juce::File& a, const juce::File& b)
    { return compareNaturally(a.getFullPathName(), b.getFullPathName()) < 0; };
    std::sort(factory.begin(), factory.end(), byNaturalPath);
    std::sort(user.begin(), user.end(), byNaturalPath);

    std::vector<std::string> paths;
    paths.reserve(factory.size() + user.size());
    for (const auto* group : {&factory, &user})
        for (const auto& file : *group)
            paths.push_back(file.getFullPathName().toStdString());
    return paths;
}

juce::File userPresetTarget(const juce::File& userPresetFolder, const juce::String& typedName)
{
    const auto legalName = juce::File::createLegalFileName(typedName);
    // A name made only of characters that are illegal in file names legalises to empty and yields
    // File().
    if (legalName.isEmpty())
        return {};

    // Joined by hand: File::getChildFile would treat a name beginning with '~' as a path of its own.
    const juce::File target(userPresetFolder.getFullPathName() + juce::File::getSeparatorString() + legalName +
                            presetExtension);

    if (target.getParentDirectory() != userPresetFolder || !target.isAChildOf(userPresetFolder))
        return {};
    return target;
}
} // namespace zundrel::presets
