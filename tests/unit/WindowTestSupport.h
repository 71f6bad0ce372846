#pragma once

// Driving the editor inside a real window on a (virtual) display: clicks and key presses delivered through the
// window system's peer, as a user's would be, and the open menus and dialogs found among the top-level windows.

#include "tests/unit/EditorTestAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

inline bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

inline void pumpMessages(int milliseconds = 50)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// An editor in a window of its own at the given size index, as a host shows it.
struct ShownEditor : OpenEditor
{
    explicit ShownEditor(int guiSize = 1) : OpenEditor(guiSize)
    {
        editor->setTopLeftPosition(20, 20);
        editor->addToDesktop(0);
        editor->setVisible(true);
        // The window has the keyboard, as a host's window has once the user works in it.
        editor->grabKeyboardFocus();
        for (int i = 0; i < 50 && !editor->getPeer()->isFocused(); ++i)
            pumpMessages(20);
        pumpMessages();
    }

    ~ShownEditor()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < 10; ++i)
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState(0);
        pumpMessages();
    }

    void close() { editor.reset(); }
};

// A left click in the middle of the component, through its window.
inline void clickOn(juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;
    const auto position =
        peer->getComponent().getLocalPoint(&component, component.getLocalBounds().getCentre()).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    const auto send = [&](juce::ModifierKeys modifiers, juce::int64 time)
    {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, modifiers,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
    };
    send(juce::ModifierKeys(), now);
    send(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), now + 1);
    send(juce::ModifierKeys(), now + 60);
    pumpMessages();
}

// A key pressed while a menu or dialog is open goes to it, as the window system delivers it.
inline bool pressKey(int keyCode, bool thenPump = true)
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    if (modal == nullptr || modal->getPeer() == nullptr)
        return false;
    const bool used = modal->getPeer()->handleKeyPress(juce::KeyPress(keyCode));
    if (thenPump)
        pumpMessages();
    return used;
}

inline juce::AlertWindow* openDialog()
{
    return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
}

// The open menu or sub-menu that has the keyboard (the innermost); null when no menu is open.
inline juce::Component* openMenu()
{
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && dynamic_cast<juce::AlertWindow*>(modal) == nullptr ? modal : nullptr;
}

// What a screen reader announces for the entries of a menu window, separators left out, joined by " | ".
inline juce::String accessibleItems(juce::Component& menuWindow)
{
    juce::StringArray items;
    for (auto* child : menuWindow.getChildren())
        if (auto* handler = child->getAccessibilityHandler())
            if (!handler->isIgnored())
                items.add(handler->getTitle());
    return items.joinIntoString(" | ");
}
