#pragma once

// The about box: the maker's address, two web pages and the three buttons that lead to them. The addresses live
// here and nowhere else.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace zundrel::about
{

inline constexpr const char* makerAddress = "www.quellmoor.com";
inline constexpr const char* cataloguePage = "https://www.quellmoor.com/plugins";
inline constexpr const char* tutorialPage = "https://www.quellmoor.com/plugins/zundrel/tutorial";

inline constexpr const char* title = "About";

inline constexpr int okResult = 1;
inline constexpr int catalogueResult = 2;
inline constexpr int tutorialResult = 3;

// Two empty lines, the maker's address, then the invitations to the two buttons.
juce::String aboutText();

// The window: no title, no icon; "OK" (Return), "Check out our other plugins", "Video Tutorial".
std::unique_ptr<juce::AlertWindow> createAboutBox(juce::LookAndFeel& look);

// The page a button opens; none for "OK" (and Escape, or anything else).
std::optional<juce::URL> pageForResult(int result);

} // namespace zundrel::about
