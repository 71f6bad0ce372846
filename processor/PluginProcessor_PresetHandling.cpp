// The processor's preset state: the preset names, the host state calls and the preset operations on the list.

#include "processor/PluginProcessor.h"
#include "processor/PresetDocument.h"
#include "processor/PresetList.h"
#include "processor/PresetLocations.h"
#include "processor/StateBlobValidation.h"
#include "processor/StateTree.h"

#include <algorithm>
#include <optional>

namespace
{
// The framework gives a parameter without a node in a restored tree a new node and, with it, its default value.
// A restore must leave such a parameter as it is, so its node is added beforehand with the present value (in the
// byte-wise ID order in which the framework would have appended it).
void addNodesForMissingParameters(juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    std::vector<std::string> ids;
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ids.push_back(ranged->paramID.toStdString());
    std::sort(ids.begin(), ids.end());

    for (const auto& id : ids)
    {
        if (tree.getChildWithProperty(zundrel::presets::idProperty, juce::String(id)).isValid())
            continue;
        juce::ValueTree node(zundrel::presets::parameterNodeType);
        node.setProperty(zundrel::presets::idProperty, juce::String(id), nullptr);
        node.setProperty(zundrel::presets::valueProperty, state.getRawParameterValue(id)->load(), nullptr);
        tree.appendChild(node, nullptr);
    }
}
} // namespace

void QmSaturationPluginAudioProcessor::setPresetNames(const juce::String& name)
{
    {
        const std::scoped_lock lock(presetNameLock);
        userPresetString = name;
        presetDisplayName = name;
    }
    presetNameChanged.store(true);
}

juce::String QmSaturationPluginAudioProcessor::getPresetDisplayName() const
{
    const std::scoped_lock lock(presetNameLock);
    return presetDisplayName;
}

juce::String QmSaturationPluginAudioProcessor::getUserPresetString() const
{
    const std::scoped_lock lock(presetNameLock);
    return userPresetString;
}

bool QmSaturationPluginAudioProcessor::hasCurrentPreset() const
{
    return currentPresetPosition != presetFilePaths.end();
}

void QmSaturationPluginAudioProcessor::putCurrentPresetIntoAPVTS(const juce::String& presetPath)
{
    const std::scoped_lock lock(stateTreeLock);
    apvts.state.getOrCreateChildWithName(zundrel::presets::presetsNodeType, nullptr)
        .setProperty(zundrel::presets::currentPresetProperty, presetPath, nullptr);
}

void QmSaturationPluginAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    using namespace zundrel::presets;
    const std::scoped_lock lock(stateTreeLock);

    auto userNode = apvts.state.getOrCreateChildWithName(userPresetsNodeType, nullptr);
    if (!userNode.hasProperty(userPresetStringProperty))
        userNode.setProperty(userPresetStringProperty, juce::String(), nullptr);

    apvts.state.setProperty(userPresetStringProperty, getUserPresetString(), nullptr);

    // copyState first moves the parameters' latest values into their tree nodes.
    juce::MemoryOutputStream stream(destData, true);
    apvts.copyState().writeToStream(stream);
}

void QmSaturationPluginAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    using namespace zundrel::presets;

    if (sizeInBytes <= 0)
        return;

    auto restored = readStateTree(data, static_cast<std::size_t>(sizeInBytes), apvts.state.getType());
    if (!restored.isValid() || holdsNaNParameterValue(restored, apvts))
        return;
    const std::scoped_lock lock(stateTreeLock);
    addNodesForMissingParameters(restored, apvts);

    const auto currentPreset =
        apvts.state.getOrCreateChildWithName(presetsNodeType, nullptr).getProperty(currentPresetProperty);

    apvts.replaceState(restored);

    if (const auto name = restored.getProperty(userPresetStringProperty).toString(); name.isNotEmpty())
        setPresetNames(name);

    refreshMirrors();
    // A restored state is a project opened or a preset chosen in the host: the next block sounds as the restored
    // settings sound once settled, so a render started right after it equals the settled render from its start.
    settleRequested.store(true);

    // The instance keeps its own current preset; only the name travels with the blob.
    auto presetsNode = apvts.state.getOrCreateChildWithName(presetsNodeType, nullptr);
    if (currentPreset.isVoid())
        presetsNode.removeProperty(currentPresetProperty, nullptr);
    else
        presetsNode.setProperty(currentPresetProperty, currentPreset, nullptr);
}

void QmSaturationPluginAudioProcessor::refreshPresetsVectorWithoutUpdatingAPVTS()
{
    const auto remembered = hasCurrentPreset() ? std::optional<std::string>(*currentPresetPosition) : std::nullopt;

    presetFilePaths = zundrel::presets::scanPresetFolder(zundrel::presets::currentLocations().presetFolder);

    auto found =
        remembered ? std::find(presetFilePaths.begin(), presetFilePaths.end(), *remembered) : presetFilePaths.end();
    currentPresetPosition = found != presetFilePaths.end() ? found : presetFilePaths.begin();
}

void QmSaturationPluginAudioProcessor::refreshPresets()
{
    presetFilePaths = zundrel::presets::scanPresetFolder(zundrel::presets::currentLocations().presetFolder);
    currentPresetPosition = presetFilePaths.begin();
    if (!hasCurrentPreset())
        return;

    const juce::File first{juce::String(*currentPresetPosition)};
    putCurrentPresetIntoAPVTS(first.getFullPathName());
    setPresetNames(first.getFileNameWithoutExtension());
}

void QmSaturationPluginAudioProcessor::selectPresetIfListed(const juce::File& presetFile,
                                                            const juce::String& displayName)
{
    const auto path = presetFile.getFullPathName().toStdString();
    const auto found = std::find(presetFilePaths.begin(), presetFilePaths.end(), path);
    if (found == presetFilePaths.end())
        return;

    currentPresetPosition = found;
    putCurrentPresetIntoAPVTS(presetFile.getFullPathName());
    setPresetNames(displayName);
}

void QmSaturationPluginAudioProcessor::loadPreset(const juce::File& presetFile)
{
    // Held across the whole load, so that a host saving meanwhile stores the state before or after it, not between.
    const std::scoped_lock lock(stateTreeLock);
    if (const auto document = zundrel::presets::readPresetFile(presetFile))
        zundrel::presets::applyPresetDocument(*document, apvts);

    refreshMirrors();
    selectPresetIfListed(presetFile, presetFile.getFileNameWithoutExtension());
}

bool QmSaturationPluginAudioProcessor::savePresetToDisc(const juce::String& typedName)
{
    const auto locations = zundrel::presets::currentLocations();
    locations.userPresetFolder.createDirectory();

    const auto target = zundrel::presets::userPresetTarget(locations.userPresetFolder, typedName);
    if (target == juce::File())
        return false;

    const auto document = [&]
    {
        const std::scoped_lock lock(stateTreeLock);
        return zundrel::presets::createPresetDocument(apvts, target.getFullPathName());
    }();
    if (document == nullptr || !zundrel::presets::writeDocumentReplacing(*document, target, locations.productFolder))
        return false;

    refreshPresets();
    selectPresetIfListed(target, typedName);
    return true;
}
