// The framework's X11 declarations (its display connection and its run-time bound Xlib functions) are needed here,
// so that the hints go out on the same connection as the framework's own window requests and after them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/HostWindowSize.h"

namespace zundrel
{
void pinNativeWindowSize(juce::Component& editor)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = editor.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;

    const auto window = static_cast<::Window>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    const auto size = (peer->getBounds().toDouble() * peer->getPlatformScaleFactor()).toNearestInt();
    auto* x11 = juce::X11Symbols::getInstance();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* hints = x11->xAllocSizeHints();
    if (hints == nullptr)
        return;
    hints->flags = PSize | PBaseSize | PMinSize | PMaxSize;
    hints->width = hints->base_width = hints->min_width = hints->max_width = size.getWidth();
    hints->height = hints->base_height = hints->min_height = hints->max_height = size.getHeight();
    x11->xSetWMNormalHints(windowSystem->getDisplay(), window, hints);
    x11->xFree(hints);
    // The host reads the hints from its own connection when it lays out its window, which can be before the
    // framework next flushes.
    x11->xFlush(windowSystem->getDisplay());
#else
    juce::ignoreUnused(editor);
#endif
}
} // namespace zundrel
