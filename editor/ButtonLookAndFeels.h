#pragma once

// Buttons drawn from artwork: the style buttons, the bypass rocker and the two slide switches show one of two images
// by their toggle state and never a caption; the preset-name button is an invisible click area.

#include <juce_gui_basics/juce_gui_basics.h>

namespace zundrel
{

// Fits an image of imageWidth × imageHeight into a box of boxWidth × boxHeight at (0, 0), keeping its proportions
// (enlarging or reducing) and centring it on both axes. An empty image is left untransformed.
juce::AffineTransform imageFitTransform(int imageWidth, int imageHeight, int boxWidth, int boxHeight) noexcept;

// Shows onImage while the button is toggled on and offImage while it is off, the same under the mouse and while
// pressed; a null image leaves the button undrawn in that state.
class ImagePairButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ImagePairButtonLookAndFeel(juce::Image onImageToUse, juce::Image offImageToUse);

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;

private:
    juce::Image onImage;
    juce::Image offImage;
};

} // namespace zundrel

// One saturation-style button: its lit image when selected, its unlit image otherwise.
class vexoCustomToggleButton : public zundrel::ImagePairButtonLookAndFeel
{
public:
    using ImagePairButtonLookAndFeel::ImagePairButtonLookAndFeel;
};

// The bypass rocker: lit when on.
class vexoCustomBypassButton : public zundrel::ImagePairButtonLookAndFeel
{
public:
    using ImagePairButtonLookAndFeel::ImagePairButtonLookAndFeel;
};

// The two slide switches, sharing one instance: the knob at the left end when on, at the right end when off.
class vexoCustomToggleSwitchLookAndFeel : public zundrel::ImagePairButtonLookAndFeel
{
public:
    using ImagePairButtonLookAndFeel::ImagePairButtonLookAndFeel;
};

// Draws no background, so that a text button with transparent text colours is an invisible click area.
class vexoCustomInvisibleTextButton : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
