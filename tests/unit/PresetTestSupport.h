/*
 * Shared fixtures for the preset tests: a temporary home whose Documents folder yields the preset
 * library's locations, the factory presets' expected normalised values, and one comparable
 * snapshot of everything a restore or preset load can change. A test typically moves a processor
 * off its defaults with moveAwayFromDefaults, takes an observe() snapshot, acts (for example by
 * restoring a savedState blob), and compares snapshots with ==. moveAwayFromDefaults reads a
 * factory preset file from the home's preset folder, so that file must be in place before it is
 * called.
 */
#pragma once

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_FirstTimeRun.h"
#include "processor/PresetDocument.h"
#include "processor/PresetList.h"
#include "processor/PresetLocations.h"
#include "processor/SettingsFile.h"
#include "processor/StateBlobValidation.h"
#include "tests/support/TemporaryHome.h"

#include <array>
#include <string>
#include <vector>

// A temporary HOME (see tests/support/TemporaryHome.h) with the preset library's places below it.
class TemporaryHome : public zundrel::test::TemporaryHome
{
public:
    // Deriving every location from documents() keeps each preset path a test touches inside the
    // temporary home, never below the real one.
    zundrel::presets::Locations locations() const { return zundrel::presets::locationsBelow(documents()); }
    juce::File documents() const { return path().getChildFile("Documents"); }
};

// The factory presets' normalised values as the preset documents must hold them, in the column order below;
// bypassButtonParameterID is 1.0 in every one.
struct FactoryPresetRow
{
    const char* name;
    // Entry k holds the value for factoryPresetColumns[k], kept as text exactly as written in the
    // table.
    std::array<const char*, 11> values;
};

// Eleven IDs, not in the processor's parameter index order, so a row must be read only through
// these positions; the bypass parameter has no column.
inline constexpr std::array<const char*, 11> factoryPresetColumns{"mBandwidth",
                                                                  "mFrequency",
                                                                  "mHPResonance",
                                                                  "mInputGain",
                                                                  "mMix",
                                                                  "mOutputGain",
                                                                  "mClippingFlag",
                                                                  "mPrePostFilter",
                                                                  "toggleSwitchLeftParameterID",
                                                                  "toggleSwitchRightParameterID",
                                                                  "saturationColorChoiceID"};

// Nineteen rows in alphabetical order of name. The count in the type must equal the rows written:
// with fewer rows the code still compiles, and the trailing entries hold a null name and null
// values.
inline const std::array<FactoryPresetRow, 19> factoryPresetTable{{
    {"Default preset",
     {"1.0", "0.0", "0.08661417663097382", "0.8267716765403748", "0.6614173054695129", "0.6591666340827942", "0.0",
      "1.0", "1.0", "0.0", "0.0"}},
    {"Drums alive",
     {"1.0", "0.1597117930650711", "0.06299212574958801", "0.7480314970016479", "0.4173228442668915",
      "0.6324999928474426", "0.0", "0.0", "1.0", "1.0", "0.0"}},
    {"Drums glow",
     {"1.0", "0.2128369808197021", "0.5511810779571533", "0.8582677245140076", "0.8031495809555054",
      "0.6324999928474426", "1.0", "0.0", "1.0", "0.0", "0.3333333432674408"}},
    {"Drums summer",
     {"0.7084071040153503", "0.2015949338674545", "0.06299212574958801", "0.7637795209884644", "0.7401574850082397",
      "0.7166666388511658", "1.0", "0.0", "0.0", "0.0", "0.8333333134651184"}},
    {"Drums sunset",
     {"0.8463371396064758", "0.2991445660591125", "0.0", "0.7795275449752808", "0.2992126047611237",
      "0.7999999523162842", "1.0", "0.0", "1.0", "0.0", "0.5"}},
    {"Drums tighten",
     {"0.4220122694969177", "0.1899303942918777", "0.0", "0.7637795209884644", "0.7322834730148315",
      "0.5916666388511658", "0.0", "0.0", "1.0", "1.0", "0.6666666865348816"}},
    {"Full mix enhance",
     {"0.8612560033798218", "0.1316403299570084", "0.1496063023805618", "0.5511810779571533", "0.6929134130477905",
      "0.5191666483879089", "0.0", "0.0", "0.0", "0.0", "0.3333333432674408"}},
    {"Full mix spruce",
     {"1.0", "0.0", "0.2519685029983521", "0.6062992215156555", "0.8425197005271912", "0.5291666388511658", "0.0",
      "0.0", "1.0", "0.0", "0.8333333134651184"}},
    {"Synth bass filter",
     {"0.8914635181427002", "0.1968481987714767", "0.08661417663097382", "0.2362204790115356", "0.5511810779571533",
      "0.7425000071525574", "0.0", "0.0", "0.0", "0.0", "0.8333333134651184"}},
    {"Synth bass tightbite",
     {"0.5270906686782837", "0.2300902009010315", "0.7637795209884644", "0.4094488024711609", "0.5984252095222473",
      "0.7933332920074463", "0.0", "0.0", "0.0", "0.0", "0.1666666716337204"}},
    {"Synth lead dimension",
     {"1.0", "0.0", "0.03937007859349251", "0.6377952694892883", "0.6220472455024719", "0.574999988079071", "0.0",
      "0.0", "0.0", "0.0", "0.0"}},
    {"Synth lead fizzler",
     {"1.0", "0.5805740356445312", "0.1417322754859924", "0.5118110179901123", "0.5669291019439697",
      "0.6383333206176758", "0.0", "0.0", "1.0", "0.0", "0.3333333432674408"}},
    {"Synth lead presence",
     {"1.0", "0.2597834467887878", "0.1417322754859924", "0.7716535329818726", "0.9370078444480896",
      "0.5341666340827942", "0.0", "0.0", "1.0", "0.0", "0.0"}},
    {"Vocal cut through",
     {"0.70399409532547", "0.3418942391872406", "0.2677165269851685", "0.5511810779571533", "0.5433070659637451",
      "0.4991666376590729", "0.0", "1.0", "0.0", "0.0", "0.8333333134651184"}},
    {"Vocal fizz",
     {"0.9439614415168762", "0.347991019487381", "0.787401556968689", "0.5669291019439697", "0.8897637724876404",
      "0.5299999713897705", "0.0", "1.0", "1.0", "0.0", "1.0"}},
    {"Vocal poke (send)",
     {"0.88121098279953", "0.6187196373939514", "0.4330708682537079", "0.7480314970016479", "1.0", "0.669166624546051",
      "0.0", "0.0", "0.0", "0.0", "0.1666666716337204"}},
    {"Vocal radio fx",
     {"0.6311079263687134", "0.4148886501789093", "0.1417322754859924", "0.3385826647281647", "0.9212598204612732",
      "0.5849999785423279", "0.0", "0.0", "0.0", "0.0", "1.0"}},
    {"Vocal sharp (send)",
     {"0.7677673697471619", "0.5223984122276306", "0.4566929042339325", "0.3385826647281647", "1.0",
      "0.574999988079071", "0.0", "0.0", "0.0", "0.0", "0.0"}},
    {"Vocal telephone fx",
     {"0.5152760744094849", "0.4173200726509094", "0.3622047305107117", "0.188976377248764", "0.787401556968689",
      "0.7125000357627869", "0.0", "0.0", "0.0", "0.0", "0.0"}},
}};

