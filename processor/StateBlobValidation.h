#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

// The checks a host state blob passes before anything of it is restored.
namespace zundrel::presets
{
// Reads one binary value tree from the start of the bytes. The tree is returned only when it is complete, not
// deeper than a state could be, has the given type, holds no NaN or infinity in any property, and holds strings
// in the properties that are read as text (the root's userPresetString, every child's id, the presets node's
// currentPreset); otherwise the result is invalid. Counts and sizes are checked against the bytes that remain
// before the framework's reader runs, so no blob can make it allocate more than the blob's own size or recurse
// without bound.
juce::ValueTree readStateTree(const void* data, std::size_t sizeInBytes, const juce::Identifier& expectedType);

// Whether a parameter's stored value would reach it as NaN (its range limits do not catch NaN), also a value
// stored as the text "nan".
bool holdsNaNParameterValue(const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state);
} // namespace zundrel::presets
