#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <memory>

// The preset library's place on disk, the settings file and the installation of the factory presets.
namespace zundrel::presets
{
struct Locations
{
    juce::File companyFolder;
    juce::File productFolder;
    juce::File settingsFile;
    juce::File presetFolder;
    juce::File userPresetFolder;
    juce::File firstRunMarker;
};

Locations locationsBelow(const juce::File& documentsFolder);

// Computed afresh from the documents folder as the framework reports it now (on Linux it follows HOME).
Locations currentLocations();

// The embedded factory presets in installation order; each resource is named stem + "_xml".
inline constexpr std::array<const char*, 19> factoryPresetStems{
    "Default_preset",       "Drums_alive",        "Drums_glow",          "Drums_summer",      "Drums_sunset",
    "Drums_tighten",        "Full_mix_enhance",   "Full_mix_spruce",     "Synth_bass_filter", "Synth_bass_tightbite",
    "Synth_lead_dimension", "Synth_lead_fizzler", "Synth_lead_presence", "Vocal_cut_through", "Vocal_fizz",
    "Vocal_poke_send",      "Vocal_radio_fx",     "Vocal_sharp_send",    "Vocal_telephone_fx"};

// "Vocal_poke_send" -> "Vocal poke (send).xml".
juce::String fileNameForStem(const juce::String& stem);

// Creates the company, product, preset and user preset folders in that order, each only if missing. Returns false
// when one of them is missing and cannot be created; the others are still attempted.
bool createFolders(const Locations& locations);

inline constexpr const char* guiSizeKey = "guiSize";
inline constexpr const char* oversamplingKey = "Oversampling";

// The settings file as a properties file: XML, case-sensitive keys, saved only when asked to.
std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& settingsFile);

// Writes the first-run values, guiSize 2 and Oversampling 1. The framework's writer replaces the file through a
// temporary file, so a crash never leaves an empty or partial settings file behind.
void writeFirstRunSettings(const juce::File& settingsFile);

struct Settings
{
    int guiSize = 1;
    int oversamplingFactor = 1;
};

// A setting's text as a decimal integer: leading white space, an optional '-', then digits up to the first other
// character. Text without digits, and a number beyond the range of int, read as 0 (the framework's own reader
// wraps such a number around, and overflows on the smallest int).
int parseSettingValue(const juce::String& text);

// Missing keys, and a missing or unreadable file, read as 1.
Settings readSettings(const juce::File& settingsFile);

// Opens the current settings file afresh, sets one key and saves at once, keeping the other keys.
void storeSetting(const char* key, int value);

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
