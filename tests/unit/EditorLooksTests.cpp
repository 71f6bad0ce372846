// The editor's looks drawn into images and compared pixel for pixel with the artwork they draw from: knobs from
// their filmstrips, image-pair buttons and switches, the popup menu and dialog skins, and the needle meter.

#include "editor/ButtonLookAndFeels.h"
#include "editor/KnobLookAndFeel.h"
#include "editor/SkinGeometry.h"
#include "resources/ResourceNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

namespace skin = zundrel::skin;

juce::Image decode(const zundrel::EmbeddedResource& resource)
{
    return juce::ImageCache::getFromMemory(resource.data(), resource.size);
}

juce::Image transparentImage(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true);
}

// Pixels of `expected` that differ from `drawn` when expected is placed at (x, y) in drawn.
int differingPixels(const juce::Image& drawn, int x, int y, const juce::Image& expected)
{
    int differing = 0;
    for (int row = 0; row < expected.getHeight(); ++row)
        for (int col = 0; col < expected.getWidth(); ++col)
            if (drawn.getPixelAt(x + col, y + row).getARGB() != expected.getPixelAt(col, row).getARGB())
                ++differing;
    return differing;
}

// Pixels of `drawn` outside the rectangle that are not fully transparent.
int pixelsDrawnOutside(const juce::Image& drawn, juce::Rectangle<int> area)
{
    int drawnOutside = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            if (!area.contains(x, y) && drawn.getPixelAt(x, y).getAlpha() != 0)
                ++drawnOutside;
    return drawnOutside;
}

int opaquePixels(const juce::Image& image)
{
    return pixelsDrawnOutside(image, {});
}

juce::Image frameOf(const juce::Image& strip, skin::Filmstrip layout, int frame)
{
    return strip.getClippedImage({0, layout.frameTop(frame), layout.frameWidth, layout.frameHeight});
}

template <typename Look>
std::vector<typename Look::ImageData> knobStrips(const std::array<skin::Filmstrip, 3>& layouts,
                                                 const std::array<zundrel::EmbeddedResource, 3>& resources)
{
    std::vector<typename Look::ImageData> strips;
    for (size_t i = 0; i < layouts.size(); ++i)
        strips.push_back({decode(resources[i]), layouts[i].frameWidth, layouts[i].frameHeight});
    return strips;
}

myLookAndFeel largeKnobLook()
{
    return myLookAndFeel(knobStrips<myLookAndFeel>(
        skin::largeKnobFilmstrips,
        {BinaryData::largeKnobFilmstrip100, BinaryData::largeKnobFilmstrip75, BinaryData::largeKnobFilmstrip50}));
}

myLookAndFeel_SmallKnob smallKnobLook()
{
    return myLookAndFeel_SmallKnob(knobStrips<myLookAndFeel_SmallKnob>(
        skin::smallKnobFilmstrips,
        {BinaryData::smallKnobFilmstrip100, BinaryData::smallKnobFilmstrip75, BinaryData::smallKnobFilmstrip50}));
}

// Draws a knob of the given size at (7, 5) in an image with a margin round it.
juce::Image drawKnob(juce::LookAndFeel& look, int width, int height, float position)
{
    auto image = transparentImage(width + 14, height + 10);
    juce::Graphics g(image);
    juce::Slider slider;
    look.drawRotarySlider(g, 7, 5, width, height, position, 0.0f, 1.0f, slider);
    return image;
}

} // namespace

