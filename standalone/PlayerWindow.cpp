/*
 * Builds the app window. Content stacks the player strip, the feedback warning and the processor's
 * editor, and it resizes itself when the editor resizes or the source changes; the window then
 * resizes to fit its content. The window restores and saves its position in the settings. The
 * title bar's Options button and the warning's button both open a dialog with the device selector
 * and the input mute, and a change to the mute calls back into Content so the warning shows or
 * hides.
 */
#include "standalone/PlayerWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace zundrel::standalone
{
namespace
{
constexpr const char* windowXKey = "windowX";
constexpr const char* windowYKey = "windowY";
// Default read when no position was saved; the saved place is used only if both coordinates differ
// from it.
constexpr int noPosition = -100;

// JUCE's own notice and its colours, shown only while live input is the source and it is muted.
class FeedbackWarning : public juce::Component
{
public:
    static constexpr int height = 30;

    explicit FeedbackWarning(std::function<void()> openSettings)
    {
        setOpaque(true);
        label.setColour(juce::Label::textColourId, juce::Colours::black);
        // The Settings... button runs the callback it is given, which opens the audio settings.
        settingsButton.onClick = std::move(openSettings);
        addAndMakeVisible(label);
        addAndMakeVisible(settingsButton);
    }

    void paint(juce::Graphics& g) override
    {
        // A dark 1-pixel line at the bottom and a light fill above it.
        auto area = getLocalBounds();
        g.setColour(juce::Colours::darkgoldenrod);
        g.fillRect(area.removeFromBottom(1));
        g.setColour(juce::Colours::lightgoldenrodyellow);
        g.fillRect(area);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced(5);
        settingsButton.setBounds(area.removeFromRight(70));
        label.setBounds(area);
    }

private:
    juce::Label label{"notification", "Audio input is muted to avoid feedback loop"};
    juce::TextButton settingsButton{"Settings..."};
};
} // namespace

// Owns the editor created from the processor and listens for its size changes. It accepts a
// dropped file for the whole window.
class PlayerWindow::Content : public juce::Component,
                              public juce::FileDragAndDropTarget,
                              private juce::ComponentListener
{
public:
    Content(PlayerSession& sessionToShow, std::function<void()> openSettings)
        : session(sessionToShow), strip(session), warning(std::move(openSettings)),
          editor(session.getProcessor().createEditorIfNeeded())
    {
        addAndMakeVisible(strip);
        // Added hidden; fitToEditor() decides whether it shows.
        addChildComponent(warning);
        strip.onSourceChanged = [this] { fitToEditor(); };
        if (editor != nullptr)
        {
            addAndMakeVisible(editor.get());
            editor->addComponentListener(this);
        }
        fitToEditor();
    }

    // Stops listening, then tells the processor its editor is going, before the unique_ptr deletes
    // the editor after this body.
    ~Content() override
    {
        if (editor != nullptr)
        {
            editor->removeComponentListener(this);
            session.getProcessor().editorBeingDeleted(editor.get());
        }
    }

    PlayerStrip& getStrip() noexcept { return strip; }

    // Follows the editor's size (it offers three) and whether the warning shows.
    void fitToEditor()
    {
        // The warning shows only while live input is the source and the input is muted.
        const bool showWarning = session.getSource() == Source::input && session.getAudio().isInputMuted();
        warning.setVisible(showWarning);
        // Without an editor, a 570x200 area keeps the window a usable size.
        const auto editorSize = editor != nullptr ? editor->getBounds() : juce::Rectangle<int>(570, 200);
        // Height adds up the parts: with a 400-tall editor and the warning shown, it is 34 + 30 +
        // 400 = 464.
        setSize(editorSize.getWidth(),
                PlayerStrip::height + (showWarning ? FeedbackWarning::height : 0) + editorSize.getHeight());
        // resized() is called directly because setSize does nothing when the size is unchanged,
        // and showing or hiding the warning must still move the editor.
        resized();
    }

    void resized() override
    {
        auto area = getLocalBounds();
        // The editor is only moved, never sized; its own size drives this component's size.
        strip.setBounds(area.removeFromTop(PlayerStrip::height));
        if (warning.isVisible())
            warning.setBounds(area.removeFromTop(FeedbackWarning::height));
        if (editor != nullptr)
            editor->setTopLeftPosition(area.getTopLeft());
    }

    // Accepts only a drag of exactly one file.
    bool isInterestedInFileDrag(const juce::StringArray& files) override { return files.size() == 1; }
    void filesDropped(const juce::StringArray& files, int, int) override
    {
        // A file that opens switches the source to the file; a refused file leaves the source as
        // it was. The strip's buttons catch up on its next timer refresh.
        if (strip.openFile(juce::File(files[0])) && session.getSource() != Source::file)
            session.setSource(Source::file);
    }

private:
    // Only size changes matter. The moves made by resized() report wasResized as false, so they
    // cannot loop back into fitToEditor().
    void componentMovedOrResized(juce::Component&, bool, bool wasResized) override
    {
        if (wasResized)
            fitToEditor();
    }

    PlayerSession& session;
    PlayerStrip strip;
    FeedbackWarning warning;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

PlayerWindow::PlayerWindow(PlayerSession& sessionToShow, juce::PropertySet& settingsToUse)
    : juce::DocumentWindow("Zundrel", juce::Colours::black,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      session(sessionToShow), settings(settingsToUse)
{
    // Puts the title-bar buttons on the right, which leaves the left free for Options.
    setTitleBarButtonsRequired(juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    // The qualified call adds the button as a child of the window itself, so it sits over the
    // title bar and not inside the content.
    juce::Component::addAndMakeVisible(optionsButton);
    optionsButton.setTriggeredOnMouseDown(true);
    optionsButton.onClick = [this]
    {
        juce::PopupMenu menu;
        menu.addItem("Audio/MIDI Settings...", [this] { showAudioSettings(); });
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(optionsButton));
    };

    // A raw pointer is kept for fitToEditor() and getStrip(); setContentOwned gives ownership to
    // the window, which resizes to fit whenever the content changes size.
    content = new Content(session, [this] { showAudioSettings(); });
    setContentOwned(content, true);

    const int x = settings.getIntValue(windowXKey, noPosition), y = settings.getIntValue(windowYKey, noPosition);
    if (x != noPosition && y != noPosition)
        setTopLeftPosition(x, y);
    else
        centreWithSize(getWidth(), getHeight());
    // Not resizable by the user; the window's size follows its content.
    setResizable(false, false);
}

PlayerWindow::~PlayerWindow()
{
    // Saves the position before the content is cleared; clearContentComponent deletes Content
    // while the window's members still exist.
    settings.setValue(windowXKey, getX());
    settings.setValue(windowYKey, getY());
    clearContentComponent();
}

PlayerStrip& PlayerWindow::getStrip() noexcept
{
    return content->getStrip();
}

void PlayerWindow::closeButtonPressed()
{
    // Quitting leads to the application's shutdown, which saves the session's state.
    juce::JUCEApplicationBase::quit();
}

void PlayerWindow::resized()
{
    juce::DocumentWindow::resized();
    // Places Options at the left of the title bar, 8 pixels in and 6 down.
    optionsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
}

// Opens a dialog that does not block and that owns its Settings. A change to the mute calls
// content->fitToEditor() so the warning and the window size follow at once.
void PlayerWindow::showAudioSettings()
{
    // The device selector and the input mute that guards live input against feedback.
    class Settings : public juce::Component
    {
    public:
        Settings(PlayerSession& s, std::function<void()> muteChanged)
            : session(s), selector(s.getDeviceManager(), 0, 2, 0, 2, false, false, true, false)
        {
            // The mute starts from the current state without a notification, so opening the dialog
            // changes nothing.
            mute.setToggleState(session.getAudio().isInputMuted(), juce::dontSendNotification);
            mute.onClick = [this, muteChanged]
            {
                session.setInputMuted(mute.getToggleState());
                muteChanged();
            };
            addAndMakeVisible(mute);
            addAndMakeVisible(selector);
            setSize(500, 450);
        }

        void paint(juce::Graphics& g) override
        {
            g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
        }

        void resized() override
        {
            auto area = getLocalBounds().reduced(8);
            // The mute sits on a 28-pixel top row, starting 35% of the way across; the selector
            // gets the rest.
            mute.setBounds(area.removeFromTop(28).withTrimmedLeft(area.proportionOfWidth(0.35f)));
            selector.setBounds(area);
        }

    private:
        PlayerSession& session;
        juce::AudioDeviceSelectorComponent selector;
        juce::ToggleButton mute{"Mute audio input"};
    };

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned(new Settings(session, [this] { content->fitToEditor(); }));
    options.dialogTitle = "Audio/MIDI Settings";
    options.dialogBackgroundColour = getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}
} // namespace zundrel::standalone
