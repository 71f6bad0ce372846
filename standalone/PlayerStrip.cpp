/*
 * Builds the player strip's controls and drawing on top of PlayerSession: the two source buttons,
 * Open, play/pause, stop, loop and a position bar. Button clicks act on the session's playback and
 * then call refresh(), which reads playback and source state back into every control's enabled and
 * toggle state. A 30 Hz timer calls refresh() too, so changes made outside the strip show up. The
 * timer also stops playback once its end was reached, gathers missed frames into a throttled
 * message, and clears messages after six seconds. PositionBar reads the strip's session and
 * message directly to draw, and it seeks the playback.
 */
#include "standalone/PlayerStrip.h"

#include "audiofiles/AudioFileReading.h"

#include "resources/ResourceNames.h"

#include <cmath>

namespace zundrel::standalone
{
namespace
{
// The skin's display windows: black glass, pale yellow dotted text, the fixed border colour.
const juce::Colour panelColour{0xFF141414};
const juce::Colour borderColour{0xFF323232};
const juce::Colour buttonColour{0xFF262626};
const juce::Colour textColour = juce::Colours::lightgoldenrodyellow;
const juce::Colour dimTextColour = textColour.withAlpha(0.45f);
const juce::Colour buttonTextColour = textColour.withAlpha(0.8f);
const juce::Colour progressColour = textColour.withAlpha(0.12f);
constexpr float progressLineHeight = 2.0f;
const juce::Colour warningColour{0xFFFF6A4D};

// Rate of timerCallback, which polls the playback; the position bar's fill and times only move
// when it is refreshed.
constexpr int refreshHz = 30;
// The timer clears a message once more than this many milliseconds have passed since showMessage,
// so it lasts six seconds and at most one tick longer.
constexpr juce::uint32 messageMs = 6000;
// However long the reading thread stays behind, its silence is reported at most once a second.
constexpr juce::uint32 dropoutReportMs = 1000;
// Horizontal spacing in pixels between controls in resized().
constexpr int gap = 4;

// Each call builds a typeface from the embedded font data and returns it at the given height; the
// look-and-feel and each position bar call it once, when they are created.
juce::Font displayFont(float size)
{
    const auto& file = BinaryData::displayTypeface;
    return juce::Font(juce::Typeface::createSystemTypefaceFor(file.data(), static_cast<size_t>(file.size)))
        .withHeight(size);
}
} // namespace

// Negative input clamps to zero, and the value is floored to tenths before splitting: 75.99 gives
// 759 tenths and 75 whole seconds, which prints as 1:15.9. Minutes are not wrapped into hours, so
// 3725 s prints as 62:05.0.
juce::String formatPlayerTime(double seconds)
{
    const auto tenths = static_cast<long long>(std::floor(std::max(0.0, seconds) * 10.0));
    const auto wholeSeconds = tenths / 10;
    return juce::String(wholeSeconds / 60) + ":" + juce::String(wholeSeconds % 60).paddedLeft('0', 2) + "." +
           juce::String(tenths % 10);
}

// Set on the strip, it is inherited by every child, so the text buttons and the transport buttons'
// backgrounds share the dark rounded look and the display font.
class PlayerStrip::StripLookAndFeel : public juce::LookAndFeel_V4
{
public:
    StripLookAndFeel() : font(displayFont(15.0f))
    {
        setColour(juce::TextButton::textColourOffId, buttonTextColour);
        setColour(juce::TextButton::textColourOnId, textColour);
    }

    // The passed background colour is ignored. Toggled buttons start brighter, which marks the
    // chosen source and an active Loop. Pressing darkens the fill, and hovering lightens it only
    // when the button is enabled; pressing wins over hovering.
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                              bool down) override
    {
        // The half-pixel inset keeps the 1-pixel outline on pixel centres, so it is not clipped at
        // the edges.
        const auto area = button.getLocalBounds().toFloat().reduced(0.5f);
        auto fill = button.getToggleState() ? buttonColour.brighter(0.35f) : buttonColour;
        if (down)
            fill = fill.darker(0.3f);
        else if (highlighted && button.isEnabled())
            fill = fill.brighter(0.15f);
        g.setColour(fill);
        g.fillRoundedRectangle(area, 3.0f);
        g.setColour(borderColour.brighter(button.getToggleState() ? 0.6f : 0.0f));
        g.drawRoundedRectangle(area, 3.0f, 1.0f);
    }

