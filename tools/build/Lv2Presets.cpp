// Writes the LV2 bundle's presets.ttl: every factory preset as an LV2 preset whose state is the plug-in's own host
// state after loading that preset, exactly as the LV2 wrapper would save it. A host that applies one of these presets
// restores that state, so it sets the parameters and the displayed preset name as the editor's preset menu does; and
// since the state comes from the plug-in at build time, the presets cannot drift from the factory files.
//
// Usage: zundrel_lv2_presets PLUGIN_URI OUTPUT_TTL. Linked with Lv2HelperHome.cpp, so the processors install their
// first-run preset library inside the build tree.

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_FirstTimeRun.h"

#include <iostream>

namespace
{
// A Turtle string literal: quotes and backslashes escaped.
juce::String turtleString(const juce::String& text)
{
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

juce::String presetDescription(const juce::String& pluginUri, const char* stem)
{
    QmSaturationPluginAudioProcessor processor;
    const auto file =
        zundrel::presets::currentLocations().presetFolder.getChildFile(zundrel::presets::fileNameForStem(stem));
    if (!file.existsAsFile())
        return {};
    processor.loadPreset(file);

    juce::MemoryBlock state;
    processor.getStateInformation(state);

    // The wrapper stores the state as base64 text under the key <plug-in URI>:StateString.
    return "<" + pluginUri + "/presets/" + stem + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" + pluginUri +
           "> ;\n\trdfs:label " + turtleString(processor.getPresetDisplayName()) + " ;\n\tstate:state [\n\t\t<" +
           pluginUri + ":StateString> " + turtleString(state.toBase64Encoding()) + "\n\t] .\n";
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: zundrel_lv2_presets PLUGIN_URI OUTPUT_TTL\n";
        return 2;
    }
    const juce::String pluginUri(argv[1]);
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]));

    juce::ScopedJuceInitialiser_GUI juce;
    juce::String ttl = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    for (const auto* stem : zundrel::presets::factoryPresetStems)
    {
        const auto description = presetDescription(pluginUri, stem);
        if (description.isEmpty())
        {
            std::cerr << "zundrel_lv2_presets: factory preset " << stem << " was not installed\n";
            return 1;
        }
        ttl << "\n" << description;
    }

    if (!output.replaceWithText(ttl, false, false, "\n"))
    {
        std::cerr << "zundrel_lv2_presets: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
