/*
 * Resolves a --preset argument to a file. An existing path resolved against the working directory
 * wins. Otherwise the text is compared with the library's file names without extension, exactly
 * first and ignoring case only when nothing matched exactly. Each failure leaves file empty and
 * puts the valid choices into error.
 */
#include "tools/render/PresetChoice.h"

#include "processor/PresetDocument.h"

namespace zundrel::render
{
namespace
{
// Puts ", " between items; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

std::vector<std::string> pathsNamed(const std::vector<std::string>& presetFilePaths, const juce::String& name,
                                    bool ignoreCase)
{
    std::vector<std::string> matches;
    for (const auto& path : presetFilePaths)
    {
        // Only the bare file name takes part, so "Warm" matches a path ending in Warm with any
        // extension in any folder.
        const auto entryName =
            juce::File(juce::String(juce::CharPointer_UTF8(path.c_str()))).getFileNameWithoutExtension();
        if (ignoreCase ? entryName.equalsIgnoreCase(name) : entryName == name)
            matches.push_back(path);
    }
    return matches;
}
} // namespace

std::vector<std::string> presetNames(const std::vector<std::string>& presetFilePaths)
{
    std::vector<std::string> names;
    names.reserve(presetFilePaths.size());
    for (const auto& path : presetFilePaths)
        names.push_back(
            juce::File(juce::String(juce::CharPointer_UTF8(path.c_str()))).getFileNameWithoutExtension().toStdString());
    return names;
}

bool isPresetDocument(const juce::File& file)
{
    const auto document = presets::readPresetFile(file);
    // Both the root tag and the Parameters child are compared ignoring case. A file that does not
    // parse gives null and is refused.
    if (document == nullptr || !document->getTagName().equalsIgnoreCase(presets::documentTag))
        return false;
    for (const auto* child : document->getChildIterator())
        if (child->getTagName().equalsIgnoreCase(presets::parametersTag))
            return true;
    return false;
}

PresetChoice choosePreset(const std::string& nameOrPath, const std::vector<std::string>& presetFilePaths,
                          const juce::File& workingDirectory)
{
    PresetChoice choice;
    const juce::String text(juce::CharPointer_UTF8(nameOrPath.c_str()));

    // A file of that name shadows a library preset with the same name. An existing file that is
    // not a preset document is refused here, not looked up by name.
    if (const auto file = workingDirectory.getChildFile(text); file.existsAsFile())
    {
        if (isPresetDocument(file))
            choice.file = file;
        else
            choice.error = "\"" + nameOrPath + "\" is not a preset file";
        return choice;
    }

    auto matches = pathsNamed(presetFilePaths, text, false);
    // The case-insensitive pass runs only after the exact pass found nothing. So "warm" picks an
    // entry named warm even if Warm is also listed, while a third spelling matches both and is
    // ambiguous.
    if (matches.empty())
        matches = pathsNamed(presetFilePaths, text, true);

    // Two library paths with the same file name in different folders are also ambiguous; the error
    // lists their full paths.
    if (matches.size() == 1)
        choice.file = juce::File(juce::String(juce::CharPointer_UTF8(matches.front().c_str())));
    else if (matches.size() > 1)
        choice.error = "preset name \"" + nameOrPath + "\" is ambiguous; give the file instead: " + joined(matches);
    else if (presetFilePaths.empty())
        choice.error = "unknown preset \"" + nameOrPath + "\": the preset library is empty; give a preset file";
    else
        choice.error = "unknown preset \"" + nameOrPath +
                       "\"; the presets are: " + joined(presetNames(presetFilePaths)) + " (or give a preset file)";
    return choice;
}
} // namespace zundrel::render
