// Compiled into each plug-in binary, not into the library: the window-manager atoms are created when the binary is
// loaded and kept until it is unloaded. The framework's plug-in message thread connects to the display and reads the
// atoms as soon as the first instance is created, long before any editor, so creating them in createEditor would be
// too late.

#include "editor/X11WindowAtoms.h"

namespace
{
const zundrel::WindowManagerAtoms windowManagerAtoms;
} // namespace
