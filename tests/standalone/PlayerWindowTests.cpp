// The Standalone app's window on a display: the strip above the editor at each of the editor's sizes, JUCE's feedback
// warning only while muted live input is the source, and a dropped file that is not audio.

#include "tests/standalone/PlayerTestSupport.h"

#include "editor/PluginEditor.h"
#include "standalone/PlayerSession.h"
#include "standalone/PlayerStrip.h"
#include "standalone/PlayerWindow.h"

namespace
{
namespace standalone = zundrel::standalone;

// Searches the whole tree depth first, each child before its own children, and returns the first
// ComponentType whose text matches: button text for buttons, getText for anything else, so other
// types need a getText. Returns nullptr when nothing matches.
template <typename ComponentType>
ComponentType* findChild(juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*>(child))
        {
            if constexpr (std::is_base_of_v<juce::Button, ComponentType>)
            {
                if (found->getButtonText() == text)
                    return found;
            }
            else if (found->getText() == text)
            {
                return found;
            }
        }
        if (auto* deeper = findChild<ComponentType>(*child, text))
            return deeper;
    }
    return nullptr;
}

// Runs the message loop for 100 ms so that work posted by clicks and resizes is done before the
// checks.
void dispatchMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
}

// Members are built in order: the session before the window that shows it. The content and editor
// references are taken only after the window exists.
struct WindowFixture
{
    WindowFixture() { session.getPlayback().prepare(44100.0); }

    juce::PropertySet settings;
    standalone::PlayerSession session{std::make_unique<QmSaturationPluginAudioProcessor>(), settings};
    standalone::PlayerWindow window{session, settings};
    juce::Component& content = *window.getContentComponent();
    juce::AudioProcessorEditor& editor = *session.getProcessor().getActiveEditor();
};

TEST(PlayerWindow, PutsTheStripAboveTheEditorAtEachSize)
{
    WindowFixture f;
    for (const float scale : {1.0f, 0.75f, 0.5f})
    {
        SCOPED_TRACE(scale);
        dynamic_cast<QmSaturationPluginAudioProcessorEditor&>(f.editor).resizeTheGUI(scale);
        // The editor is 1140 wide at full size, e.g. 855 at 0.75. The window's content follows it,
        // with the strip's 34 pixels above.
        EXPECT_EQ(f.editor.getWidth(), static_cast<int>(1140 * scale));
        EXPECT_EQ(f.content.getWidth(), f.editor.getWidth());
        EXPECT_EQ(f.content.getHeight(), standalone::PlayerStrip::height + f.editor.getHeight());
        EXPECT_EQ(f.editor.getPosition(), juce::Point<int>(0, standalone::PlayerStrip::height));
        EXPECT_EQ(f.window.getStrip().getBounds(), juce::Rectangle<int>(0, 0, f.editor.getWidth(), 34));
    }
}

TEST(PlayerWindow, WarnsOfFeedbackOnlyWhileMutedInputIsTheSource)
{
    WindowFixture f;
    auto* input = findChild<juce::TextButton>(f.content, "Input");
    auto* file = findChild<juce::TextButton>(f.content, "File");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(file, nullptr);
    const auto warningShown = [&]
    {
        auto* label = findChild<juce::Label>(f.content, "Audio input is muted to avoid feedback loop");
        return label != nullptr && label->isShowing();
    };

    EXPECT_FALSE(warningShown());
    input->triggerClick();
    dispatchMessages();
    EXPECT_EQ(f.session.getSource(), standalone::Source::input);
    EXPECT_EQ(f.settings.getValue("playerSource"), "input");
    // The label counts as shown only while the window is visible, since isShowing requires that.
    f.window.setVisible(true);
    dispatchMessages();
    EXPECT_TRUE(warningShown());
    // The warning takes 30 pixels between the strip and the editor.
    EXPECT_EQ(f.content.getHeight(), standalone::PlayerStrip::height + 30 + f.editor.getHeight());
    EXPECT_EQ(f.editor.getY(), standalone::PlayerStrip::height + 30);

    file->triggerClick();
    dispatchMessages();
    // With the file as the source, the warning is gone and the content shrinks back.
    EXPECT_FALSE(warningShown());
    EXPECT_EQ(f.content.getHeight(), standalone::PlayerStrip::height + f.editor.getHeight());
    f.window.setVisible(false);
}

// A file dropped onto the window that is not audio: its reason in the strip, the clip goes on playing.
TEST(PlayerWindow, DroppedFileThatIsNotAudioLeavesTheClipPlaying)
{
    WindowFixture f;
    // The window's content is the drop target.
    auto* target = dynamic_cast<juce::FileDragAndDropTarget*>(&f.content);
    ASSERT_NE(target, nullptr);

    // Dropping the demo clip opens it; the drop point lies inside the window.
    target->filesDropped({zundrel::test::demoClip().getFullPathName()}, 10, 10);
    f.session.getPlayback().play();
    EXPECT_EQ(f.session.getFile(), zundrel::test::demoClip());

    const juce::TemporaryFile notAudio(".aiff");
    notAudio.getFile().replaceWithText("not audio either");
    // A file with an .aiff name that holds text is refused just as a .wav one is in PlayerTests.
    target->filesDropped({notAudio.getFile().getFullPathName()}, 10, 10);
    EXPECT_TRUE(f.window.getStrip().getMessage().contains("is not a WAV, AIFF or FLAC file"));
    EXPECT_EQ(f.session.getFile(), zundrel::test::demoClip());
    EXPECT_TRUE(f.session.getPlayback().isPlaying());
}
} // namespace
