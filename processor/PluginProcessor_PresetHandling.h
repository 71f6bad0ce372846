#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Preset documents, the preset list and the host state blob as free functions over a parameter state, so that the
// processor, the tests and the fuzz targets share one implementation.
namespace zundrel::presets
{
inline constexpr const char* documentTag = "QmSaturationPlugin";
inline constexpr const char* parametersTag = "Parameters";
inline constexpr const char* parameterTag = "PARAM";
inline constexpr const char* currentPresetAttribute = "currentPreset";
inline constexpr const char* idAttribute = "id";
inline constexpr const char* valueAttribute = "value";
inline constexpr const char* guiSizeId = "guiSize";

inline constexpr const char* presetsNodeType = "presets";
inline constexpr const char* currentPresetProperty = "currentPreset";
inline constexpr const char* userPresetsNodeType = "userPresetsNode";
inline constexpr const char* userPresetStringProperty = "userPresetString";
inline constexpr const char* noStateRestoredName = "NoAPVTSStateRestored";

inline constexpr const char* presetExtension = ".xml";
inline constexpr const char* presetWildcard = "*.xml";
inline constexpr const char* userFolderName = "User";

// A preset is about a kilobyte with fifteen tags. Anything far larger, or with far more tags, is not one: refusing
// it before parsing keeps a hostile file from exhausting memory or the parser's recursion (each nesting level
// costs the parser about 500 bytes of stack, so 256 levels fit even a small thread stack).
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;
inline constexpr int maxPresetTags = 256;

// Line ends, indentation and wrapping of every preset document and of the settings file.
juce::XmlElement::TextFormat documentFormat();

// The preset document of the live parameter state: one PARAM element with the normalised value for every child
// of the state tree that names a parameter, in tree order.
std::unique_ptr<juce::XmlElement> createPresetDocument(juce::AudioProcessorValueTreeState& state,
                                                       const juce::String& currentPresetPath);

// Writes the document to a temporary file in scratchFolder and then renames it over target, so that target is
// either the old file or the complete new one, even if the process dies mid-write. scratchFolder must be on the
// same volume as target and outside every folder that is scanned for presets, so a leftover temporary file is
// never listed. Returns whether target now holds the document.
bool writeDocumentReplacing(const juce::XmlElement& document, const juce::File& target,
                            const juce::File& scratchFolder);

// Parses preset text, refusing documents with a DOCTYPE (entity expansion, external files), more than
// maxPresetTags tags or more than maxPresetFileBytes bytes. Null on refusal or parse failure.
std::unique_ptr<juce::XmlElement> parsePresetText(const juce::String& text);

// Reads at most maxPresetFileBytes of the file and parses it with parsePresetText.
std::unique_ptr<juce::XmlElement> readPresetFile(const juce::File& file);

// Applies a preset document to the parameters with host notification. Returns false, changing nothing, when the
// root is not a preset document or has no Parameters element.
bool applyPresetDocument(const juce::XmlElement& document, juce::AudioProcessorValueTreeState& state);

// Natural order of two paths, letter case ignored: runs of digits compare by value.
int compareNaturally(const juce::String& a, const juce::String& b);

// Every *.xml file below presetFolder (any depth): factory presets first, then user presets (files whose folder
// is named "User"), each group in natural order.
std::vector<std::string> scanPresetFolder(const juce::File& presetFolder);

bool isUserPreset(const juce::File& presetFile);

// The file a typed preset name saves to: the legalised name plus ".xml", directly inside userPresetFolder.
// Returns File() when nothing of the name is left, or when the result would lie anywhere else.
juce::File userPresetTarget(const juce::File& userPresetFolder, const juce::String& typedName);

// Reads one binary value tree from the start of the bytes. The tree is returned only when it is complete, not
// deeper than a state could be, has the given type, holds no NaN or infinity in any property, and holds strings
// in the properties that are read as text (the root's userPresetString, every child's id, the presets node's
// currentPreset); otherwise the result is invalid. Counts and sizes are checked against the bytes that remain
// before the framework's reader runs, so no blob can make it allocate more than the blob's own size or recurse
// without bound.
juce::ValueTree readStateTree(const void* data, std::size_t sizeInBytes, const juce::Identifier& expectedType);
} // namespace zundrel::presets
