#pragma once

#include <memory>

namespace zundrel
{
// Makes sure the X server knows the window-manager atoms the framework looks up when it connects to the display. It
// looks them up only if they already exist; on an X server without a window manager (a bare virtual display, a
// kiosk) they do not, and the editor's window then raises an X error that kills a host which, unlike a JUCE
// application, has no handler for it. An X server forgets its atoms when its last client disconnects, so the
// object keeps its own connection open for as long as it lives. Does nothing off Linux or without a display.
class WindowManagerAtoms
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    WindowManagerAtoms(const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator=(const WindowManagerAtoms&) = delete;

    // Whether a display was reached and the atoms exist on it.
    bool created() const noexcept { return connection != nullptr; }

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace zundrel