// Everything a restore or a preset load could change, in one comparable value.
struct Observable
{
    // Normalised values in the order getParameters() lists them, so a value that moves from one
    // parameter to another still shows.
    std::vector<float> parameters;
    // XML of a copy of the whole parameter tree, so properties and children outside the parameters
    // count as well.
    juce::String tree;
    juce::String name;
    bool nameChanged;
    // The processor's cached copies, in the fixed order observe() writes them.
    std::vector<float> mirrors;

    // Every member must match exactly, floats included, so even one rounding step of difference
    // makes two observations unequal.
    bool operator==(const Observable& o) const
    {
        return parameters == o.parameters && tree == o.tree && name == o.name && nameChanged == o.nameChanged &&
               mirrors == o.mirrors;
    }
};

// Only reads: each atomic is loaded, never exchanged, so observing does not clear
// presetNameChanged and may be repeated between steps.
inline Observable observe(QmSaturationPluginAudioProcessor& p)
{
    Observable o;
    for (auto* parameter : p.getParameters())
        o.parameters.push_back(parameter->getValue());
    o.tree = p.apvts.copyState().toXmlString();
    // The separator keeps a user string "A" with display name "BC" distinct from "AB" with "C".
    o.name = p.getUserPresetString() + "|" + p.getPresetDisplayName();
    o.nameChanged = p.presetNameChanged.load();
    o.mirrors = {p.cachedMix.load(),        p.cachedInputGain.load(),       p.cachedOutputGain.load(),
                 p.cachedBypass.load(),     p.cachedSaturationStyle.load(), p.cachedToggleLeft.load(),
                 p.cachedToggleRight.load()};
    return o;
}

// A processor with non-default values and a non-default name, so that any change shows.
inline void moveAwayFromDefaults(QmSaturationPluginAudioProcessor& p, const TemporaryHome& home)
{
    // Switches to a factory preset so that both parameters and name differ from the defaults; the
    // file must already exist in the temporary home's preset folder.
    p.loadPreset(home.locations().presetFolder.getChildFile("Synth bass tightbite.xml"));
    // Clearing the flag after the load makes a later observation's nameChanged reflect only what
    // happened after this call.
    p.presetNameChanged.store(false);
}

// Serialises the state the way a host saves it, giving a blob that setStateInformation accepts
// back.
inline juce::MemoryBlock savedState(QmSaturationPluginAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}
