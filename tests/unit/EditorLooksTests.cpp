// The editor's looks drawn into images and compared pixel for pixel with the artwork they draw from: knobs from
// their filmstrips, image-pair buttons and switches, the popup menu and dialog skins, and the needle meter.

#include "editor/ButtonLookAndFeels.h"
#include "editor/KnobLookAndFeel.h"
#include "editor/MenuAndDialogLookAndFeels.h"
#include "editor/SkinGeometry.h"
#include "editor/VolumeMeter.h"
#include "resources/ResourceNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace
{

namespace skin = zundrel::skin;

// Turns an embedded resource into an image from its data pointer and size. The expected artwork
// and the images handed to the looks are made the same way.
juce::Image decode(const zundrel::EmbeddedResource& resource)
{
    return juce::ImageCache::getFromMemory(resource.data(), resource.size);
}

// Cleared to fully transparent, so any pixel with alpha above zero afterwards was drawn.
juce::Image transparentImage(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true);
}

// Pixels of `expected` that differ from `drawn` when expected is placed at (x, y) in drawn.
int differingPixels(const juce::Image& drawn, int x, int y, const juce::Image& expected)
{
    // Compares whole ARGB values, so any difference in colour or alpha counts. `expected` must lie
    // fully inside `drawn` when placed at (x, y).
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
    // Counts every pixel outside `area` whose alpha is not zero, whatever its colour.
    int drawnOutside = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
            if (!area.contains(x, y) && drawn.getPixelAt(x, y).getAlpha() != 0)
                ++drawnOutside;
    return drawnOutside;
}

// An empty rectangle contains no pixel, so every non-transparent pixel of the image is counted.
int opaquePixels(const juce::Image& image)
{
    return pixelsDrawnOutside(image, {});
}

// Cuts frame `frame` out of a vertical strip: the full frame width, starting at the layout's top
// for that frame, one frame high.
juce::Image frameOf(const juce::Image& strip, skin::Filmstrip layout, int frame)
{
    return strip.getClippedImage({0, layout.frameTop(frame), layout.frameWidth, layout.frameHeight});
}

// Builds one image entry per size, in the order of the layout array, each with that size's frame
// width and height. Both callers pass the 100, 75 and 50 % strips in that order.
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
    // The margin of 7 pixels left and right and 5 above and below lets pixelsDrawnOutside catch
    // any drawing beyond the knob's box.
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
    // Every strip here holds 128 frames (12160 / 95, 9216 / 72, 6144 / 48, 8320 / 65, 4096 / 32),
    // and the index is position × 127, truncated. So 0.5 gives 63.5 → 63, and 0.999 gives 126.87 →
    // 126. −0.004 gives −0.51, which truncates toward zero to 0. −0.01, 1.01 (128.27, past the
    // last frame) and a zero-height strip each give −1.
    for (const auto& c : cases)
        EXPECT_EQ(zundrel::knobFrameIndex(c.imageHeight, c.frameHeight, c.position), c.frame)
            << c.imageHeight << " / " << c.frameHeight << " at " << c.position;
}

TEST(KnobLooks, DrawTheFrameOfTheirPositionFromTheStripOfTheirSize)
{
    // For each size and position, checks three things: the drawn knob equals the chosen strip
    // frame exactly, it differs from a neighbouring frame, and it leaves the margin untouched.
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
        // Frame 0 has no lower neighbour, so it is compared with frame 1. This check fails if
        // neighbouring frames are identical, because then the exact match above could not tell
        // positions apart.
        const auto neighbour = c.frame == 0 ? 1 : c.frame - 1;
        EXPECT_GT(differingPixels(drawn, 7, 5, frameOf(strip, c.layout, neighbour)), 0) << "frames too alike";
        EXPECT_EQ(pixelsDrawnOutside(drawn, {7, 5, c.layout.frameWidth, c.layout.frameHeight}), 0);
    }
}

