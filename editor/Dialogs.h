#pragma once

// What every dialog and menu of the editor shares (the about box, the settings menu, the preset dialogs): the font
// sizes at a GUI scale, and the dialog windows themselves: created without a window title, shown modally, their
// buttons walked with the arrow keys.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zundrel::dialogs
{

// Opacity of the status messages of the menus and dialogs.
inline constexpr float messageOpacity = 0.8f;

// The popup menus' font height at a GUI scale.
constexpr float menuFontHeight(float scale) noexcept
{
    return 23.0f * scale;
}

// The dialog font's height at a GUI scale: 19 × scale, but never below 13.3 at 50 %, where it would be unreadable.
constexpr float dialogFontHeight(float scale) noexcept
{
    return scale > 0.7f ? 19.0f * scale : 13.3f;
}

// Shows window modally and asynchronously, with the keyboard focus. onResult runs when it is dismissed, with the
// result and the window; then the window's look is reset and the window deleted.
void showModal(std::unique_ptr<juce::AlertWindow> window,
               std::function<void(int result, juce::AlertWindow& window)> onResult);

// With a button of window focused, Left and Up move the keyboard focus to the previous button, Right and Down to the
// next, wrapping round; false (key unused) for other keys or when no button has the focus.
bool moveButtonFocus(juce::AlertWindow& window, const juce::KeyPress& key);

// An alert window without window title (the look paints its own), drawn by look, whose arrow keys walk its buttons.
// The look is set before anything is added, since the window sizes its buttons and fields by the look in force when
// they are added.
std::unique_ptr<juce::AlertWindow> createDialog(juce::LookAndFeel& look, const juce::String& accessibleTitle,
                                                const juce::String& message, juce::MessageBoxIconType icon);

} // namespace zundrel::dialogs
