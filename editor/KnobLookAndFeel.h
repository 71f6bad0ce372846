#pragma once

// The rotary knobs, drawn pixel for pixel from pre-rendered filmstrips: one strip per knob size, chosen by the knob's
// exact size on screen, and one of its frames chosen by the slider's position. Nothing is scaled or rotated.

#include "editor/SkinGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace zundrel
{

// The frame a knob at sliderPos (0 to 1) shows from a strip of imageHeight rows and frames frameHeight rows high:
// trunc(127 × sliderPos) for 128 frames, by truncation, in single precision in exactly this order. A position whose
// frame falls outside the strip gives -1 (nothing is drawn).
int knobFrameIndex(int imageHeight, int frameHeight, float sliderPos) noexcept;

// Draws the knob of a filmstrip look; the two look classes below differ only in their names and record types.
template <typename Owner>
class FilmstripKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // One filmstrip and the knob size (= frame size) it serves.
    struct ImageData
    {
        juce::Image image;
        int width;
        int height;
    };

    explicit FilmstripKnobLookAndFeel(std::vector<ImageData> imagesToUse) : images(std::move(imagesToUse)) {}

    // Copies the frame for sliderPos of the strip whose frame is exactly width × height to (x, y); draws nothing
    // when no strip has that size.
    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    std::vector<ImageData> images;
    int numFrames = skin::knobFrames;
};

} // namespace zundrel

// The four large knobs (Frequency, Bandwidth, Drive, Output Gain); the editor's own look, inherited by its children.
class myLookAndFeel : public zundrel::FilmstripKnobLookAndFeel<myLookAndFeel>
{
public:
    using FilmstripKnobLookAndFeel::FilmstripKnobLookAndFeel;
};

// The two small knobs (Resonance, Mix), whose frames are one pixel less high than wide.
class myLookAndFeel_SmallKnob : public zundrel::FilmstripKnobLookAndFeel<myLookAndFeel_SmallKnob>
{
public:
    using FilmstripKnobLookAndFeel::FilmstripKnobLookAndFeel;
};
