/*
 * Checks the editor's drawn pixels against its embedded artwork at each of the three GUI sizes.
 * Most checks hide one child and render what lies behind it, then paint the expected artwork over
 * the child's bounds and measure per-channel differences against a normal render within those
 * bounds. Knob frames, and the style buttons at full size, must match exactly. Resampled artwork
 * is judged instead by which candidate gives the smallest mean difference. Other tests compare two
 * whole renders, or find the bounding box of changed pixels to locate painted text; all share only
 * the sizes table and the helpers above them.
 */
#include <gtest/gtest.h>

#include "editor/EditorLayout.h"
#include "editor/SkinGeometry.h"
#include "processor/PresetLocations.h"
#include "resources/ResourceNames.h"
#include "tests/unit/EditorTestAccess.h"

#include <functional>

// The editor rendered to an image, at each size, compared pixel by pixel with its artwork: knobs with the frame of
// their position from the strip of their size, the lit style button, the needle at the level's frame. The three
// renders are written to the build folder (editor-screenshots/) for people to look at.

namespace
{
using Access = EditorTestAccess;
using Editor = QmSaturationPluginAudioProcessorEditor;
using zundrel::messages::Knob;
namespace skin = zundrel::skin;

// Decodes an embedded resource into an image through the cache, which keys on the data pointer, so
// repeated loads of the same strip across sizes reuse one decoded image.
juce::Image loadImage(const zundrel::EmbeddedResource& resource)
{
    return juce::ImageCache::getFromMemory(resource.data(), resource.size);
}

juce::Image render(Editor& e)
{
    // Snapshots at scale 1.0 so one image pixel is one editor pixel, and converts to ARGB so every
    // render and the background image are read through the same pixel format.
    return e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
}

// The editor rendered without one child, so that what lies behind it can be composed with what it should show.
juce::Image renderWithout(Editor& e, juce::Component& child)
{
    // The child must be shown again before returning, or every later render in the same test would
    // lack it.
    child.setVisible(false);
    auto image = render(e);
    child.setVisible(true);
    return image;
}

// What the render should hold: the editor without the child, with a picture drawn over the child's area.
juce::Image composed(const juce::Image& behind, juce::Rectangle<int> area,
                     const std::function<void(juce::Graphics&)>& draw)
{
    auto image = behind.createCopy();
    juce::Graphics g(image);
    // Clipping to the child's area keeps artwork that is drawn larger or offset from leaking onto
    // the surrounding pixels, which must stay those of the editor behind it.
    g.reduceClipRegion(area);
    draw(g);
    return image;
}

// largest is the biggest single-channel difference, from 0 to 255, and mean averages the
// differences over every channel of every pixel; alpha is ignored.
struct Difference
{
    int largest = 0;
    double mean = 0.0;
};

// Both images must cover the area, since the pixels are read without bounds checks.
Difference difference(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb(b, juce::Image::BitmapData::readOnly);
    Difference d;
    long total = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = pa.getPixelColour(x, y);
            const auto cb = pb.getPixelColour(x, y);
            for (const auto& [u, v] : {std::pair{ca.getRed(), cb.getRed()}, std::pair{ca.getGreen(), cb.getGreen()},
                                       std::pair{ca.getBlue(), cb.getBlue()}})
            {
                const int delta = std::abs(static_cast<int>(u) - static_cast<int>(v));
                d.largest = std::max(d.largest, delta);
                total += delta;
            }
        }
    // Divides by three channels per pixel; the max with 1 keeps an empty area from dividing by
    // zero, giving a mean of 0. For a 10 × 10 area with a total of 600, the mean is 600 / 300 = 2.
    d.mean = static_cast<double>(total) / std::max(1, 3 * area.getWidth() * area.getHeight());
    return d;
}

// One row per GUI size: the number passed to the editor, the label used in traces and file names,
// and the large and small knob strips with the geometry that slices them.
struct Size
{
    int guiSize;
    const char* name;
    zundrel::EmbeddedResource largeStrip;
    zundrel::EmbeddedResource smallStrip;
    skin::Filmstrip large;
    skin::Filmstrip small;
};