TEST(KnobLooks, FrameIndexTruncatesTheSliderPosition)
{
    struct Case
    {
        int imageHeight;
        int frameHeight;
        float position;
        int frame;
    };
    const Case cases[] = {
        {12160, 95, 0.0f, 0},    {12160, 95, 0.5f, 63},   {12160, 95, 0.999f, 126}, {12160, 95, 1.0f, 127},
        {9216, 72, 0.5f, 63},    {6144, 48, 0.5f, 63},    {8320, 65, 0.5f, 63},     {4096, 32, 1.0f, 127},
        {12160, 95, -0.004f, 0}, {12160, 95, -0.01f, -1}, {12160, 95, 1.01f, -1},   {0, 0, 0.5f, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zundrel::knobFrameIndex(c.imageHeight, c.frameHeight, c.position), c.frame)
            << c.imageHeight << " / " << c.frameHeight << " at " << c.position;
}

TEST(KnobLooks, DrawTheFrameOfTheirPositionFromTheStripOfTheirSize)
{
    auto large = largeKnobLook();
    auto small = smallKnobLook();

    struct Case
    {
        juce::LookAndFeel* look;
        zundrel::EmbeddedResource strip;
        skin::Filmstrip layout;
        float position;
        int frame;
    };
    const Case cases[] = {
        {&large, BinaryData::largeKnobFilmstrip100, skin::largeKnobFilmstrip100, 0.5f, 63},
        {&large, BinaryData::largeKnobFilmstrip75, skin::largeKnobFilmstrip75, 0.5f, 63},
        {&large, BinaryData::largeKnobFilmstrip50, skin::largeKnobFilmstrip50, 0.5f, 63},
        {&large, BinaryData::largeKnobFilmstrip100, skin::largeKnobFilmstrip100, 1.0f, 127},
        {&large, BinaryData::largeKnobFilmstrip100, skin::largeKnobFilmstrip100, 0.999f, 126},
        {&large, BinaryData::largeKnobFilmstrip100, skin::largeKnobFilmstrip100, 0.0f, 0},
        {&small, BinaryData::smallKnobFilmstrip100, skin::smallKnobFilmstrip100, 0.5f, 63},
        {&small, BinaryData::smallKnobFilmstrip75, skin::smallKnobFilmstrip75, 0.25f, 31},
        {&small, BinaryData::smallKnobFilmstrip50, skin::smallKnobFilmstrip50, 1.0f, 127},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.layout.frameWidth) + " x " + std::to_string(c.layout.frameHeight) + " at " +
                     std::to_string(c.position));
        const auto strip = decode(c.strip);
        const auto drawn = drawKnob(*c.look, c.layout.frameWidth, c.layout.frameHeight, c.position);

        EXPECT_EQ(differingPixels(drawn, 7, 5, frameOf(strip, c.layout, c.frame)), 0);
        const auto neighbour = c.frame == 0 ? 1 : c.frame - 1;
        EXPECT_GT(differingPixels(drawn, 7, 5, frameOf(strip, c.layout, neighbour)), 0) << "frames too alike";
        EXPECT_EQ(pixelsDrawnOutside(drawn, {7, 5, c.layout.frameWidth, c.layout.frameHeight}), 0);
    }
}

TEST(KnobLooks, DrawNothingAtASizeWithoutAStrip)
{
    auto large = largeKnobLook();
    auto small = smallKnobLook();
    myLookAndFeel empty(std::vector<myLookAndFeel::ImageData>{});

    struct Case
    {
        juce::LookAndFeel* look;
        int width;
        int height;
    };
    const Case cases[] = {{&small, 66, 66}, {&small, 65, 65}, {&small, 95, 95}, {&large, 96, 95},
                          {&large, 72, 73}, {&large, 66, 65}, {&empty, 95, 95}};
    for (const auto& c : cases)
        EXPECT_EQ(opaquePixels(drawKnob(*c.look, c.width, c.height, 0.5f)), 0) << c.width << " x " << c.height;

    EXPECT_GT(opaquePixels(drawKnob(small, 66, 65, 0.5f)), 0);
}

TEST(KnobLooks, ARotarySliderPaintsItsFrameOverItsWholeBounds)
{
    auto look = largeKnobLook();
    juce::Slider slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&look);
    slider.setRange(20.0, 20000.0);
    slider.setSkewFactorFromMidPoint(1000.0);
    slider.setValue(1000.0, juce::dontSendNotification);
    slider.setBounds(0, 0, skin::largeKnobFilmstrip75.frameWidth, skin::largeKnobFilmstrip75.frameHeight);

    auto drawn = transparentImage(slider.getWidth(), slider.getHeight());
    {
        juce::Graphics g(drawn);
        slider.paintEntireComponent(g, true);
    }
    slider.setLookAndFeel(nullptr);

    EXPECT_EQ(
        differingPixels(drawn, 0, 0, frameOf(decode(BinaryData::largeKnobFilmstrip75), skin::largeKnobFilmstrip75, 63)),
        0);
}

