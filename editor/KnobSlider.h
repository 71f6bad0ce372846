#pragma once

// A rotary knob that moves one filmstrip frame per arrow key, whatever its range: a logarithmic frequency knob
// steps evenly along its travel instead of by a fixed number of hertz, and a fine-stepped gain knob does not need a
// thousand presses to cross its range.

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
};

} // namespace zundrel