TEST(KnobLooks, DrawNothingAtASizeWithoutAStrip)
{
    auto large = largeKnobLook();
    auto small = smallKnobLook();
    // A look given no strips at all.
    myLookAndFeel empty(std::vector<myLookAndFeel::ImageData>{});

    struct Case
    {
        juce::LookAndFeel* look;
        int width;
        int height;
    };
    // A size must match a strip's frame width and height exactly; no strip is stretched to fit. 66
    // × 66 and 72 × 73 are one pixel off, and 95 × 95 and 66 × 65 belong to the other knob.
    const Case cases[] = {{&small, 66, 66}, {&small, 65, 65}, {&small, 95, 95}, {&large, 96, 95},
                          {&large, 72, 73}, {&large, 66, 65}, {&empty, 95, 95}};
    for (const auto& c : cases)
        EXPECT_EQ(opaquePixels(drawKnob(*c.look, c.width, c.height, 0.5f)), 0) << c.width << " x " << c.height;

    // The control case: the small knob's own full-size frame does draw, so the zeros above come
    // from the size check.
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
    // A skew with its mid-point at 1000 puts the value 1000 at proportion 0.5, which is frame 63.
    // The bounds equal the 75 % strip's frame, so that frame must fill the whole slider.
    slider.setBounds(0, 0, skin::largeKnobFilmstrip75.frameWidth, skin::largeKnobFilmstrip75.frameHeight);

    auto drawn = transparentImage(slider.getWidth(), slider.getHeight());
    {
        juce::Graphics g(drawn);
        slider.paintEntireComponent(g, true);
    }
    // Detached before the look goes out of scope, so the slider keeps no pointer to it.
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
    // The scale is the smaller of the two ratios, and the image is centred along the other axis.
    // For 39 × 57 into 29 × 42 the scale is 42/57 ≈ 0.737, leaving (29 − 28.74) / 2 ≈ 0.13 on each
    // side. 46 × 25 into 100 × 25 stays at 1 with 27 on each side. 46 × 25 into 92 × 100 doubles
    // and has 25 above. An empty image gives the identity.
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
    // The caption is set only to show that the looks draw none of it.
    juce::TextButton button("Caption that is never drawn");
    button.setLookAndFeel(&look);
    button.setBounds(0, 0, width, height);
    button.setToggleState(on, juce::dontSendNotification);
    // Puts the button in its pressed state, so the cases can show that pressing does not change
    // the image.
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

    // Each image-pair look draws the on image when the button is toggled on and the off image
    // otherwise. For the switch, on shows the knob on the left.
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
        // Painted at the image's own size, so there is no scaling and an exact match is possible.
        const auto drawn = paintButton(*c.look, c.shown->getWidth(), c.shown->getHeight(), c.on, c.mouseDown);
        EXPECT_EQ(differingPixels(drawn, 0, 0, *c.shown), 0);
        // It must also differ from the other state's image; otherwise the exact match could not
        // tell the states apart.
        EXPECT_GT(differingPixels(drawn, 0, 0, *c.other), 0);
    }
}

