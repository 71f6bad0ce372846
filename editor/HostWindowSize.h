#pragma once

// Tells an LV2 host's embedding of the editor the size the editor now has.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zundrel
{
// Marks the editor's native window (the plug-in wrapper's window that a host embeds) as fixed at its current size:
// base, minimum and maximum size hints all equal to it. A GTK host embedding it through suil takes the window's size
// at embedding time as the size it prefers unless the window's hints name a base size, and it hands that size back
// after every resize request, so without these hints the editor could grow but never shrink at run time. Does
// nothing without a native window or off X11.
void pinNativeWindowSize(juce::Component& editor);
} // namespace zundrel