    juce::Font getTextButtonFont(juce::TextButton&, int) override { return font; }

private:
    juce::Font font;
};

// Play/pause and stop, drawn as the usual symbols.
class PlayerStrip::TransportButton : public juce::Button
{
public:
    enum class Kind
    {
        playPause,
        stop
    };

    TransportButton(Kind buttonKind, const juce::String& name) : juce::Button(name), kind(buttonKind) {}

    // Reuses the look-and-feel background so these buttons match the text buttons, then draws a
    // 10x10 symbol centred on it, dimmed when the button is disabled.
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override
    {
        getLookAndFeel().drawButtonBackground(g, *this, {}, highlighted, down);
        const auto area = getLocalBounds().toFloat().withSizeKeepingCentre(10.0f, 10.0f);
        g.setColour(isEnabled() ? textColour : dimTextColour);
        if (kind == Kind::stop)
        {
            g.fillRect(area);
        }
        else if (getToggleState()) // playing: show pause
        {
            // Two bars, each 3.5 wide, at the left and right edges of the 10-pixel square, with 3
            // pixels between them.
            g.fillRect(area.withWidth(3.5f));
            g.fillRect(area.withTrimmedLeft(6.5f));
        }
        else
        {
            juce::Path triangle;
            // A triangle pointing right, from the square's left edge to the middle of its right
            // edge.
            triangle.addTriangle(area.getTopLeft(), area.getBottomLeft(), {area.getRight(), area.getCentreY()});
            g.fillPath(triangle);
        }
    }

private:
    Kind kind;
};

// The display of the file's name, position and length, filled up to the position; clicking or dragging seeks.
class PlayerStrip::PositionBar : public juce::Component
{
public:
    PositionBar(PlayerStrip& stripToShow) : strip(stripToShow), font(displayFont(16.0f)) {}

    // Draws in layers: black glass, the played fraction, then the border. After that it draws one
    // text by priority: a pending message, then "Live input" when the source is not the file, then
    // a prompt when there is no length, otherwise the times and the file name.
    void paint(juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat().reduced(0.5f);
        g.setColour(juce::Colours::black);
        g.fillRoundedRectangle(area, 3.0f);

        auto& playback = strip.session.getPlayback();
        const bool fileMode = strip.session.getSource() == Source::file;
        const auto length = playback.getLengthFrames();
        if (fileMode && length > 0)
        {
            // Fraction played: a 1,000,000-frame file at position 250,000 fills a quarter of the
            // width.
            const auto fraction = static_cast<float>(playback.getPosition()) / static_cast<float>(length);
            auto played = area.withWidth(area.getWidth() * fraction);
            g.setColour(progressColour);
            g.fillRoundedRectangle(played, 3.0f);
            g.setColour(dimTextColour);
            // A 2-pixel line along the bottom of the played part, inset 1 pixel at each side and
            // lifted 1 pixel off the border.
            g.fillRect(played.removeFromBottom(progressLineHeight).reduced(1.0f, 0.0f).translated(0.0f, -1.0f));
        }
        g.setColour(borderColour);
        g.drawRoundedRectangle(area, 3.0f, 1.0f);

        auto text = getLocalBounds().reduced(8, 0);
        g.setFont(font);
        if (strip.message.isNotEmpty())
        {
            g.setColour(warningColour);
            g.drawFittedText(strip.message, text, juce::Justification::centredLeft, 1, 0.8f);
            return;
        }
        if (!fileMode)
        {
            g.setColour(textColour);
            g.drawFittedText("Live input", text, juce::Justification::centredLeft, 1);
            return;
        }
        // A length of zero or less counts as no file loaded.
        if (length <= 0)
        {
            g.setColour(dimTextColour);
            g.drawFittedText("Open or drop a WAV, AIFF or FLAC file", text, juce::Justification::centredLeft, 1, 0.8f);
            return;
        }

        // Times use the file's own rate, not the device's: 441,000 frames at 44,100 Hz show as
        // 0:10.0.
        const auto rate = playback.getFileRate();
        const auto times = formatPlayerTime(static_cast<double>(playback.getPosition()) / rate) + " / " +
                           formatPlayerTime(static_cast<double>(length) / rate);
        // The times get their measured width plus 4 pixels at the right. The name fits in what
        // remains, squeezed to at most 70% width before it is cut short.
        const int timesWidth = font.getStringWidth(times) + 4;
        g.setColour(textColour);
        g.drawText(times, text.removeFromRight(timesWidth), juce::Justification::centredRight, false);
        g.drawFittedText(strip.session.getFile().getFileName(), text.withTrimmedRight(8),
                         juce::Justification::centredLeft, 1, 0.7f);
    }

