#pragma once

// The settings menu of the gear button: editor size, oversampling factor, the about box and the clipping switch.
// Its items as data built from the current settings, the menu built from them, and what each result does.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

class QmSaturationPluginAudioProcessor;

namespace zundrel::settings
{

// Appended to the text of the current choice instead of a tick.
inline constexpr const char* currentMarker = "  *";

inline constexpr const char* sizeSubMenuText = "GUI Size";
inline constexpr const char* oversamplingSubMenuText = "Oversampling";
inline constexpr int aboutResult = 4;
inline constexpr int clippingResult = 5;

struct Choice
{
    int result;
    const char* text;
    int value; // the guiSize index or the oversampling factor the item stands for
};

inline constexpr std::array<Choice, 3> sizeChoices{{{1, "100%", 1}, {2, "75%", 2}, {3, "50%", 3}}};
inline constexpr std::array<Choice, 5> oversamplingChoices{
    {{6, "Off", 1}, {7, "x2", 2}, {8, "x4", 4}, {9, "x8", 8}, {10, "x16", 16}}};

struct MenuItem
{
    int result;
    juce::String text;
};

struct SettingsMenuItems
{
    std::array<MenuItem, sizeChoices.size()> sizes;
    std::array<MenuItem, oversamplingChoices.size()> oversampling;
    MenuItem about;
    MenuItem clipping;
};

// The items for the current size index, oversampling factor and clipping state; a value that matches no item marks
// nothing.
SettingsMenuItems settingsMenuItems(int guiSize, int oversamplingFactor, bool clippingOn);

// The two sub-menus first, then "About" and the clipping switch.
juce::PopupMenu buildSettingsMenu(const SettingsMenuItems& items);

// What the editor still has to do after a result was applied to the processor.
struct SettingsAction
{
    std::optional<float> scale; // a size to apply
    bool showAbout = false;
    juce::String message; // for the message label; empty for none
};

// Applies a menu result: stores the size or the oversampling factor in the processor and in the settings file (the
// processor's timer rebuilds the oversampler and reports the new latency), or toggles clipping. 0 and unknown
// results change nothing.
SettingsAction applySettingsResult(QmSaturationPluginAudioProcessor& processor, int result);

juce::String oversamplingMessage(int factor);
juce::String clippingToggleMessage(bool nowEnabled);

} // namespace zundrel::settings
