#pragma once

#include <string>

namespace zundrel::standalone
{
// Whether an X display can be opened; if not, what is missing. The app's window needs one, and without it the
// framework would fail deep inside its windowing code instead of saying so.
bool canOpenDisplay(std::string& whyNot);
} // namespace zundrel::standalone