    void mouseDown(const juce::MouseEvent& event) override { seekTo(event.x); }
    void mouseDrag(const juce::MouseEvent& event) override { seekTo(event.x); }

private:
    // Maps x across the bar's width to a frame. x is clamped, so dragging past either end seeks to
    // the start or to the length: x = 150 on a 300-wide bar of an 88,200-frame file seeks to
    // 44,100. It does nothing outside file mode, with no file, or while the bar has no width,
    // which would divide by zero.
    void seekTo(int x)
    {
        auto& playback = strip.session.getPlayback();
        if (strip.session.getSource() != Source::file || !playback.hasFile() || getWidth() <= 0)
            return;
        const double fraction = juce::jlimit(0.0, 1.0, static_cast<double>(x) / getWidth());
        playback.seek(static_cast<juce::int64>(fraction * static_cast<double>(playback.getLengthFrames())));
        // Repaints at once, so the bar follows the mouse without waiting for the next timer tick.
        repaint();
    }

    PlayerStrip& strip;
    juce::Font font;
};

PlayerStrip::PlayerStrip(PlayerSession& sessionToControl)
    : session(sessionToControl), lookAndFeel(std::make_unique<StripLookAndFeel>()),
      playButton(std::make_unique<TransportButton>(TransportButton::Kind::playPause, "Play")),
      stopButton(std::make_unique<TransportButton>(TransportButton::Kind::stop, "Stop")),
      positionBar(std::make_unique<PositionBar>(*this))
{
    // Every child inherits this look-and-feel; the destructor clears it so that no component still
    // refers to it when it is destroyed.
    setLookAndFeel(lookAndFeel.get());
    setOpaque(true);

    constexpr int sourceGroup = 1;
    // Sharing a radio group makes a click on one source button untoggle the other; refresh() still
    // sets both from the session.
    for (auto* button : {&fileSource, &inputSource})
    {
        button->setClickingTogglesState(true);
        button->setRadioGroupId(sourceGroup);
    }
    fileSource.setConnectedEdges(juce::Button::ConnectedOnRight);
    inputSource.setConnectedEdges(juce::Button::ConnectedOnLeft);
    fileSource.onClick = [this] { setSource(Source::file); };
    inputSource.onClick = [this] { setSource(Source::input); };

    openButton.onClick = [this] { chooseFile(); };
    // Decides from the playback, not from the button's toggle state; refresh() then sets the
    // button to match.
    playButton->onClick = [this]
    {
        auto& playback = session.getPlayback();
        if (playback.isPlaying())
            playback.pause();
        else
            playback.play();
        refresh();
    };
    stopButton->onClick = [this]
    {
        session.getPlayback().stop();
        refresh();
    };
    loopButton.setClickingTogglesState(true);
    // A click flips Loop's toggle state before onClick runs, so the new state is what reaches the
    // playback.
    loopButton.onClick = [this] { session.getPlayback().setLooping(loopButton.getToggleState()); };

    playButton->setTooltip("Play / pause");
    stopButton->setTooltip("Stop");
    for (juce::Component* child :
         std::initializer_list<juce::Component*>{&fileSource, &inputSource, &openButton, playButton.get(),
                                                 stopButton.get(), &loopButton, positionBar.get()})
        addAndMakeVisible(child);

    // Refreshes before the timer starts, so the controls are right from the first paint.
    refresh();
    startTimerHz(refreshHz);
}

PlayerStrip::~PlayerStrip()
{
    setLookAndFeel(nullptr);
}

// Clears an earlier message only on success. On failure the session keeps its previous file and
// the error stays on screen through showMessage.
bool PlayerStrip::openFile(const juce::File& file)
{
    juce::String error;
    if (!session.openFile(file, error))
    {
        showMessage(error);
        return false;
    }
    message.clear();
    refresh();
    return true;
}

