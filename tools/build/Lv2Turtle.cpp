// Writes the LV2 bundle's description after every link: manifest.ttl, dsp.ttl (the plug-in and its ports), ui.ttl
// (the editor) and presets.ttl (the factory presets). The ports come from the same table the plug-in's entry point
// numbers them by (processor/Lv2Ports.h) and the parameters' names, ranges and defaults from the parameter table,
// so the description cannot drift from the binary. Every factory preset carries its twelve port values, for hosts
// that apply only those, and the plug-in's own state after loading it, for hosts that restore state (which also sets
// the displayed preset name). This replaces the Turtle that the framework's helper program writes before it.
//
// Usage: zundrel_lv2_turtle BUNDLE_DIR BINARY_FILE_NAME. Linked with Lv2HelperHome.cpp, so the processors install
// their first-run preset library inside the build tree.

#include "processor/Lv2Ports.h"
#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_FirstTimeRun.h"

#include <charconv>
#include <iostream>

namespace
{
using namespace zundrel;

const juce::String pluginUri = JucePlugin_LV2URI;
const juce::String uiUri = pluginUri + ":UI";

// A Turtle string literal: quotes and backslashes escaped.
juce::String turtleString(const juce::String& text)
{
    return "\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\"";
}

// A Turtle decimal that reads back as exactly this float: "20.0", "0.08661418", "-6.0".
juce::String decimal(float value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    juce::String written(text, static_cast<size_t>(result.ptr - text));
    return written.containsChar('.') ? written : written + ".0";
}

// The LV2 minor and micro version of a MAJOR.MINOR.PATCH release. LV2 treats an odd or zero minor version as a
// development build, so the minor version is 100 * MAJOR + 2 * MINOR: even, non-zero from 1.0 on, increasing with
// every release while MINOR stays below 50.
std::pair<int, int> lv2Version(const juce::String& version)
{
    const auto parts = juce::StringArray::fromTokens(version, ".", "");
    jassert(parts.size() == 3 && parts[1].getIntValue() < 50);
    return {100 * parts[0].getIntValue() + 2 * parts[1].getIntValue(), parts[2].getIntValue()};
}

juce::String controlPort(const juce::RangedAudioParameter& parameter, std::size_t index)
{
    const auto& info = params::table[index];
    juce::String port;
    port << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << static_cast<int>(lv2::portOfParameter(index)) << " ;\n"
         << "\t\tlv2:symbol " << turtleString(info.id) << " ;\n"
         << "\t\tlv2:name " << turtleString(info.name) << " ;\n"
         << "\t\tlv2:default " << decimal(info.defaultValue) << " ;\n"
         << "\t\tlv2:minimum " << decimal(info.min) << " ;\n"
         << "\t\tlv2:maximum " << decimal(info.max);
    switch (info.unit)
    {
    case params::Unit::Hertz:
        port << " ;\n\t\tunits:unit units:hz ;\n\t\tlv2:portProperty pprop:logarithmic";
        break;
    case params::Unit::Decibel:
        port << " ;\n\t\tunits:unit units:db";
        break;
    case params::Unit::None:
        break;
    }
    switch (info.kind)
    {
    case params::Kind::Bool:
        // Labelled as the parameter labels its two values, so that a host can show and take them as text (JUCE's
        // host reads the labels of an enumeration only).
        port << " ;\n\t\tlv2:portProperty lv2:toggled , lv2:enumeration ;\n\t\tlv2:scalePoint ";
        for (const float value : {0.0f, 1.0f})
            port << (value == 0.0f ? "" : " , ") << "[\n\t\t\trdfs:label " << turtleString(parameter.getText(value, 64))
                 << " ;\n\t\t\trdf:value " << decimal(value) << "\n\t\t]";
        break;
    case params::Kind::Choice:
        port << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
        for (std::size_t style = 0; style < params::styleNames.size(); ++style)
            port << (style == 0 ? "" : " , ") << "[\n\t\t\trdfs:label " << turtleString(params::styleNames[style])
                 << " ;\n\t\t\trdf:value " << decimal(static_cast<float>(style)) << "\n\t\t]";
        break;
    case params::Kind::Float:
        // The knobs of 128 positions, so that a host's steps land on them.
        if (info.interval == params::step127)
            port << " ;\n\t\tpprop:rangeSteps 128";
        break;
    }
    return port;
}

juce::String audioPort(bool isInput, int channel)
{
    const auto index = isInput ? channel : static_cast<int>(lv2::numAudioInputs) + channel;
    juce::String port;
    port << "\t\ta lv2:" << (isInput ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
         << "\t\tlv2:index " << index << " ;\n"
         << "\t\tlv2:symbol \"" << (isInput ? "audio_in_" : "audio_out_") << channel + 1 << "\" ;\n"
         << "\t\tlv2:name \"" << (isInput ? "Audio In " : "Audio Out ") << channel + 1 << "\" ;\n"
         << "\t\tpg:group <" << pluginUri << (isInput ? ":input_group_1" : ":output_group_1") << "> ;\n"
         << "\t\tlv2:designation pg:" << (channel == 0 ? "left" : "right");
    return port;
}

juce::String wrapperPorts()
{
    using lv2::WrapperPort;
    const auto index = [](WrapperPort port) { return static_cast<int>(lv2::portOf(port)); };
    // Room for a patch message per parameter and more, as the framework's wrapper asks of an event buffer.
    const int eventBufferBytes = static_cast<int>(params::table.size()) * 72 + 8192;
    juce::String ports;
    ports << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          << "\t\tlv2:designation lv2:enabled ;\n"
          << "\t\tlv2:index " << index(WrapperPort::enabled) << " ;\n"
          << "\t\tlv2:symbol \"enabled\" ;\n"
          << "\t\tlv2:name \"Enabled\" ;\n"
          << "\t\tlv2:default 1.0 ;\n"
          << "\t\tlv2:minimum 0.0 ;\n"
          << "\t\tlv2:maximum 1.0 ;\n"
          << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI\n"
          << "\t] , [\n"
          << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
          << "\t\tlv2:designation lv2:freeWheeling ;\n"
          << "\t\tlv2:index " << index(WrapperPort::freeWheeling) << " ;\n"
          << "\t\tlv2:symbol \"freeWheeling\" ;\n"
          << "\t\tlv2:name \"Free Wheeling\" ;\n"
          << "\t\tlv2:default 0.0 ;\n"
          << "\t\tlv2:minimum 0.0 ;\n"
          << "\t\tlv2:maximum 1.0 ;\n"
          << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI\n"
          << "\t] , [\n"
          << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
          << "\t\tlv2:designation lv2:latency ;\n"
          << "\t\tlv2:index " << index(WrapperPort::latency) << " ;\n"
          << "\t\tlv2:symbol \"latency\" ;\n"
          << "\t\tlv2:name \"Latency\" ;\n"
          << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
          << "\t\tunits:unit units:frame\n"
          << "\t] , [\n"
          << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
          << "\t\tatom:bufferType atom:Sequence ;\n"
          << "\t\tatom:supports time:Position ;\n"
          << "\t\trsz:minimumSize " << eventBufferBytes << " ;\n"
          << "\t\tlv2:designation lv2:control ;\n"
          << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
          << "\t\tlv2:index " << index(WrapperPort::eventsIn) << " ;\n"
          << "\t\tlv2:symbol \"in\" ;\n"
          << "\t\tlv2:name \"In\"\n"
          << "\t] , [\n"
          << "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
          << "\t\tatom:bufferType atom:Sequence ;\n"
          << "\t\trsz:minimumSize " << eventBufferBytes << " ;\n"
          << "\t\tlv2:designation lv2:control ;\n"
          << "\t\tlv2:portProperty lv2:connectionOptional ;\n"
          << "\t\tlv2:index " << index(WrapperPort::eventsOut) << " ;\n"
          << "\t\tlv2:symbol \"out\" ;\n"
          << "\t\tlv2:name \"Out\"\n";
    return ports;
}

juce::String dspTtl()
{
    const auto [minor, micro] = lv2Version(JucePlugin_VersionString);
    const juce::String email = JucePlugin_ManufacturerEmail;
    juce::String ttl;
    ttl << "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
           "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix time:  <http://lv2plug.in/ns/ext/time#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";
    for (const auto* group : {"input", "output"})
        ttl << "<" << pluginUri << ":" << group << "_group_1>\n"
            << "\ta pg:" << (juce::String(group) == "input" ? "InputGroup" : "OutputGroup") << " ;\n"
            << "\tlv2:name \"" << (juce::String(group) == "input" ? "Input" : "Output") << "\" ;\n"
            << "\tlv2:symbol \"" << group << "_group_1\" .\n\n";

    ttl << "<" << pluginUri << ">\n"
        << "\ta lv2:Plugin , lv2:DistortionPlugin ;\n"
        << "\tui:ui <" << uiUri << "> ;\n"
        << "\tdoap:name " << turtleString(JucePlugin_Name) << " ;\n"
        << "\tdoap:description " << turtleString(JucePlugin_Desc) << " ;\n"
        << "\tdoap:license <http://spdx.org/licenses/GPL-3.0-only> ;\n"
        << "\tlv2:minorVersion " << minor << " ;\n"
        << "\tlv2:microVersion " << micro << " ;\n"
        << "\tdoap:maintainer [\n"
        << "\t\ta foaf:Person ;\n"
        << "\t\tfoaf:name " << turtleString(JucePlugin_Manufacturer) << " ;\n"
        << (email.isEmpty() ? juce::String() : "\t\tfoaf:mbox <mailto:" + email + "> ;\n") << "\t\tfoaf:homepage <"
        << JucePlugin_ManufacturerWebsite << ">\n"
        << "\t] ;\n"
        << "\tdoap:release [\n"
        << "\t\ta doap:Version ;\n"
        << "\t\tdoap:revision " << turtleString(JucePlugin_VersionString) << "\n"
        << "\t] ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
        << "\tlv2:extensionData state:interface ;\n"
        << "\topts:supportedOption bufs:maxBlockLength ;\n"
        << "\tpg:mainInput <" << pluginUri << ":input_group_1> ;\n"
        << "\tpg:mainOutput <" << pluginUri << ":output_group_1> ;\n"
        << "\tlv2:port [\n";
    for (int channel = 0; channel < static_cast<int>(lv2::numAudioInputs); ++channel)
        ttl << audioPort(true, channel) << "\n\t] , [\n";
    for (int channel = 0; channel < static_cast<int>(lv2::numAudioOutputs); ++channel)
        ttl << audioPort(false, channel) << "\n\t] , [\n";
    QmSaturationPluginAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    for (std::size_t index = 0; index < params::table.size(); ++index)
        ttl << controlPort(*dynamic_cast<juce::RangedAudioParameter*>(parameters[static_cast<int>(index)]), index)
            << "\n\t] , [\n";
    ttl << wrapperPorts() << "\t] .\n";
    return ttl;
}

juce::String uiTtl()
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << "<" << uiUri << ">\n"
        << "\tlv2:extensionData ui:idleInterface , opts:interface , ui:noUserResize , ui:resize ;\n"
        << "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent ,\n"
        << "\t\t<http://lv2plug.in/ns/ext/instance-access> ;\n"
        << "\tlv2:optionalFeature ui:noUserResize , ui:touch , opts:interface , opts:options ;\n"
        << "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return ttl;
}

struct Preset
{
    juce::String uri;
    juce::String label;
    juce::String description;
};

// The preset as a host applies it: its port values, and the plug-in's state after loading it. The state records that
// the ports beside it hold its values, so a host that applies both gets them in agreement.
Preset describePreset(const char* stem)
{
    QmSaturationPluginAudioProcessor processor;
    const auto file = presets::currentLocations().presetFolder.getChildFile(presets::fileNameForStem(stem));
    if (!file.existsAsFile())
        return {};
    processor.loadPreset(file);

    juce::MemoryBlock state;
    processor.getStateInformation(state);

    Preset preset{pluginUri + "/presets/" + stem, processor.getPresetDisplayName(), {}};
    auto& ttl = preset.description;
    ttl << "<" << preset.uri << ">\n"
        << "\ta pset:Preset ;\n"
        << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
        << "\trdfs:label " << turtleString(preset.label) << " ;\n"
        << "\tlv2:port [\n";
    const auto& parameters = processor.getParameters();
    for (std::size_t index = 0; index < params::table.size(); ++index)
    {
        const auto& parameter = *dynamic_cast<juce::RangedAudioParameter*>(parameters[static_cast<int>(index)]);
        ttl << (index == 0 ? "" : "\t] , [\n") << "\t\tlv2:symbol " << turtleString(params::table[index].id)
            << " ;\n\t\tpset:value " << decimal(parameter.convertFrom0to1(parameter.getValue())) << "\n";
    }
    ttl << "\t] ;\n"
        << "\tstate:state [\n"
        << "\t\t<" << lv2::stateStringKey << "> " << turtleString(state.toBase64Encoding()) << " ;\n"
        << "\t\t<" << lv2::portsHoldStateKey << "> \"1\"^^xsd:int\n"
        << "\t] .\n";
    return preset;
}

juce::String manifestTtl(const juce::String& binary, const std::vector<Preset>& presets)
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << pluginUri << ">\n"
        << "\ta lv2:Plugin , lv2:DistortionPlugin ;\n"
        << "\tlv2:binary <" << binary << "> ;\n"
        << "\trdfs:seeAlso <dsp.ttl> .\n\n"
        // ui:noUserResize is declared here as well as in ui.ttl: a host that asks before it loads the UI's data
        // (jalv) would otherwise give the editor a resizable window that never shrinks with it.
        << "<" << uiUri << ">\n"
        << "\ta ui:X11UI ;\n"
        << "\tlv2:optionalFeature ui:noUserResize ;\n"
        << "\tlv2:binary <" << binary << "> ;\n"
        << "\trdfs:seeAlso <ui.ttl> .\n";
    for (const auto& preset : presets)
        ttl << "\n<" << preset.uri << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << pluginUri << "> ;\n"
            << "\trdfs:label " << turtleString(preset.label) << " ;\n"
            << "\trdfs:seeAlso <presets.ttl> .\n";
    return ttl;
}

