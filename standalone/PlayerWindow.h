#pragma once

#include "standalone/PlayerSession.h"
#include "standalone/PlayerStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zundrel::standalone
{
// The Standalone app's window: the player strip above the plug-in's editor, JUCE's feedback warning between them
// while live input is the source and muted, and an Options button in the title bar for the audio settings. Files
// dropped anywhere on the window are opened by the player.
class PlayerWindow : public juce::DocumentWindow
{
public:
    PlayerWindow(PlayerSession& session, juce::PropertySet& settings);
    ~PlayerWindow() override;

    PlayerStrip& getStrip() noexcept;

    void closeButtonPressed() override;
    void resized() override;

private:
    class Content;
    void showAudioSettings();

    PlayerSession& session;
    juce::PropertySet& settings;
    juce::TextButton optionsButton{"Options"};
    Content* content = nullptr; // owned by the window
};
} // namespace zundrel::standalone
