#pragma once

// A rotary knob that moves one filmstrip frame per arrow key, whatever its range: a logarithmic frequency knob
// steps evenly along its travel instead of by a fixed number of hertz, and a fine-stepped gain knob does not need a
// thousand presses to cross its range. The keys act only while the knob has the focus from the keyboard (Tab), never
// after a click. It also tells a user's change from one that arrives from outside.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zundrel
{

class KnobSlider : public juce::Slider
{
public:
    // Frames of the knob's filmstrip: its travel is cut into this many steps less one.
    static constexpr int frames = 128;

    KnobSlider();

    bool keyPressed(const juce::KeyPress& key) override;

    // Whether the user is changing the knob: a drag, the wheel, a key, a double-click and a screen reader all change
    // it inside a gesture; a parameter attachment does not.
    bool isChangedByUser() const noexcept { return inGesture; }

    // The value before the latest notified change.
    double getPreviousValue() const noexcept { return previousValue; }

    // Takes value, fitted into the knob's range, as the one to compare the next change with. The editor gives it
    // the parameter's value when it opens: some plug-in formats pass that value to the knob only a moment later.
    void rememberValue(double value) noexcept;

protected:
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

private:
    bool focusedFromKeyboard = false;
    bool inGesture = false;
    double previousValue = 0.0;
    double latestValue = 0.0;
};

} // namespace zundrel
