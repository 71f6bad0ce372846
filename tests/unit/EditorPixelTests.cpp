#include <gtest/gtest.h>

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

juce::Image loadImage(const zundrel::EmbeddedResource& resource)
{
    return juce::ImageCache::getFromMemory(resource.data(), resource.size);
}

juce::Image render(Editor& e)
{
    return e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
}

// The editor rendered without one child, so that what lies behind it can be composed with what it should show.
juce::Image renderWithout(Editor& e, juce::Component& child)
{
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
    g.reduceClipRegion(area);
    draw(g);
    return image;
}

struct Difference
{
    int largest = 0;
    double mean = 0.0;
};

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
    d.mean = static_cast<double>(total) / std::max(1, 3 * area.getWidth() * area.getHeight());
    return d;
}

struct Size
{
    int guiSize;
    const char* name;
    zundrel::EmbeddedResource largeStrip;
    zundrel::EmbeddedResource smallStrip;
    skin::Filmstrip large;
    skin::Filmstrip small;
};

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
        for (const auto& c : {Case{Knob::frequency, 0.5, 63}, Case{Knob::outputGain, 1.0, 127},
                              Case{Knob::drive, 0.0, 0}, Case{Knob::mix, 0.5, 63}})
        {
            auto& knob = Access::knob(*e, c.knob);
            SCOPED_TRACE(knob.getTitle());
            knob.setValue(knob.proportionOfLengthToValue(c.position), juce::sendNotificationSync);
            const bool small = c.knob == Knob::mix;
            const auto& strip = small ? smallStrip : largeStrip;
            const auto& geometry = small ? size.small : size.large;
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
            const int neighbour = c.frame == 127 ? 126 : c.frame + 1;
            EXPECT_GT(difference(actual, withFrame(neighbour), knob.getBounds()).largest, 0);
        }
    }
}

TEST(EditorPixels, SmallKnobLaidOutSquareDrawsNothing)
{
    OpenEditor e(1);
    auto& resonance = Access::knob(*e, Knob::resonance);
    const auto area = resonance.getBounds().withHeight(66);
    const auto behind = renderWithout(*e, resonance);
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
                                    g.drawImage(image, button.getBounds().toFloat(), juce::RectanglePlacement::centred);
                                });
            };
            const auto lit = difference(actual, showing(Access::styleOnImage(*e, index)), button.getBounds());
            const auto unlit = difference(actual, showing(Access::styleOffImage(*e, index)), button.getBounds());
            if (index == 4)
                EXPECT_LT(lit.mean, unlit.mean);
            else
                EXPECT_LT(unlit.mean, lit.mean);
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
            e.processor.outputLevelLeft.store(level);
            e.processor.outputLevelRight.store(-100.0f);
            e->timerCallback();
            const auto actual = render(*e);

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
    EXPECT_EQ(difference(actual, background, {1045, 250, 95, 150}).largest, 0);
}

// The three renders for people to look at, in the state a user would see after a few moves.
TEST(EditorPixels, WritesTheThreeSizesIntoTheBuildFolder)
{
    const auto folder = juce::File(ZUNDREL_BINARY_DIR).getChildFile("editor-screenshots");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    for (const auto& size : sizes)
    {
        OpenEditor e(size.guiSize);
        e.processor.loadPreset(zundrel::presets::currentLocations().presetFolder.getChildFile("Drums glow.xml"));
        e.processor.outputLevelLeft.store(-6.0f);
        e->timerCallback();
        Access::knob(*e, Knob::drive).setValue(0.83, juce::sendNotificationSync);

        const auto file = folder.getChildFile(juce::String("editor-") + size.name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream(file);
        ASSERT_TRUE(stream.openedOk());
        juce::PNGImageFormat png;
        ASSERT_TRUE(png.writeImageToStream(render(*e), stream));
        std::printf("editor at %s %%: %s\n", size.name, file.getFullPathName().toRawUTF8());
    }
}
} // namespace