// guiSize 1, 2 and 3 are paired with the 100, 75 and 50 artwork, which the later tests rely on,
// for example only guiSize 1 being drawn unscaled.
const std::array<Size, 3> sizes{{
    {1, "100", BinaryData::largeKnobFilmstrip100, BinaryData::smallKnobFilmstrip100, skin::largeKnobFilmstrip100,
     skin::smallKnobFilmstrip100},
    {2, "75", BinaryData::largeKnobFilmstrip75, BinaryData::smallKnobFilmstrip75, skin::largeKnobFilmstrip75,
     skin::smallKnobFilmstrip75},
    {3, "50", BinaryData::largeKnobFilmstrip50, BinaryData::smallKnobFilmstrip50, skin::largeKnobFilmstrip50,
     skin::smallKnobFilmstrip50},
}};

juce::Image frameOf(const juce::Image& strip, const skin::Filmstrip& geometry, int frame)
{
    // Frames are stacked vertically in a strip one frame wide, so a frame is the rectangle
    // starting at x 0 and at the y that the geometry gives for its index.
    return strip.getClippedImage({0, geometry.frameTop(frame), geometry.frameWidth, geometry.frameHeight});
}

TEST(EditorPixels, KnobsShowTheFrameOfTheirPositionFromTheStripOfTheirSize)
{
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.name);
        OpenEditor e(size.guiSize);
        const auto largeStrip = loadImage(size.largeStrip);
        const auto smallStrip = loadImage(size.smallStrip);

        struct Case
        {
            Knob knob;
            double position;
            int frame;
        };
        // Each case pairs a normalised position with the frame it must show: 0 gives frame 0, 1
        // gives frame 127 and 0.5 gives frame 63.
        for (const auto& c : {Case{Knob::frequency, 0.5, 63}, Case{Knob::outputGain, 1.0, 127},
                              Case{Knob::drive, 0.0, 0}, Case{Knob::mix, 0.5, 63}})
        {
            auto& knob = Access::knob(*e, c.knob);
            SCOPED_TRACE(knob.getTitle());
            // Converting the proportion through the slider keeps any skew or range of the
            // parameter out of the test; the synchronous notification makes the knob take its new
            // position before the render.
            knob.setValue(knob.proportionOfLengthToValue(c.position), juce::sendNotificationSync);
            // Among these cases mix is the only small knob, so it alone is checked against the
            // small strip.
            const bool small = c.knob == Knob::mix;
            const auto& strip = small ? smallStrip : largeStrip;
            const auto& geometry = small ? size.small : size.large;
            // The frame is drawn at the knob's top-left without scaling, so the comparison only
            // means something when the knob is exactly one frame in size.
            ASSERT_EQ(knob.getWidth(), geometry.frameWidth);
            ASSERT_EQ(knob.getHeight(), geometry.frameHeight);

            const auto behind = renderWithout(*e, knob);
            const auto actual = render(*e);
            const auto withFrame = [&](int frame)
            {
                return composed(behind, knob.getBounds(),
                                [&](juce::Graphics& g)
                                { g.drawImageAt(frameOf(strip, geometry, frame), knob.getX(), knob.getY()); });
            };
            // Pixel for pixel, never resampled.
            EXPECT_EQ(difference(actual, withFrame(c.frame), knob.getBounds()).largest, 0);
            // The neighbouring frame must differ somewhere, or the exact match above could not
            // tell the two positions apart; 127 is taken as the last frame, so its neighbour is
            // 126.
            const int neighbour = c.frame == 127 ? 126 : c.frame + 1;
            EXPECT_GT(difference(actual, withFrame(neighbour), knob.getBounds()).largest, 0);
        }
    }
}

TEST(EditorPixels, SmallKnobLaidOutSquareDrawsNothing)
{
    OpenEditor e(1);
    auto& resonance = Access::knob(*e, Knob::resonance);
    // The area is the knob's bounds made 66 rows high, which the message below treats as square,
    // so the second render covers the same rows as the first.
    const auto area = resonance.getBounds().withHeight(66);
    const auto behind = renderWithout(*e, resonance);
    // Before resizing the knob paints something over its background, which proves the later
    // equality comes from the square shape and not from an empty knob.
    EXPECT_GT(difference(render(*e), behind, area).largest, 0) << "at 66 x 65 it draws";
    resonance.setBounds(area);
    EXPECT_EQ(difference(render(*e), behind, area).largest, 0);
}

