/*
 * Implements keyboard stepping and change tracking for the knob. focusGained records whether the
 * focus came other than by a mouse click, and keyPressed acts only then. startedDragging and
 * stoppedDragging bracket a gesture in inGesture. valueChanged shifts latestValue into
 * previousValue on every notified change, and rememberValue seeds both beforehand.
 */
#include "editor/KnobSlider.h"

#include <cmath>

namespace zundrel
{

KnobSlider::KnobSlider()
{
    setWantsKeyboardFocus(true);
}

bool KnobSlider::keyPressed(const juce::KeyPress& key)
{
    if (!focusedFromKeyboard || key.getModifiers().isAnyModifierKeyDown())
        return false;

    int direction = 0;
    if (key == juce::KeyPress::rightKey || key == juce::KeyPress::upKey)
        direction = 1;
    else if (key == juce::KeyPress::leftKey || key == juce::KeyPress::downKey)
        direction = -1;
    if (direction == 0)
        return false;

    // With 128 frames the step is 1/127 of the travel, measured in proportion so that a
    // logarithmic range moves evenly. From 0.5 a right arrow gives about 0.5079, and at either end
    // the clamp holds the value.
    const double step = 1.0 / static_cast<double>(frames - 1);
    const double position = juce::jlimit(0.0, 1.0, valueToProportionOfLength(getValue()) + direction * step);

    // One complete change gesture per key, so that a host records it like a short drag.
    const ScopedDragNotification gesture(*this);
    // Synchronous, so valueChanged and the listeners run while inGesture is still true.
    setValue(proportionOfLengthToValue(position), juce::sendNotificationSync);
    return true;
}

void KnobSlider::rememberValue(double value) noexcept
{
    const auto range = getRange();
    // Snapped like the slider's own values: with range 0 to 1 and interval 0.01, 0.2904 becomes
    // 0.29.
    double fitted = range.clipValue(value);
    if (const double interval = getInterval(); interval > 0.0)
        fitted = range.getStart() + interval * std::round((fitted - range.getStart()) / interval);
    previousValue = latestValue = fitted;
}

void KnobSlider::focusGained(FocusChangeType cause)
{
    // Any cause but a click counts, including a direct grabKeyboardFocus.
    focusedFromKeyboard = cause != focusChangedByMouseClick;
    Slider::focusGained(cause);
}

void KnobSlider::focusLost(FocusChangeType cause)
{
    focusedFromKeyboard = false;
    Slider::focusLost(cause);
}

void KnobSlider::startedDragging()
{
    inGesture = true;
}

void KnobSlider::stoppedDragging()
{
    inGesture = false;
}

void KnobSlider::valueChanged()
{
    // Shifted before reading, so previousValue is the value before this change.
    previousValue = latestValue;
    latestValue = getValue();
}

} // namespace zundrel
