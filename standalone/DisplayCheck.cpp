/*
 * Checks that the X display named by DISPLAY can be opened and closes it again at once; on failure
 * whyNot says whether the variable is unset or the open failed.
 */
#include "standalone/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace zundrel::standalone
{
bool canOpenDisplay(std::string& whyNot)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
    {
        whyNot = "no display: DISPLAY is not set";
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
    {
        whyNot = std::string("no display: cannot open the X display \"") + name + "\"";
        return false;
    }
    XCloseDisplay(display);
    return true;
}
} // namespace zundrel::standalone