TEST(EditorPixels, TheLitStyleButtonIsTheSelectedOne)
{
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.name);
        OpenEditor e(size.guiSize);
        // triggerClick delivers the click through the message queue, so the dispatch loop has to
        // run briefly before the button's state and image are updated.
        Access::styleButton(*e, 4).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);

        for (int index = 0; index < 7; ++index)
        {
            SCOPED_TRACE(index);
            auto& button = Access::styleButton(*e, index);
            const auto behind = renderWithout(*e, button);
            const auto actual = render(*e);
            const auto showing = [&](const juce::Image& image)
            {
                return composed(behind, button.getBounds(),
                                [&](juce::Graphics& g) {
                                    // The image is scaled to fit the button's bounds, so at 75 %
                                    // and 50 % it is resampled and only the means can be compared,
                                    // not an exact match.
                                    g.drawImage(image, button.getBounds().toFloat(), juce::RectanglePlacement::centred);
                                });
            };
            const auto lit = difference(actual, showing(Access::styleOnImage(*e, index)), button.getBounds());
            const auto unlit = difference(actual, showing(Access::styleOffImage(*e, index)), button.getBounds());
            // Button 4 must look more like its lit image than its unlit one; every other button
            // the reverse.
            if (index == 4)
                EXPECT_LT(lit.mean, unlit.mean);
            else
                EXPECT_LT(unlit.mean, lit.mean);
            // Only at guiSize 1 is the artwork at its native size, so only there is a zero
            // difference demanded.
            if (size.guiSize == 1)
            {
                EXPECT_EQ((index == 4 ? lit : unlit).largest, 0) << "drawn unscaled at 100 %";
            }
        }
    }
}

TEST(EditorPixels, NeedleShowsTheFrameOfThePublishedLevel)
{
    const auto strip = loadImage(BinaryData::meterNeedleStrip);
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.name);
        OpenEditor e(size.guiSize);
        auto& meter = Access::meter(*e);
        const auto behind = renderWithout(*e, meter);
        for (const auto& [level, frame] : {std::pair{-6.0f, 41}, std::pair{-100.0f, 0}, std::pair{5.0f, 52}})
        {
            SCOPED_TRACE(level);
            // The right channel is held at -100, the level the cases map to frame 0, so the left
            // level alone decides the needle.
            e.processor.outputLevelLeft.store(level);
            e.processor.outputLevelRight.store(-100.0f);
            // Calling the timer callback directly moves the published level into the meter now,
            // instead of waiting for the editor's timer.
            e->timerCallback();
            const auto actual = render(*e);

            // The rescaled needle never matches pixel for pixel, so every frame of the strip is
            // tried and the one with the smallest mean difference wins; 1e9 starts above any
            // possible mean, which is at most 255.
            int best = -1;
            double bestMean = 1e9;
            for (int candidate = 0; candidate < skin::meterNeedleStrip.frames; ++candidate)
            {
                const auto needle =
                    frameOf(strip, skin::meterNeedleStrip, candidate)
                        .rescaled(meter.getWidth(), meter.getHeight(), juce::Graphics::highResamplingQuality);
                const auto expected =
                    composed(behind, meter.getBounds(),
                             [&](juce::Graphics& g) { g.drawImageAt(needle, meter.getX(), meter.getY()); });
                const auto d = difference(actual, expected, meter.getBounds());
                if (d.mean < bestMean)
                {
                    bestMean = d.mean;
                    best = candidate;
                }
            }
            EXPECT_EQ(best, frame);
        }
    }
}

TEST(EditorPixels, BackgroundIsDrawnUnscaledAtFullSize)
{
    OpenEditor e(1);
    const auto actual = render(*e);
    const auto background = loadImage(BinaryData::backgroundImage).convertedToFormat(juce::Image::ARGB);
    // The panel's two ends, where no child lies.
    EXPECT_EQ(difference(actual, background, {0, 0, 60, 400}).largest, 0);
    // A second strip at the right end, clear of every child, so both ends of the panel are checked
    // against the unscaled background.
    EXPECT_EQ(difference(actual, background, {1045, 250, 95, 150}).largest, 0);
}

