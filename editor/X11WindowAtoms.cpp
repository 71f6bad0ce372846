#include "editor/X11WindowAtoms.h"

#if defined(__linux__)
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <array>
#include <iterator>

namespace zundrel
{
namespace
{
// Every atom that the framework's X11 code reads with only-if-exists when it creates, shows or decorates a window.
constexpr const char* windowManagerAtoms[]{
    "WM_PROTOCOLS",
    "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_ABOVE",
    "_MOTIF_WM_HINTS",
    "_NET_WM_ALLOWED_ACTIONS",
    "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ACTION_FULLSCREEN",
    "_NET_WM_ACTION_MINIMIZE",
    "_NET_WM_ACTION_MAXIMIZE_HORZ",
    "_NET_WM_ACTION_MAXIMIZE_VERT",
    "_NET_WM_ACTION_CLOSE",
    "_NET_WM_ACTION_MOVE",
    "_NET_FRAME_EXTENTS",
    "_NET_WORKAREA",
};

using OpenDisplay = Display*(const char*);
using InternAtoms = Status(Display*, char**, int, Bool, Atom*);
using CloseDisplay = int(Display*);
} // namespace

// libX11 is loaded at run time, as the framework itself does, so that the plug-in has no link-time X11 dependency.
struct WindowManagerAtoms::Connection
{
    void* library = nullptr;
    Display* display = nullptr;
    CloseDisplay* closeDisplay = nullptr;

    ~Connection()
    {
        if (display != nullptr)
            closeDisplay(display);
        if (library != nullptr)
            dlclose(library);
    }
};

WindowManagerAtoms::WindowManagerAtoms()
{
    auto opened = std::make_unique<Connection>();
    opened->library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (opened->library == nullptr)
        return;

    auto* openDisplay = reinterpret_cast<OpenDisplay*>(dlsym(opened->library, "XOpenDisplay"));
    auto* internAtoms = reinterpret_cast<InternAtoms*>(dlsym(opened->library, "XInternAtoms"));
    opened->closeDisplay = reinterpret_cast<CloseDisplay*>(dlsym(opened->library, "XCloseDisplay"));
    if (openDisplay == nullptr || internAtoms == nullptr || opened->closeDisplay == nullptr)
        return;

    opened->display = openDisplay(nullptr);
    if (opened->display == nullptr)
        return;

    std::array<char*, std::size(windowManagerAtoms)> names{};
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = const_cast<char*>(windowManagerAtoms[i]);
    std::array<Atom, std::size(windowManagerAtoms)> atoms{};
    // False: create the atoms that do not exist yet (a round trip, so they exist when this returns).
    if (internAtoms(opened->display, names.data(), static_cast<int>(names.size()), False, atoms.data()) != 0)
        connection = std::move(opened);
}

WindowManagerAtoms::~WindowManagerAtoms() = default;
} // namespace zundrel

#else

namespace zundrel
{
struct WindowManagerAtoms::Connection
{
};

WindowManagerAtoms::WindowManagerAtoms() = default;
WindowManagerAtoms::~WindowManagerAtoms() = default;
} // namespace zundrel

#endif
