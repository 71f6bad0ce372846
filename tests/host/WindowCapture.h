#pragma once

// A picture of an X window as the screen shows it, including windows embedded in it (a hosted plug-in's editor).
// Kept apart from the JUCE code, whose names the X11 headers' macros would clash with.

#include <cstdint>
#include <vector>

namespace zundrel::hosttest
{

struct WindowPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // row by row, opaque
};

// Empty when there is no display or no such window.
WindowPicture captureWindow(unsigned long windowId);

} // namespace zundrel::hosttest
