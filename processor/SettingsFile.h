#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Settings.ini: the editor size and the oversampling factor for new instances.
namespace zundrel::presets
{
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
} // namespace zundrel::presets
