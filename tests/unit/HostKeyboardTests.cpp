// The framework's X11 declarations, to build a host's window and read the X input focus on the framework's own
// connection. Their macros clash with the engine's headers, so this file includes no others of the project.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>

#include "editor/HostKeyboard.h"

// Who holds the X input focus when a component lives in a foreign window, as a plug-in's editor lives in a host's: the
// framework's own focus requests (which it makes on every mouse press) leave the host's focus alone, take() moves it
// to the component's window and giveBack() returns it to the host, unless the user went elsewhere meanwhile or the
// host's window is gone.

namespace
{
using Window = ::Window;

bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::X11Symbols& x11()
{
    return *juce::X11Symbols::getInstance();
}

::Display* display()
{
    return juce::XWindowSystem::getInstance()->getDisplay();
}

Window focusedWindow()
{
    Window focus = None;
    int revertTo = 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x11().xGetInputFocus(display(), &focus, &revertTo);
    return focus;
}

void focusOn(Window window)
{
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x11().xSetInputFocus(display(), window, RevertToParent, CurrentTime);
    x11().xSync(display(), False);
}

Window nativeWindowOf(juce::Component& component)
{
    return static_cast<Window>(reinterpret_cast<juce::pointer_sized_uint>(component.getPeer()->getNativeHandle()));
}

// A host's top-level window with a one-pixel child that holds its keyboard, as a GTK window holds it.
struct HostWindow
{
    Window top = None;
    Window keyboard = None;

    HostWindow()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto root = x11().xRootWindow(display(), x11().xDefaultScreen(display()));
        top =
            x11().xCreateWindow(display(), root, 40, 40, 400, 300, 0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
        keyboard =
            x11().xCreateWindow(display(), top, -1, -1, 1, 1, 0, CopyFromParent, InputOutput, nullptr, 0, nullptr);
        x11().xMapWindow(display(), keyboard);
        x11().xMapWindow(display(), top);
        x11().xSync(display(), False);
    }

    ~HostWindow()
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11().xDestroyWindow(display(), top);
        x11().xSync(display(), False);
    }

    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
};

// A component embedded in the host's window, as a format wrapper embeds the editor.
struct Embedded : juce::Component
{
    explicit Embedded(Window parent)
    {
        setBounds(0, 0, 200, 100);
        addToDesktop(0, reinterpret_cast<void*>(parent));
        setVisible(true);
        for (int i = 0; i < 50 && !isViewable(); ++i)
            pumpMessages(20);
    }

    bool isViewable()
    {
        XWindowAttributes attributes{};
        juce::XWindowSystemUtilities::ScopedXLock lock;
        return x11().xGetWindowAttributes(display(), nativeWindowOf(*this), &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }
};

class HostKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(haveDisplay()) << "needs a display: run under tests/with-xvfb.sh";
        // Connecting also binds the Xlib functions this file calls.
        ASSERT_NE(display(), nullptr);
    }
};
} // namespace

TEST_F(HostKeyboardTest, TheFrameworksOwnFocusRequestsLeaveTheHostItsKeyboard)
{
    HostWindow host;
    Embedded plain(host.top);
    Embedded attached(host.top);
    ASSERT_TRUE(plain.isViewable() && attached.isViewable());
    zundrel::HostKeyboard keyboard;
    keyboard.attach(attached.getPeer());

    // What the framework does on a mouse press takes the focus from the host for a window left as it is...
    focusOn(host.keyboard);
    plain.getPeer()->toFront(true);
    EXPECT_EQ(focusedWindow(), nativeWindowOf(plain)) << "the environment lets a window take the focus";

    // ...and not for the attached one.
    focusOn(host.keyboard);
    attached.getPeer()->toFront(true);
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x11().xSync(display(), False);
    }
    EXPECT_EQ(focusedWindow(), host.keyboard);
    EXPECT_FALSE(keyboard.isTaken());
}

TEST_F(HostKeyboardTest, TakenKeyboardGoesBackToTheHostUnlessTheUserWentElsewhere)
{
    HostWindow host;
    HostWindow otherApplication;
    Embedded editor(host.top);
    zundrel::HostKeyboard keyboard;
    keyboard.attach(editor.getPeer());

    focusOn(host.keyboard);
    ASSERT_TRUE(keyboard.take());
    EXPECT_TRUE(keyboard.isTaken());
    EXPECT_TRUE(keyboard.windowHasFocus());
    keyboard.take();
    keyboard.giveBack();
    EXPECT_EQ(focusedWindow(), host.keyboard) << "a second take() keeps the host's window";
    EXPECT_FALSE(keyboard.isTaken());

    keyboard.take();
    focusOn(otherApplication.keyboard);
    keyboard.giveBack();
    EXPECT_EQ(focusedWindow(), otherApplication.keyboard);
}

TEST_F(HostKeyboardTest, GivingBackToAHostWindowThatIsGoneRaisesNoXError)
{
    // Xlib's default error handler ends the process: a request about the vanished window that escaped the helper
    // would end the test run.
    const auto previous = x11().xSetErrorHandler(nullptr);
    {
        HostWindow outer;
        auto host = std::make_unique<HostWindow>();
        Embedded editor(outer.top);
        zundrel::HostKeyboard keyboard;
        keyboard.attach(editor.getPeer());

        focusOn(host->keyboard);
        ASSERT_TRUE(keyboard.take());
        host.reset();
        keyboard.giveBack();
        EXPECT_FALSE(keyboard.isTaken());
        EXPECT_EQ(focusedWindow(), nativeWindowOf(editor));
    }
    x11().xSetErrorHandler(previous);
}