// A host that keeps another size than the one chosen gets the picture of the size it keeps: the same pixels as an
// editor opened at that size, meter, message and preset name included.
TEST(EditorPixels, AForcedSizeLooksLikeThatSizeOpenedAfresh)
{
    struct Case
    {
        int chosen;
        int kept;
    };
    for (const auto& c : {Case{3, 1}, Case{1, 3}, Case{1, 2}, Case{2, 3}})
    {
        SCOPED_TRACE(juce::String(c.chosen) + " kept at " + juce::String(c.kept));
        // Both editors get the same timer tick and drive position, so the only difference left is
        // how each came to its size.
        const auto prepare = [](Editor& e)
        {
            e.timerCallback();
            Access::knob(e, Knob::drive).setValue(0.5, juce::sendNotificationSync);
        };
        OpenEditor fresh(c.kept);
        fresh.processor.outputLevelLeft.store(-6.0f);
        prepare(*fresh);

        // This editor opens at size 1, is resized to the chosen scale and then given the pixel
        // size of the kept scale, as a host that refuses the chosen size would do.
        OpenEditor forced(1);
        forced.processor.outputLevelLeft.store(-6.0f);
        forced->resizeTheGUI(zundrel::layout::scaleForGuiSize(c.chosen));
        const auto size = zundrel::layout::editorSizeForScale(zundrel::layout::scaleForGuiSize(c.kept));
        forced->setSize(size->width, size->height);
        prepare(*forced);

        // The whole of the fresh editor's bounds is compared, so the forced render must have
        // exactly the same dimensions.
        EXPECT_EQ(difference(render(*forced), render(*fresh), fresh->getLocalBounds()).largest, 0);
    }
}

// The bounding box of the pixels where two renders differ.
juce::Rectangle<int> inkBetween(const juce::Image& a, const juce::Image& b)
{
    // The rectangle starts empty; the first differing pixel seeds it and later ones widen it, so
    // identical renders return an empty rectangle. Both images are read over the first image's
    // size.
    juce::Rectangle<int> area;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                area = area.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : area.getUnion({x, y, 1, 1});
    return area;
}

juce::Image renderWithPresetName(Editor& e, const juce::String& name)
{
    // The name is shown through the test access and the editor is rendered straight after, with
    // nothing else changed between the renders compared.
    Access::showPresetName(e, name);
    return render(e);
}

// The preset name is painted centred in its box, in the display font at 19 × the scale, and a name too long for
// the box ends in an ellipsis inside it.
TEST(EditorPixels, PresetNameIsPaintedInItsBoxAtTheFontOfItsScale)
{
    // Each size's cap height is kept so the heights can be compared across sizes after the loop.
    std::array<int, 3> capitalHeights{};
    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        const auto& size = sizes[i];
        SCOPED_TRACE(size.name);
        OpenEditor e(size.guiSize);
        const auto box = zundrel::layout::presetNameBoxForScale(Access::currentScale(*e));
        const juce::Rectangle<int> boxBounds(box.x, box.y, box.width, box.height);
        // The render with no name is the baseline, so the ink found afterwards is only the painted
        // name.
        const auto empty = renderWithPresetName(*e, {});

        // Capital H has neither ascender beyond the cap height nor descender, so its ink box spans
        // exactly the cap height and gives a clean centre to compare with the box.
        const auto capitals = inkBetween(empty, renderWithPresetName(*e, "HHH"));
        ASSERT_FALSE(capitals.isEmpty());
        EXPECT_TRUE(boxBounds.contains(capitals)) << capitals.toString() << " outside " << boxBounds.toString();
        // A tolerance of 2 pixels allows for rounding of the text position at the scaled sizes.
        EXPECT_NEAR(capitals.getCentreX(), boxBounds.getCentreX(), 2) << "centred";
        EXPECT_NEAR(capitals.getCentreY(), boxBounds.getCentreY(), 2);
        capitalHeights[i] = capitals.getHeight();

        const auto longName = renderWithPresetName(*e, "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH");
        const auto ink = inkBetween(empty, longName);
        EXPECT_TRUE(boxBounds.contains(ink)) << ink.toString() << " outside " << boxBounds.toString();
        // Integer arithmetic: a 200-pixel box needs at least 160 pixels of ink.
        EXPECT_GE(ink.getWidth(), box.width * 8 / 10) << "a long name fills the box";
        // The ellipsis: the last characters are dots on the baseline, not capitals reaching up to the cap height.
        const auto tail =
            ink.withLeft(ink.getRight() - std::max(3, capitals.getHeight())).withHeight(ink.getHeight() / 2);
        EXPECT_TRUE(inkBetween(empty.getClippedImage(tail), longName.getClippedImage(tail)).isEmpty())
            << "no ink in the upper half of " << tail.toString();
    }
    // The capitals scale with the font: 19, 14.25 and 9.5 pixels high.
    EXPECT_NEAR(capitalHeights[1], capitalHeights[0] * 0.75, 1.0);
    EXPECT_NEAR(capitalHeights[2], capitalHeights[0] * 0.5, 1.0);
}