TEST(ButtonLooks, ImagePairsScaleTheirImageIntoSmallerButtons)
{
    const auto bypassOn = decode(BinaryData::bypassOnImage);
    // The off image is a null image; only the on state has artwork.
    vexoCustomBypassButton bypass(bypassOn, {});

    // At 75 % the rocker (29 x 42) is drawn at 42/57 of its size, centred across the button: the whole height is
    // covered, and the drawn area keeps the image's proportions.
    const auto drawn = paintButton(bypass, 29, 42, true);
    // The start values lie beyond any pixel, so the first covered pixel sets all four bounds of
    // the drawn area.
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
    // The image is drawn about 39 × 42/57 ≈ 28.7 pixels wide, starting about 0.13 in. One pixel is
    // allowed at each side edge.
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
        // Both text colours are made transparent, so only a background could leave pixels. The
        // stock V4 look paints one; the invisible look must paint none.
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

namespace
{

// A tile whose rows each have their own solid colour, so that the row drawn at any height can be read back.
juce::Image rowCodedTile(int width, int height)
{
    // Red is 10 × y + 5, which differs for each row and stays within a byte for rows 0 to 25. A
    // pixel's row in the tile can therefore be read back from its colour.
    auto tile = juce::Image(juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            tile.setPixelAt(x, y, juce::Colour(static_cast<juce::uint8>(10 * y + 5), 40, 60));
    return tile;
}

juce::Font displayFont(float height)
{
    // Builds a font at the given height from the embedded display typeface, the same typeface the
    // looks are built with.
    return juce::Font(juce::Typeface::createSystemTypefaceFor(BinaryData::displayTypeface.data(),
                                                              static_cast<size_t>(BinaryData::displayTypeface.size)))
        .withHeight(height);
}

// Alert windows size themselves to the screen they would open on, so they can only be built where there is one.
bool haveDisplay()
{
    // Returns false when there is no primary display; the dialog tests then fail with a hint
    // instead of building an alert window.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

bool isBorderPixel(const juce::Image& image, int x, int y)
{
    // The outermost two pixels on each side, where the skins draw their border colour.
    return x < 2 || y < 2 || x >= image.getWidth() - 2 || y >= image.getHeight() - 2;
}

// Bounds of the pixels of `image` with alpha above zero, and what colours they carry.
struct InkSummary
{
    // The smallest rectangle around all pixels with alpha above zero; it stays empty when there
    // are none.
    juce::Rectangle<int> bounds;
    int maxAlpha = 0;
    // Starts at 255 and drops only when a well-covered pixel has a darker channel. A result of 250
    // or more means near-white ink.
    int minChannel = 255;
};

InkSummary ink(const juce::Image& image)
{
    InkSummary summary;
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            if (pixel.getAlpha() == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            summary.maxAlpha = std::max(summary.maxAlpha, static_cast<int>(pixel.getAlpha()));
            // Only well-covered pixels: unpremultiplying faint edges loses precision.
            if (pixel.getAlpha() > 0x40)
                summary.minChannel = std::min({summary.minChannel, static_cast<int>(pixel.getRed()),
                                               static_cast<int>(pixel.getGreen()), static_cast<int>(pixel.getBlue())});
        }
    // right stays −1 only when no pixel had alpha, and bounds is then left empty.
    if (right >= 0)
        summary.bounds = {left, top, right - left + 1, bottom - top + 1};
    return summary;
}

} // namespace

TEST(MenuLooks, TilesGoDownInStepsUntilTheyReachBelowTheBottom)
{
    struct Case
    {
        int height;
        int step;
        std::vector<int> tops;
    };
    // Tops run from 0 in steps while they stay at or below the height. For 100 in steps of 21 the
    // next top, 105, is past the bottom, but for 42 the top 42 itself is kept, and a height of 10
    // gives one tile. The menu step for the 23-row tile is 21, two rows less. A step of 0 or below
    // gives no tiles, since such a step would never advance.
    const Case cases[] = {
        {100, zundrel::popupMenuTileStep(skin::popupTileImageSize.height), {0, 21, 42, 63, 84}},
        {150, skin::popupTileImageSize.height, {0, 23, 46, 69, 92, 115, 138}},
        {42, 21, {0, 21, 42}},
        {10, 21, {0}},
        {100, 0, {}},
        {100, -1, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zundrel::tileTops(c.height, c.step), c.tops) << c.height << " high in steps of " << c.step;
}

TEST(MenuLooks, BackgroundOverlapsItsTilesByTwoRowsInsideTheBorder)
{
    vexoCustomPopupMenu look(displayFont(23.0f));
    const auto tile = rowCodedTile(60, skin::popupTileImageSize.height);
    look.setBackgroundTile(tile);

    // Wider than the tile: the tile is not stretched.
    auto drawn = transparentImage(100, 100);
    {
        juce::Graphics g(drawn);
        look.drawPopupMenuBackground(g, drawn.getWidth(), drawn.getHeight());
    }

    // The image is 100 × 100. Its two-pixel border must be the skin border colour. Columns past
    // the tile's 60 must stay transparent, because the tile is not stretched. Row y must show tile
    // row y % 21, since each tile starts 21 rows below the last and covers the last two rows of
    // the one above.
    int wrong = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
        {
            // Each later tile lies over the last two rows of the one above it.
            const auto expected = isBorderPixel(drawn, x, y) ? juce::Colour(zundrel::skinBorderColour)
                                  : x < tile.getWidth()      ? tile.getPixelAt(x, y % 21)
                                                             : juce::Colour();
            wrong += drawn.getPixelAt(x, y).getARGB() != expected.getARGB() ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0);

    // With no tile set, only the border is drawn, and everything inside stays fully transparent.
    vexoCustomPopupMenu untiled(displayFont(23.0f));
    auto outlineOnly = transparentImage(50, 30);
    {
        juce::Graphics g(outlineOnly);
        untiled.drawPopupMenuBackground(g, outlineOnly.getWidth(), outlineOnly.getHeight());
    }
    for (int y = 0; y < outlineOnly.getHeight(); ++y)
        for (int x = 0; x < outlineOnly.getWidth(); ++x)
            wrong += outlineOnly.getPixelAt(x, y).getARGB() !=
                             (isBorderPixel(outlineOnly, x, y) ? zundrel::skinBorderColour : 0u)
                         ? 1
                         : 0;
    EXPECT_EQ(wrong, 0);
}

TEST(MenuLooks, ItemsAreLightWhateverColourTheCallerAsksFor)
{
    vexoCustomPopupMenu look(displayFont(23.0f));
    juce::LookAndFeel_V4 plain;
    const juce::Colour red(juce::Colours::red);

    const auto drawItem = [&](juce::LookAndFeel& lf)
    {
        auto drawn = transparentImage(200, 30);
        juce::Graphics g(drawn);
        // Draws an item that is not a separator, is active, not highlighted, not ticked and has no
        // submenu, with red passed as the text colour.
        lf.drawPopupMenuItem(g, {0, 0, 200, 30}, false, true, false, false, false, "Delete Preset", {}, nullptr, &red);
        return drawn;
    };

    const auto skinned = ink(drawItem(look));
    EXPECT_FALSE(skinned.bounds.isEmpty());
    // The skin ignores the red. Its ink peaks at alpha 0xB2, and every well-covered pixel has all
    // channels at 250 or more: near-white at partial opacity.
    EXPECT_EQ(skinned.maxAlpha, 0xB2);
    EXPECT_GE(skinned.minChannel, 250);

    const auto unskinned = ink(drawItem(plain));
    // The stock look draws in red, so some channel falls near 0. This shows the red argument
    // really reaches the drawing.
    EXPECT_LT(unskinned.minChannel, 10) << "the base draws in the caller's red";

    EXPECT_EQ(look.getPopupMenuFont().getHeight(), 23.0f);
    // setMenuFont replaces the height and keeps the display typeface, as the name check confirms.
    look.setMenuFont(displayFont(23.0f * 0.5f));
    EXPECT_EQ(look.getPopupMenuFont().getHeight(), 11.5f);
    EXPECT_EQ(look.getPopupMenuFont().getTypefaceName(), displayFont(10.0f).getTypefaceName());
}

TEST(MenuLooks, MenusOpenInsideThePluginEditorThatHoldsTheirTarget)
{
    struct Editor : juce::AudioProcessorEditor
    {
        // A minimal editor. The processor graph serves as a concrete AudioProcessor to construct
        // it with.
        explicit Editor(juce::AudioProcessor& p) : AudioProcessorEditor(p) {}
    };

    juce::AudioProcessorGraph processor;
    Editor editor(processor);
    // button sits in panel inside the editor; loose sits inside a component that belongs to no
    // editor.
    juce::Component panel, button, elsewhere, loose;
    editor.addAndMakeVisible(panel);
    panel.addAndMakeVisible(button);
    elsewhere.addAndMakeVisible(loose);
    auto parent = std::make_unique<juce::Component>();

    vexoCustomPopupMenu look(displayFont(23.0f));
    const juce::PopupMenu::Options none;

    // The look walks up from the target's parent to the enclosing plug-in editor. A target that is
    // itself the editor, a target outside any editor and no target at all each give nullptr.
    EXPECT_EQ(look.getParentComponentForMenuOptions(none.withTargetComponent(&button)), &editor);
    EXPECT_EQ(look.getParentComponentForMenuOptions(none.withTargetComponent(&panel)), &editor);
    EXPECT_EQ(look.getParentComponentForMenuOptions(none.withTargetComponent(&editor)), nullptr)
        << "the search starts at the target's parent";
    EXPECT_EQ(look.getParentComponentForMenuOptions(none.withTargetComponent(&loose)), nullptr);
    EXPECT_EQ(look.getParentComponentForMenuOptions(none), nullptr);

    const auto withParent = none.withTargetComponent(&button).withParentComponent(parent.get());
    // An explicit parent is used while it exists. Once it is deleted, the look falls back to the
    // editor search instead of returning the deleted component.
    EXPECT_EQ(look.getParentComponentForMenuOptions(withParent), parent.get());
    parent.reset();
    EXPECT_EQ(look.getParentComponentForMenuOptions(withParent), &editor) << "a deleted parent is not used";
}

TEST(DialogLooks, TitleAndButtonsFollowTheScale)
{
    if (!haveDisplay())
        GTEST_FAIL() << "alert windows need a display: run under tests/with-xvfb.sh";

    struct Case
    {
        float scale;
        float fontHeight;
        int titleHeight;
        int buttonHeight;
        float buttonTextHeight;
    };
    // Each case gives a scale, the dialog font height the title band is derived from, and the
    // expected button height and text size. At full scale the text is 0.6 × 28 = 16.8. At 50 % the
    // button (14) is lower than the title band (19).
    const Case cases[] = {{1.0f, 19.0f, 28, 28, 16.8f}, {0.75f, 14.25f, 21, 21, 12.6f}, {0.5f, 13.3f, 19, 14, 11.2f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(zundrel::dialogTitleHeight(c.fontHeight), c.titleHeight);
        EXPECT_EQ(zundrel::dialogButtonHeight(c.scale), c.buttonHeight);
        EXPECT_FLOAT_EQ(zundrel::dialogButtonTextHeight(c.scale, c.buttonHeight), c.buttonTextHeight);

        vexoCustomDialogBox look(displayFont(19.0f));
        look.setScale(c.scale);
        look.setDialogFont(displayFont(c.fontHeight));

        // The window lays its buttons out at the look's height and labels them in the dialog font.
        juce::AlertWindow alert({}, "Overwrite the preset?", juce::MessageBoxIconType::NoIcon);
        alert.setLookAndFeel(&look);
        alert.addButton("Yes", 1);
        alert.addButton("No", 0);
        ASSERT_EQ(alert.getNumButtons(), 2);
        int buttons = 0;
        // Only the window's TextButton children are checked: both must exist, and each must take
        // the look's height and text font.
        for (auto* child : alert.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child))
            {
                ++buttons;
                EXPECT_EQ(button->getHeight(), c.buttonHeight);
                EXPECT_FLOAT_EQ(look.getTextButtonFont(*button, button->getHeight()).getHeight(), c.buttonTextHeight);
            }
        EXPECT_EQ(buttons, 2);
        EXPECT_EQ(look.getAlertWindowMessageFont().getHeight(), c.fontHeight);
        EXPECT_EQ(look.getAlertWindowTitleFont().getHeight(), c.fontHeight);
        EXPECT_EQ(look.getAlertWindowFont().getHeight(), c.fontHeight);
        // Detached before the look goes out of scope at the end of the iteration.
        alert.setLookAndFeel(nullptr);
    }
}

TEST(DialogLooks, MessageSitsBelowTheTitleRaisedByAFifthOfItsHeight)
{
    struct Case
    {
        juce::Rectangle<int> textArea;
        int titleHeight;
        float layoutWidth;
        juce::Rectangle<float> area;
    };
    // The message is centred across the text area by its layout width and placed below the title
    // band, raised by a fifth of its own height. In the first case that gives 10 + (300 − 200) / 2
    // = 60 across and 40 + 28 − 0.2 × 44 = 59.2 down. A text area too short for the message gives
    // height 0, with the top exactly at the band's bottom (40 + 28 = 68).
    const Case cases[] = {
        {{10, 40, 300, 100}, 28, 200.0f, {60.0f, 40.0f + 28.0f - 0.2f * 44.0f, 200.0f, 44.0f}},
        {{10, 40, 300, 50}, 28, 300.0f, {10.0f, 68.0f, 300.0f, 0.0f}},
        {{0, 0, -20, 30}, 19, 40.0f, {-20.0f, 19.0f, 40.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        const auto area = zundrel::dialogMessageArea(c.textArea, c.titleHeight, c.layoutWidth);
        EXPECT_FLOAT_EQ(area.getX(), c.area.getX());
        EXPECT_FLOAT_EQ(area.getY(), c.area.getY());
        EXPECT_FLOAT_EQ(area.getWidth(), c.area.getWidth());
        EXPECT_FLOAT_EQ(area.getHeight(), c.area.getHeight());
    }
}

namespace
{

juce::Image drawDialog(vexoCustomDialogBox& look, juce::MessageBoxIconType icon, const juce::String& message,
                       juce::Rectangle<int> textArea)
{
    // An alert window sized 300 × 150 serves as the box to draw. It needs no buttons or text of
    // its own, because drawAlertBox is called directly.
    juce::AlertWindow alert({}, {}, icon);
    alert.setSize(300, 150);
    juce::AttributedString text(message);
    text.setFont(look.getAlertWindowMessageFont());
    text.setColour(juce::Colour(zundrel::skinTextColour));
    juce::TextLayout layout;
    // The layout is made at the text area's width, as a caller would make it, so the message can
    // be centred by its actual width.
    layout.createLayout(text, static_cast<float>(textArea.getWidth()));

    auto drawn = transparentImage(alert.getWidth(), alert.getHeight());
    juce::Graphics g(drawn);
    look.drawAlertBox(g, alert, textArea, layout);
    return drawn;
}

} // namespace

TEST(DialogLooks, BoxHasStretchedTilesBorderTitleAndMessageButNoIcon)
{
    if (!haveDisplay())
        GTEST_FAIL() << "alert windows need a display: run under tests/with-xvfb.sh";

    vexoCustomDialogBox look(displayFont(19.0f));
    const auto tile = rowCodedTile(20, skin::popupTileImageSize.height);
    look.setBackgroundTile(tile);
    look.setTitle({});
    const juce::Rectangle<int> textArea{20, 30, 260, 100};

    // Without title and message: tiles without overlap, stretched across the whole width, inside the border.
    const auto background = drawDialog(look, juce::MessageBoxIconType::NoIcon, {}, textArea);
    // The tile is 20 wide, but each of its rows is a single colour. So at columns 5, 150 and 290,
    // the inside must show tile row y % tile height. That means the tiles are stretched across the
    // whole width and stacked without the menu's two-row overlap.
    int wrong = 0;
    for (int y = 0; y < background.getHeight(); ++y)
        for (const int x : {5, 150, 290})
            wrong += background.getPixelAt(x, y).getARGB() != (isBorderPixel(background, x, y)
                                                                   ? zundrel::skinBorderColour
                                                                   : tile.getPixelAt(0, y % tile.getHeight()).getARGB())
                         ? 1
                         : 0;
    EXPECT_EQ(wrong, 0);

    // A warning dialog looks the same: no icon.
    const auto warning = drawDialog(look, juce::MessageBoxIconType::WarningIcon, {}, textArea);
    // The warning icon changes nothing: the box is the same pixel for pixel.
    EXPECT_EQ(differingPixels(warning, 0, 0, background), 0);

    // What the title and the message add, as the difference from the bare background.
    const auto added = [&](const juce::Image& drawn)
    {
        // Pixels that differ from the bare background are marked white, so ink() returns their
        // bounding box.
        auto difference = transparentImage(drawn.getWidth(), drawn.getHeight());
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                if (drawn.getPixelAt(x, y) != background.getPixelAt(x, y))
                    difference.setPixelAt(x, y, juce::Colours::white);
        return ink(difference).bounds;
    };

    look.setTitle("About");
    const auto title = added(drawDialog(look, juce::MessageBoxIconType::NoIcon, {}, textArea));
    // The title band height comes from the 19-point font the look was built with.
    const auto titleHeight = zundrel::dialogTitleHeight(19.0f);
    EXPECT_FALSE(title.isEmpty());
    EXPECT_GE(title.getY(), 0);
    EXPECT_LE(title.getBottom(), titleHeight);
    EXPECT_LE(std::abs(title.getX() - (background.getWidth() - title.getRight())), 2) << "centred across";
    // The title must be centred within 2 pixels across and 3 pixels within the title band.
    EXPECT_LE(std::abs(title.getY() - (titleHeight - title.getBottom())), 3) << "centred in the title band";

    look.setTitle({});
    const auto message = added(drawDialog(look, juce::MessageBoxIconType::NoIcon, "Preset saved", textArea));
    // The expected message area is rebuilt the way drawDialog builds its layout, then rounded
    // outward. One pixel of slack is allowed around it.
    juce::AttributedString text("Preset saved");
    text.setFont(look.getAlertWindowMessageFont());
    juce::TextLayout layout;
    layout.createLayout(text, static_cast<float>(textArea.getWidth()));
    const auto expected =
        zundrel::dialogMessageArea(textArea, titleHeight, layout.getWidth()).getSmallestIntegerContainer();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(expected.expanded(1).contains(message)) << message.toString() << " in " << expected.toString();
    EXPECT_LE(std::abs(message.getX() - (background.getWidth() - message.getRight())), 3) << "centred across";
}

TEST(DialogLooks, ButtonTextIsLightAndCentredInTheDialogFont)
{
    // Draws only the button text through the dialog look, without any button background.
    vexoCustomDialogBox look(displayFont(19.0f));
    juce::TextButton button("Cancel");
    // Tall enough for the dotted face to cover whole pixels, so that the text's own alpha shows.
    button.setBounds(0, 0, 240, 60);

    auto drawn = transparentImage(button.getWidth(), button.getHeight());
    {
        juce::Graphics g(drawn);
        look.drawButtonText(g, button, false, false);
    }
    const auto text = ink(drawn);
    EXPECT_FALSE(text.bounds.isEmpty());
    // The text is as light as the menu items: peak alpha 0xB2, every channel at 250 or more, and
    // centred across within 2 pixels.
    EXPECT_EQ(text.maxAlpha, 0xB2);
    EXPECT_GE(text.minChannel, 250);
    EXPECT_LE(std::abs(text.bounds.getX() - (button.getWidth() - text.bounds.getRight())), 2);
    EXPECT_LE(text.bounds.getHeight(), 36) << "drawn at 0.6 of the button's height";
    EXPECT_GE(text.bounds.getHeight(), 18);
}

TEST(NeedleMeter, NeedleFollowsTheLouderChannel)
{
    struct Case
    {
        float left;
        float right;
        int frame;
    };
    // The louder of the two levels picks the frame, so swapping the channels changes nothing. A
    // NaN channel does not hide the other channel's −9 dB. −24.01 and −24 share frame 20, and −100
    // on both leaves the needle at frame 0.
    const Case cases[] = {
        {-100.0f, -100.0f, 0}, {-6.0f, -12.0f, 41}, {-12.0f, -6.0f, 41}, {-24.0f, -30.0f, 20},
        {-24.01f, -90.0f, 20}, {7.0f, 0.0f, 52},    {-6.0f, -6.0f, 41},  {-9.0f, std::nanf(""), 38},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zundrel::needleFrameForLevels(c.left, c.right), c.frame) << c.left << " / " << c.right << " dB";
}

TEST(NeedleMeter, DrawsTheNeedleFrameOfThePublishedLevelAtEachScale)
{
    const auto strip = decode(BinaryData::meterNeedleStrip);
    const auto layout = skin::meterNeedleStrip;

    struct Case
    {
        float scale;
        float left;
        float right;
        int frame;
        int width;
        int height;
    };
    const Case cases[] = {
        {1.0f, -6.0f, -12.0f, 41, 191, 87},
        {1.0f, -100.0f, -100.0f, 0, 191, 87},
        {0.75f, -24.0f, -100.0f, 20, 143, 65},
        {0.5f, 5.0f, 3.0f, 52, 95, 43},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.scale) + " at frame " + std::to_string(c.frame));
        VolumeMeter meter(strip, 0, layout.frames, 1.0f);
        meter.setScale(c.scale);
        meter.setBounds(0, 0, c.width, c.height);
        meter.showLevels(c.left, c.right);
        // The frame follows the louder channel, as in the table above, at every scale.
        EXPECT_EQ(meter.getFrameIndex(), c.frame);

        auto drawn = transparentImage(c.width + 20, c.height + 20);
        {
            juce::Graphics g(drawn);
            meter.paint(g);
        }
        const auto expected =
            frameOf(strip, layout, c.frame).rescaled(c.width, c.height, juce::Graphics::highResamplingQuality);
        EXPECT_EQ(differingPixels(drawn, 0, 0, expected), 0);
        // A different frame (26, or 0 when the needle is elsewhere) must not match, so the needle
        // really shows a new position.
        EXPECT_GT(differingPixels(drawn, 0, 0,
                                  frameOf(strip, layout, c.frame == 0 ? 26 : 0)
                                      .rescaled(c.width, c.height, juce::Graphics::highResamplingQuality)),
                  0);
        // The image is 20 pixels larger each way, so any drawing beyond the meter's bounds would
        // show up here.
        EXPECT_EQ(pixelsDrawnOutside(drawn, {0, 0, c.width, c.height}), 0);
    }
}

TEST(NeedleMeter, DrawsNothingWithoutAStripOrBeyondItsFrames)
{
    const auto strip = decode(BinaryData::meterNeedleStrip);
    const juce::Image none;

    // The first meter has a null strip, and the second is given the frame count itself, one past
    // the last frame. Neither may draw anything.
    VolumeMeter missing(none, 10, skin::meterNeedleStrip.frames, 1.0f);
    VolumeMeter beyond(strip, skin::meterNeedleStrip.frames, skin::meterNeedleStrip.frames, 1.0f);
    VolumeMeter resting(strip, 0, skin::meterNeedleStrip.frames, 1.0f);

    for (auto* meter : {&missing, &beyond, &resting})
    {
        meter->setBounds(0, 0, skin::meterNeedleStrip.frameWidth, skin::meterNeedleStrip.frameHeight);
        auto drawn = transparentImage(meter->getWidth(), meter->getHeight());
        juce::Graphics g(drawn);
        meter->paint(g);
        // Only the resting meter draws, with exactly as many visible pixels as frame 0 of the
        // strip has.
        EXPECT_EQ(opaquePixels(drawn), meter == &resting ? opaquePixels(frameOf(strip, skin::meterNeedleStrip, 0)) : 0);
    }
    // The meter is not opaque, so the printed dial under it shows through.
    EXPECT_FALSE(resting.isOpaque()) << "the printed dial shows through";
}