// A new message replaces the old one and restarts the six-second expiry. onMessage receives every
// message, the dropout reports included.
void PlayerStrip::showMessage(const juce::String& text)
{
    message = text;
    messageShownAt = juce::Time::getMillisecondCounter();
    positionBar->repaint();
    if (onMessage)
        onMessage(text);
}

void PlayerStrip::chooseFile()
{
    // Starts where the current file is, or in the user's music folder when none is loaded.
    const auto start = session.getFile() != juce::File()
                           ? session.getFile()
                           : juce::File::getSpecialLocation(juce::File::userMusicDirectory);
    // The chooser is kept in a member because launchAsync returns at once. A cancelled dialog
    // gives an empty result, which is ignored.
    chooser = std::make_unique<juce::FileChooser>("Open an audio file", start, audiofiles::audioFilePatterns());
    chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                         [this](const juce::FileChooser& fc)
                         {
                             if (fc.getResult() != juce::File())
                                 openFile(fc.getResult());
                         });
}

// The window is told only after the session and the controls have changed, so it sees the new
// source when it recomputes the warning and its size.
void PlayerStrip::setSource(Source source)
{
    session.setSource(source);
    refresh();
    if (onSourceChanged)
        onSourceChanged();
}

// Copies all control state from the session without notifications, so setting toggle states here
// never triggers the onClick handlers. Play and Stop need file mode and a loaded file; Open and
// Loop need only file mode.
void PlayerStrip::refresh()
{
    auto& playback = session.getPlayback();
    const bool fileMode = session.getSource() == Source::file;
    fileSource.setToggleState(fileMode, juce::dontSendNotification);
    inputSource.setToggleState(!fileMode, juce::dontSendNotification);
    openButton.setEnabled(fileMode);
    playButton->setEnabled(fileMode && playback.hasFile());
    stopButton->setEnabled(fileMode && playback.hasFile());
    loopButton.setEnabled(fileMode);
    playButton->setToggleState(playback.isPlaying(), juce::dontSendNotification);
    playButton->setTooltip(playback.isPlaying() ? "Pause" : "Play");
    loopButton.setToggleState(playback.isLooping(), juce::dontSendNotification);
    positionBar->repaint();
}

void PlayerStrip::timerCallback()
{
    auto& playback = session.getPlayback();
    // When the playback reports that its end was reached, the strip stops it here, on the message
    // thread.
    if (playback.takeEndReached())
        playback.stop();
    // Missed frames add up between reports, and one report is shown at most once per
    // dropoutReportMs, after which the count resets. After a report at 5000 ms, misses at 5200 and
    // 5600 are reported together on the first tick at or after 6000. The unsigned subtraction
    // stays right when the counter wraps.
    unreportedMissedFrames += playback.takeFramesMissed();
    const auto now = juce::Time::getMillisecondCounter();
    if (unreportedMissedFrames > 0 && now - dropoutReportedAt >= dropoutReportMs)
    {
        showMessage("Playback fell behind: the file was not read in time, so a moment of silence was played");
        unreportedMissedFrames = 0;
        dropoutReportedAt = now;
    }
    if (message.isNotEmpty() && juce::Time::getMillisecondCounter() - messageShownAt > messageMs)
        message.clear();
    refresh();
}

void PlayerStrip::paint(juce::Graphics& g)
{
    // Fills the strip, then draws a 1-pixel border line along its bottom.
    g.fillAll(panelColour);
    g.setColour(borderColour);
    g.fillRect(getLocalBounds().removeFromBottom(1));
}

void PlayerStrip::resized()
{
    // Insets 6 pixels at the sides and 5 at the top and bottom, then grows the area 1 pixel
    // downwards. take() cuts a width and leaves a gap after it. fileSource is cut without a gap,
    // so it butts against inputSource. The extra gaps separate the source pair, the file controls
    // and the position bar, which gets whatever remains.
    auto area = getLocalBounds().reduced(6, 5).withTrimmedBottom(-1);
    const auto take = [&area](int width)
    {
        auto part = area.removeFromLeft(width);
        area.removeFromLeft(gap);
        return part;
    };
    fileSource.setBounds(area.removeFromLeft(42));
    inputSource.setBounds(take(48));
    area.removeFromLeft(gap);
    openButton.setBounds(take(48));
    playButton->setBounds(take(30));
    stopButton->setBounds(take(30));
    loopButton.setBounds(take(44));
    area.removeFromLeft(gap);
    positionBar->setBounds(area);
}
} // namespace zundrel::standalone
