// The framework's X11 declarations (its display connection and its run-time bound Xlib functions) are needed here,
// so that the focus requests go out on the same connection as the framework's own, in order with them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/HostKeyboard.h"

namespace zundrel
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The time the editor's window claims for its last user action. The server refuses a focus request older than its
// last focus change, and its millisecond clock is far past 1 by the time any focus has changed.
constexpr long refusedFocusTime = 1;

::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

bool isFrameworkWindow(::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer(i))
            if (static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle())) == window)
                return true;
    return false;
}

// The host's window may be gone by the time the keyboard goes back: requests about it then fail, and a host without an
// X error handler of its own would die of the error. This swallows the errors of the requests made while it lives, as
// the framework does around its own probing requests.
class ScopedErrorTrap
{
public:
    explicit ScopedErrorTrap(::Display* d) : display(d)
    {
        x11->xSync(display, False);
        previous = x11->xSetErrorHandler(&ScopedErrorTrap::ignore);
    }

    ~ScopedErrorTrap()
    {
        x11->xSync(display, False);
        x11->xSetErrorHandler(previous);
    }

    ScopedErrorTrap(const ScopedErrorTrap&) = delete;
    ScopedErrorTrap& operator=(const ScopedErrorTrap&) = delete;

private:
    static int ignore(::Display*, XErrorEvent*) { return 0; }

    juce::X11Symbols* x11 = juce::X11Symbols::getInstance();
    ::Display* display;
    XErrorHandler previous = nullptr;
};

bool isViewable(::Display* display, ::Window window)
{
    XWindowAttributes attributes{};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}
} // namespace

HostKeyboard::~HostKeyboard()
{
    giveBack();
}

void HostKeyboard::attach(juce::ComponentPeer* peer)
{
    const auto native = peer != nullptr ? reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()) : 0;
    auto* display = frameworkDisplay();
    if (native == window || display == nullptr)
        return;
    window = native;
    if (window == 0)
        return;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto userTime = x11->xInternAtom(display, "_NET_WM_USER_TIME", False);
    long time = refusedFocusTime;
    x11->xChangeProperty(display, static_cast<::Window>(window), userTime, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<unsigned char*>(&time), 1);
    x11->xFlush(display);
}

bool HostKeyboard::take()
{
    auto* display = frameworkDisplay();
    if (window == 0 || display == nullptr)
        return false;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (!taken)
    {
        ::Window focus = None;
        int revertTo = RevertToParent;
        x11->xGetInputFocus(display, &focus, &revertTo);
        // Focus already on a plug-in window (taken before this editor knew of it) names no host window.
        hostFocus = isFrameworkWindow(focus) ? 0 : focus;
        hostRevertTo = revertTo;
        taken = true;
    }
    if (isViewable(display, static_cast<::Window>(window)))
        x11->xSetInputFocus(display, static_cast<::Window>(window), RevertToParent, CurrentTime);
    x11->xFlush(display);
    return true;
}

void HostKeyboard::giveBack()
{
    auto* display = frameworkDisplay();
    if (!taken || display == nullptr)
        return;
    taken = false;

    auto* x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Window focus = None;
    int revertTo = RevertToParent;
    x11->xGetInputFocus(display, &focus, &revertTo);
    const auto root = x11->xRootWindow(display, x11->xDefaultScreen(display));
    const bool withNobodyElse = focus == None || focus == PointerRoot || focus == root || isFrameworkWindow(focus);
    if (!withNobodyElse || hostFocus == 0)
        return;

    if (hostFocus == static_cast<juce::pointer_sized_uint>(PointerRoot))
    {
        x11->xSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
        x11->xFlush(display);
        return;
    }
    const ScopedErrorTrap trap(display);
    const auto host = static_cast<::Window>(hostFocus);
    if (isViewable(display, host))
        x11->xSetInputFocus(display, host, hostRevertTo, CurrentTime);
}

bool HostKeyboard::windowHasFocus() const
{
    auto* display = frameworkDisplay();
    if (window == 0 || display == nullptr)
        return false;
    ::Window focus = None;
    int revertTo = RevertToParent;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xGetInputFocus(display, &focus, &revertTo);
    return focus == static_cast<::Window>(window);
}

#else

HostKeyboard::~HostKeyboard() = default;
void HostKeyboard::attach(juce::ComponentPeer*) {}
bool HostKeyboard::take()
{
    return false;
}
void HostKeyboard::giveBack() {}
bool HostKeyboard::windowHasFocus() const
{
    return false;
}

#endif
} // namespace zundrel