bool write(const juce::File& file, const juce::String& text)
{
    if (file.existsAsFile() && file.loadFileAsString() == text)
        return true;
    if (file.replaceWithText(text, false, false, "\n"))
        return true;
    std::cerr << "zundrel_lv2_turtle: cannot write " << file.getFullPathName() << "\n";
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: zundrel_lv2_turtle BUNDLE_DIR BINARY_FILE_NAME\n";
        return 2;
    }
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    const juce::String binary = juce::URL::addEscapeChars(argv[2], false);

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<Preset> presets;
    juce::String presetsTtl = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                              "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n";
    for (const auto* stem : presets::factoryPresetStems)
    {
        auto preset = describePreset(stem);
        if (preset.description.isEmpty())
        {
            std::cerr << "zundrel_lv2_turtle: factory preset " << stem << " was not installed\n";
            return 1;
        }
        presetsTtl << "\n" << preset.description;
        presets.push_back(std::move(preset));
    }

    const bool written = write(bundle.getChildFile("dsp.ttl"), dspTtl()) &&
                         write(bundle.getChildFile("ui.ttl"), uiTtl()) &&
                         write(bundle.getChildFile("presets.ttl"), presetsTtl) &&
                         write(bundle.getChildFile("manifest.ttl"), manifestTtl(binary, presets));
    return written ? 0 : 1;
}