// An editor opened on a state other than the defaults shows it: the chosen style lit, the bypass rocker and the
// switches in their positions, drawn from their images.
TEST(EditorPixels, OpensShowingTheStateItFinds)
{
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.name);
        // The processor is built directly so its parameters can be changed before any editor
        // exists, which is the state the editor must find when it opens.
        QmSaturationPluginAudioProcessor processor;
        processor.guiSize.store(size.guiSize);
        const auto set = [&](const char* id, float normalised)
        { processor.apvts.getParameter(id)->setValueNotifyingHost(normalised); };
        set(zundrel::params::saturationStyle, 5.0f / 6.0f);
        for (const auto* id : {zundrel::params::bypass, zundrel::params::toggleLeft, zundrel::params::toggleRight})
            set(id, processor.apvts.getParameter(id)->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
        // Runs before the editor is created, so whatever it updates from the parameters is in
        // place when the editor reads its state.
        processor.refreshMirrors();

        std::unique_ptr<Editor> e(dynamic_cast<Editor*>(processor.createEditor()));
        // Stopping the timer keeps the editor from changing between the renders that are compared.
        e->stopTimer();
        for (int index = 0; index < 7; ++index)
            EXPECT_EQ(Access::styleButton(*e, index).getToggleState(), index == 5) << index;
        const std::array<std::pair<juce::Button*, const char*>, 3> switches{{
            {&Access::bypassButton(*e), zundrel::params::bypass},
            {&Access::leftSwitch(*e), zundrel::params::toggleLeft},
            {&Access::rightSwitch(*e), zundrel::params::toggleRight},
        }};
        for (const auto& [button, id] : switches)
            EXPECT_EQ(button->getToggleState(), processor.apvts.getRawParameterValue(id)->load() > 0.5f) << id;

        // The lit purple button is drawn, not just its state kept.
        auto& purple = Access::styleButton(*e, 5);
        const auto behind = renderWithout(*e, purple);
        const auto showing = [&](const juce::Image& image)
        {
            return composed(behind, purple.getBounds(),
                            [&](juce::Graphics& g)
                            { g.drawImage(image, purple.getBounds().toFloat(), juce::RectanglePlacement::centred); });
        };
        const auto actual = render(*e);
        EXPECT_LT(difference(actual, showing(Access::styleOnImage(*e, 5)), purple.getBounds()).mean,
                  difference(actual, showing(Access::styleOffImage(*e, 5)), purple.getBounds()).mean);
        // The editor is destroyed while its processor still exists.
        e.reset();
    }
}

// The three renders for people to look at, in the state a user would see after a few moves.
TEST(EditorPixels, WritesTheThreeSizesIntoTheBuildFolder)
{
    // ZUNDREL_BINARY_DIR names the build folder; the images go to a subfolder of it.
    const auto folder = juce::File(ZUNDREL_BINARY_DIR).getChildFile("editor-screenshots");
    // createDirectory also reports success when the folder already exists, so repeated runs pass.
    ASSERT_TRUE(folder.createDirectory().wasOk());
    for (const auto& size : sizes)
    {
        OpenEditor e(size.guiSize);
        // A shipped preset plus a level and a knob move give the pictures a state other than the
        // defaults.
        e.processor.loadPreset(zundrel::presets::currentLocations().presetFolder.getChildFile("Drums glow.xml"));
        e.processor.outputLevelLeft.store(-6.0f);
        e->timerCallback();
        Access::knob(*e, Knob::drive).setValue(0.83, juce::sendNotificationSync);

        const auto file = folder.getChildFile(juce::String("editor-") + size.name + ".png");
        // The old file is deleted first because the output stream writes after any existing
        // content instead of replacing it.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE(png.writeImageToStream(render(*e), stream));
        // The doubled percent sign prints a literal percent after the size label.
        std::printf("editor at %s %%: %s\n", size.name, file.getFullPathName().toRawUTF8());
    }
}
} // namespace
