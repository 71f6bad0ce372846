// Writes the nineteen factory presets as VST3 preset files (.vstpreset), one per preset, named after the preset as the
// editor shows it. Each file holds the plug-in's own host state after loading that preset, wrapped exactly as JUCE's
// VST3 wrapper hands it to a host, so a host that applies the file restores that state: the parameters and the
// displayed preset name, as the editor's preset menu sets them. The state comes from the plug-in at build time, so the
// files cannot drift from the factory presets.
//
// Usage: zundrel_vst3_presets OUTPUT_FOLDER. Linked with Lv2HelperHome.cpp, so the processors install their first-run
// preset library inside the build tree.

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_FirstTimeRun.h"

#include <cstdint>
#include <iostream>

namespace
{
// The class ID of the VST3 component, as JUCE's wrapper declares it (DECLARE_CLASS_IID with these two words and the
// manufacturer and plug-in codes), written as the 32 hexadecimal digits a preset file carries.
juce::String componentClassId()
{
    const std::uint32_t words[]{0xABCDEF01u, 0x9182FAEBu, static_cast<std::uint32_t>(JucePlugin_ManufacturerCode),
                                static_cast<std::uint32_t>(JucePlugin_PluginCode)};
    juce::String id;
    for (const auto word : words)
        id << juce::String::toHexString(static_cast<juce::int64>(word)).paddedLeft('0', 8).toUpperCase();
    return id;
}

// What JUCE's VST3 wrapper writes as the component state: the plug-in's blob, then its private data (the wrapper's
// own bypass, off) framed by a zero, the private data's size and the text "JUCEPrivateData".
juce::MemoryBlock componentState(QmSaturationPluginAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation(state);

    juce::MemoryOutputStream privateData;
    privateData.writeInt64(0);
    juce::ValueTree jucePrivate("JUCEPrivateData");
    jucePrivate.setProperty("Bypass", false, nullptr);
    jucePrivate.writeToStream(privateData);
    privateData.writeInt64(static_cast<juce::int64>(privateData.getDataSize() - sizeof(juce::int64)));
    privateData << "JUCEPrivateData";
    state.append(privateData.getData(), privateData.getDataSize());
    return state;
}

// A VST3 preset file: header ("VST3", version 1, class ID, offset of the chunk list), the component state chunk, an
// empty controller state chunk (JUCE's edit controller keeps no state of its own; a host saving a preset of this
// plug-in writes the same), then the chunk list. Integers are little-endian.
juce::MemoryBlock presetFile(const juce::MemoryBlock& state)
{
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    juce::MemoryOutputStream out;
    out.write("VST3", 4);
    out.writeInt(1);
    out << componentClassId();
    out.writeInt64(headerSize + static_cast<juce::int64>(state.getSize()));
    out.write(state.getData(), state.getSize());

    out.write("List", 4);
    out.writeInt(2);
    out.write("Comp", 4);
    out.writeInt64(headerSize);
    out.writeInt64(static_cast<juce::int64>(state.getSize()));
    out.write("Cont", 4);
    out.writeInt64(headerSize + static_cast<juce::int64>(state.getSize()));
    out.writeInt64(0);
    return out.getMemoryBlock();
}

bool writePreset(const juce::File& folder, const char* stem)
{
    QmSaturationPluginAudioProcessor processor;
    const auto file =
        zundrel::presets::currentLocations().presetFolder.getChildFile(zundrel::presets::fileNameForStem(stem));
    if (!file.existsAsFile())
    {
        std::cerr << "zundrel_vst3_presets: factory preset " << stem << " was not installed\n";
        return false;
    }
    processor.loadPreset(file);

    const auto output =
        folder.getChildFile(juce::File::createLegalFileName(processor.getPresetDisplayName()) + ".vstpreset");
    const auto bytes = presetFile(componentState(processor));
    if (!output.replaceWithData(bytes.getData(), bytes.getSize()))
    {
        std::cerr << "zundrel_vst3_presets: cannot write " << output.getFullPathName() << "\n";
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zundrel_vst3_presets OUTPUT_FOLDER\n";
        return 2;
    }
    const juce::File folder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));

    juce::ScopedJuceInitialiser_GUI juce;
    // A folder of exactly the factory presets: files of presets no longer shipped do not linger.
    folder.deleteRecursively();
    if (!folder.createDirectory())
    {
        std::cerr << "zundrel_vst3_presets: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    for (const auto* stem : zundrel::presets::factoryPresetStems)
        if (!writePreset(folder, stem))
            return 1;
    return 0;
}
