#pragma once

// Who holds the keyboard while the editor is embedded in a host's window on X11: the host, unless the editor asks.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zundrel
{
// The framework moves the X input focus to the plug-in's window on every mouse press, whatever the components say,
// and passes no unused key back to the host: one click on a knob would take the host's shortcuts away until the user
// clicked into the host again. Attached to the native window the host embeds, this makes the X server refuse the
// framework's own focus requests for it (they carry a time older than any focus change), so a click leaves the
// keyboard where it was. The editor takes the keyboard with take() only when it needs the keys (an open menu or
// dialog, Tab entering the controls) and hands it with giveBack() to the window that held it before. Does nothing off
// X11 or while detached.
class HostKeyboard
{
public:
    HostKeyboard() = default;
    ~HostKeyboard();

    HostKeyboard(const HostKeyboard&) = delete;
    HostKeyboard& operator=(const HostKeyboard&) = delete;

    // Follows the editor to the native window of peer (a null peer detaches). A window already attached stays so.
    void attach(juce::ComponentPeer* peer);

    // Moves the X input focus to the attached window, first noting which window of the host held it, unless the
    // keyboard is taken already. False when detached.
    bool take();

    // Returns the X input focus to the window that held it when the keyboard was taken, provided it is still with the
    // plug-in's windows (or with nobody's): a user who went to another window meanwhile keeps it there.
    void giveBack();

    bool isTaken() const noexcept { return taken; }

    // Whether the X input focus is on the attached window.
    bool windowHasFocus() const;

private:
    juce::pointer_sized_uint window = 0;
    juce::pointer_sized_uint hostFocus = 0;
    int hostRevertTo = 0;
    bool taken = false;
};
} // namespace zundrel
