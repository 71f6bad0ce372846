#pragma once

#include "standalone/PlayerSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zundrel::standalone
{
// Time as the strip shows it: m:ss.t (tenths truncated).
juce::String formatPlayerTime(double seconds);

// The slim player strip above the editor: the source (file or live input), open, play/pause, stop, loop, and a
// position bar that shows the file's name, position and length, seeks when clicked or dragged, and shows messages
// such as why a file was refused.
class PlayerStrip : public juce::Component, private juce::Timer
{
public:
    static constexpr int height = 34;

    explicit PlayerStrip(PlayerSession& session);
    ~PlayerStrip() override;

    // Opens a file as the Open button, a drop or the command line does; a refused file leaves a message.
    bool openFile(const juce::File& file);
    void showMessage(const juce::String& text);
    juce::String getMessage() const { return message; }

    // Called with every message the strip shows.
    std::function<void(const juce::String&)> onMessage;
    // Called when the source changes, so that the window can show or hide the feedback warning.
    std::function<void()> onSourceChanged;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    class StripLookAndFeel;
    class TransportButton;
    class PositionBar;

    void timerCallback() override;
    void chooseFile();
    void setSource(Source source);
    void refresh();

    PlayerSession& session;
    std::unique_ptr<StripLookAndFeel> lookAndFeel;
    juce::TextButton fileSource{"File"}, inputSource{"Input"}, openButton{"Open"}, loopButton{"Loop"};
    std::unique_ptr<TransportButton> playButton, stopButton;
    std::unique_ptr<PositionBar> positionBar;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::String message;
    juce::uint32 messageShownAt = 0;
    juce::int64 unreportedMissedFrames = 0;
    juce::uint32 dropoutReportedAt = 0;
};
} // namespace zundrel::standalone
