#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The preset document: an XML file with the normalised value of every parameter. Free functions over a parameter
// state, so that the processor, the tests and the fuzz targets share one implementation.
namespace zundrel::presets
{
inline constexpr const char* documentTag = "QmSaturationPlugin";
inline constexpr const char* parametersTag = "Parameters";
inline constexpr const char* parameterTag = "PARAM";
inline constexpr const char* currentPresetAttribute = "currentPreset";
inline constexpr const char* idAttribute = "id";
inline constexpr const char* valueAttribute = "value";
inline constexpr const char* guiSizeId = "guiSize";

// A preset is about a kilobyte with fifteen tags. Anything far larger, or with far more tags, is not one: refusing
// it before parsing keeps a hostile file from exhausting memory or the parser's recursion (each nesting level
// costs the parser about 500 bytes of stack, so 256 levels fit even a small thread stack).
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;
inline constexpr int maxPresetTags = 256;

// Line ends, indentation and wrapping of every preset document.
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
} // namespace zundrel::presets