TEST(ButtonLooks, ImageFitKeepsProportionsAndCentres)
{
    struct Case
    {
        int imageWidth, imageHeight, boxWidth, boxHeight;
        float scale, dx, dy;
    };
    const Case cases[] = {
        {39, 57, 39, 57, 1.0f, 0.0f, 0.0f},
        {39, 57, 29, 42, 42.0f / 57.0f, (29.0f - 39.0f * 42.0f / 57.0f) / 2.0f, 0.0f},
        {48, 48, 36, 36, 0.75f, 0.0f, 0.0f},
        {48, 48, 24, 24, 0.5f, 0.0f, 0.0f},
        {46, 25, 100, 25, 1.0f, 27.0f, 0.0f},
        {46, 25, 92, 100, 2.0f, 0.0f, 25.0f},
        {0, 0, 48, 48, 1.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        const auto t = zundrel::imageFitTransform(c.imageWidth, c.imageHeight, c.boxWidth, c.boxHeight);
        SCOPED_TRACE(std::to_string(c.imageWidth) + " x " + std::to_string(c.imageHeight) + " into " +
                     std::to_string(c.boxWidth) + " x " + std::to_string(c.boxHeight));
        EXPECT_FLOAT_EQ(t.mat00, c.scale);
        EXPECT_FLOAT_EQ(t.mat11, c.scale);
        EXPECT_FLOAT_EQ(t.mat01, 0.0f);
        EXPECT_FLOAT_EQ(t.mat10, 0.0f);
        EXPECT_NEAR(t.mat02, c.dx, 1.0e-5f);
        EXPECT_NEAR(t.mat12, c.dy, 1.0e-5f);
    }
}

namespace
{

// Paints a text button with a caption through the framework at the given size and toggle state.
juce::Image paintButton(juce::LookAndFeel& look, int width, int height, bool on, bool mouseDown = false)
{
    juce::TextButton button("Caption that is never drawn");
    button.setLookAndFeel(&look);
    button.setBounds(0, 0, width, height);
    button.setToggleState(on, juce::dontSendNotification);
    if (mouseDown)
        button.setState(juce::Button::buttonDown);

    auto drawn = transparentImage(width, height);
    {
        juce::Graphics g(drawn);
        button.paintEntireComponent(g, true);
    }
    button.setLookAndFeel(nullptr);
    return drawn;
}

} // namespace

TEST(ButtonLooks, ImagePairsShowTheImageOfTheToggleStateAndNoCaption)
{
    const auto switchLeft = decode(BinaryData::switchKnobLeftImage);
    const auto switchRight = decode(BinaryData::switchKnobRightImage);
    const auto bypassOn = decode(BinaryData::bypassOnImage);
    const auto bypassOff = decode(BinaryData::bypassOffImage);
    const auto redOn = decode(BinaryData::redButtonOnImage);
    const auto redOff = decode(BinaryData::redButtonOffImage);
    const auto whiteOn = decode(BinaryData::whiteButtonOnImage);
    const auto whiteOff = decode(BinaryData::whiteButtonOffImage);

    vexoCustomToggleButton red(redOn, redOff);
    vexoCustomToggleButton white(whiteOn, whiteOff);
    vexoCustomBypassButton bypass(bypassOn, bypassOff);
    vexoCustomToggleSwitchLookAndFeel toggleSwitch(switchLeft, switchRight);

    struct Case
    {
        const char* name;
        juce::LookAndFeel* look;
        bool on;
        bool mouseDown;
        const juce::Image* shown;
        const juce::Image* other;
    };
    const Case cases[] = {
        {"red on", &red, true, false, &redOn, &redOff},
        {"red off", &red, false, false, &redOff, &redOn},
        {"red off, pressed", &red, false, true, &redOff, &redOn},
        {"white on, pressed", &white, true, true, &whiteOn, &whiteOff},
        {"white off", &white, false, false, &whiteOff, &whiteOn},
        {"bypass on", &bypass, true, false, &bypassOn, &bypassOff},
        {"bypass off", &bypass, false, false, &bypassOff, &bypassOn},
        {"switch on: knob left", &toggleSwitch, true, false, &switchLeft, &switchRight},
        {"switch off: knob right", &toggleSwitch, false, false, &switchRight, &switchLeft},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto drawn = paintButton(*c.look, c.shown->getWidth(), c.shown->getHeight(), c.on, c.mouseDown);
        EXPECT_EQ(differingPixels(drawn, 0, 0, *c.shown), 0);
        EXPECT_GT(differingPixels(drawn, 0, 0, *c.other), 0);
    }
}

TEST(ButtonLooks, ImagePairsScaleTheirImageIntoSmallerButtons)
{
    const auto bypassOn = decode(BinaryData::bypassOnImage);
    vexoCustomBypassButton bypass(bypassOn, {});

    // At 75 % the rocker (29 x 42) is drawn at 42/57 of its size, centred across the button: the whole height is
    // covered, and the drawn area keeps the image's proportions.
    const auto drawn = paintButton(bypass, 29, 42, true);
    int top = drawn.getHeight(), bottom = -1, left = drawn.getWidth(), right = -1;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            if (drawn.getPixelAt(x, y).getAlpha() > 0)
            {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 41);
    EXPECT_LE(left, 1);
    EXPECT_GE(right, 27);

    // A null image leaves the button undrawn in that state.
    EXPECT_EQ(opaquePixels(paintButton(bypass, 29, 42, false)), 0);
}

TEST(ButtonLooks, InvisibleButtonDrawsNoBackground)
{
    vexoCustomInvisibleTextButton invisible;
    juce::LookAndFeel_V4 plain;

    const auto paint = [](juce::LookAndFeel& look)
    {
        juce::TextButton button;
        button.setLookAndFeel(&look);
        button.setBounds(skin::presetsMenuButtonBounds.x, skin::presetsMenuButtonBounds.y,
                         skin::presetsMenuButtonBounds.width, skin::presetsMenuButtonBounds.height);
        button.setColour(juce::TextButton::textColourOffId, juce::Colours::transparentBlack);
        button.setColour(juce::TextButton::textColourOnId, juce::Colours::transparentBlack);
        auto drawn = transparentImage(button.getWidth(), button.getHeight());
        {
            juce::Graphics g(drawn);
            button.paintEntireComponent(g, true);
        }
        button.setLookAndFeel(nullptr);
        return drawn;
    };

    EXPECT_EQ(opaquePixels(paint(invisible)), 0);
    EXPECT_GT(opaquePixels(paint(plain)), 0);
}
