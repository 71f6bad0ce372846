#pragma once

#include <juce_core/juce_core.h>

#include "processor/PresetLocations.h"

#include <array>

// The installation of the embedded factory presets and the constructor's preparation of the preset library.
namespace zundrel::presets
{
// The embedded factory presets in installation order; each resource is named stem + "_xml".
inline constexpr std::array<const char*, 19> factoryPresetStems{
    "Default_preset",       "Drums_alive",        "Drums_glow",          "Drums_summer",      "Drums_sunset",
    "Drums_tighten",        "Full_mix_enhance",   "Full_mix_spruce",     "Synth_bass_filter", "Synth_bass_tightbite",
    "Synth_lead_dimension", "Synth_lead_fizzler", "Synth_lead_presence", "Vocal_cut_through", "Vocal_fizz",
    "Vocal_poke_send",      "Vocal_radio_fx",     "Vocal_sharp_send",    "Vocal_telephone_fx"};

// "Vocal_poke_send" -> "Vocal poke (send).xml".
juce::String fileNameForStem(const juce::String& stem);

// Writes every embedded factory preset that parses into the preset folder, replacing files of the same name. The
// first-run marker is written last, so an installation cut short is repeated at the next start.
void installFactoryPresets(const Locations& locations);
} // namespace zundrel::presets

namespace BinaryData
{
// The embedded resource whose name equals resourceName exactly (case-sensitive), with its size; null and 0 for
// any other name.
const char* findResource(const char* resourceName, int& sizeInBytes);
} // namespace BinaryData
