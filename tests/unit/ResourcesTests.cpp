// The embedded artwork and display typeface: formats, sizes and frame layouts that the drawing code relies on,
// transparency of the controls, the typeface's tables and coverage, and the meter dial against the needle strip.

#include "editor/SkinGeometry.h"
#include "editor/VolumeMeter.h"
#include "resources/ResourceNames.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

namespace skin = zundrel::skin;
using zundrel::EmbeddedResource;

// Chooses the header parser for a case and the alpha expectation: PNG cases must decode with an
// alpha channel, JPEG ones without.
enum class Format
{
    png,
    jpeg
};

// One row per embedded picture. size is the whole image, so for a filmstrip it is the frame width
// by frames times the frame height. drawnOverBackground selects the rows whose every frame must
// have transparent corners and some opaque content.
struct ImageCase
{
    const char* name;
    EmbeddedResource resource;
    Format format;
    // Taken from the skin geometry constants, so a change to the layout sizes changes what is
    // expected here too.
    skin::Size size;
    int frames;
    // false only for the JPEG background and the popup tile, which are not drawn over anything in
    // these checks.
    bool drawnOverBackground;
};

// Built once, on first call, as a function-local static; both image tests iterate this same table
// in the same order.
const std::vector<ImageCase>& imageCases()
{
    static const std::vector<ImageCase> cases{
        {"backgroundImage", BinaryData::backgroundImage, Format::jpeg, skin::backgroundImageSize, 1, false},
        {"popupTileImage", BinaryData::popupTileImage, Format::png, skin::popupTileImageSize, 1, false},
        {"redButtonOnImage", BinaryData::redButtonOnImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"redButtonOffImage", BinaryData::redButtonOffImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"greenButtonOnImage", BinaryData::greenButtonOnImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"greenButtonOffImage", BinaryData::greenButtonOffImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"blueButtonOnImage", BinaryData::blueButtonOnImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"blueButtonOffImage", BinaryData::blueButtonOffImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"tealButtonOnImage", BinaryData::tealButtonOnImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"tealButtonOffImage", BinaryData::tealButtonOffImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"whiteButtonOnImage", BinaryData::whiteButtonOnImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"whiteButtonOffImage", BinaryData::whiteButtonOffImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"purpleButtonOnImage", BinaryData::purpleButtonOnImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"purpleButtonOffImage", BinaryData::purpleButtonOffImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"orangeButtonOnImage", BinaryData::orangeButtonOnImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"orangeButtonOffImage", BinaryData::orangeButtonOffImage, Format::png, skin::styleButtonImageSize, 1, true},
        {"bypassOnImage", BinaryData::bypassOnImage, Format::png, skin::bypassImageSize, 1, true},
        {"bypassOffImage", BinaryData::bypassOffImage, Format::png, skin::bypassImageSize, 1, true},
        {"switchKnobLeftImage", BinaryData::switchKnobLeftImage, Format::png, skin::switchImageSize, 1, true},
        {"switchKnobRightImage", BinaryData::switchKnobRightImage, Format::png, skin::switchImageSize, 1, true},
        {"resizerButtonImage", BinaryData::resizerButtonImage, Format::png, skin::resizerButtonImageSize, 1, true},
        {"resizerButtonDownImage", BinaryData::resizerButtonDownImage, Format::png, skin::resizerButtonImageSize, 1,
         true},
        {"presetsLeftImage", BinaryData::presetsLeftImage, Format::png, skin::presetArrowImageSize, 1, true},
        {"presetsLeftDownImage", BinaryData::presetsLeftDownImage, Format::png, skin::presetArrowImageSize, 1, true},
        {"presetsRightImage", BinaryData::presetsRightImage, Format::png, skin::presetArrowImageSize, 1, true},
        {"presetsRightDownImage", BinaryData::presetsRightDownImage, Format::png, skin::presetArrowImageSize, 1, true},
        {"largeKnobFilmstrip100", BinaryData::largeKnobFilmstrip100, Format::png,
         skin::largeKnobFilmstrip100.imageSize(), skin::largeKnobFilmstrip100.frames, true},
        {"largeKnobFilmstrip75", BinaryData::largeKnobFilmstrip75, Format::png, skin::largeKnobFilmstrip75.imageSize(),
         skin::largeKnobFilmstrip75.frames, true},
        {"largeKnobFilmstrip50", BinaryData::largeKnobFilmstrip50, Format::png, skin::largeKnobFilmstrip50.imageSize(),
         skin::largeKnobFilmstrip50.frames, true},
        {"smallKnobFilmstrip100", BinaryData::smallKnobFilmstrip100, Format::png,
         skin::smallKnobFilmstrip100.imageSize(), skin::smallKnobFilmstrip100.frames, true},
        {"smallKnobFilmstrip75", BinaryData::smallKnobFilmstrip75, Format::png, skin::smallKnobFilmstrip75.imageSize(),
         skin::smallKnobFilmstrip75.frames, true},
        {"smallKnobFilmstrip50", BinaryData::smallKnobFilmstrip50, Format::png, skin::smallKnobFilmstrip50.imageSize(),
         skin::smallKnobFilmstrip50.frames, true},
        {"meterNeedleStrip", BinaryData::meterNeedleStrip, Format::png, skin::meterNeedleStrip.imageSize(),
         skin::meterNeedleStrip.frames, true},
    };
    return cases;
}

// Reinterprets the data as unsigned bytes so that values of 0x80 and above do not sign-extend when
// the readers below shift them.
const unsigned char* bytesOf(const EmbeddedResource& resource)
{
    return reinterpret_cast<const unsigned char*>(resource.data());
}

// Assembles four bytes most significant first, the order PNG and TrueType use; e.g. bytes 00 00 01
// 00 give 256. The caller must make sure four bytes are readable at p.
std::uint32_t bigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Two-byte form used for JPEG segment lengths and dimensions and for TrueType fields; e.g. 01 F4
// gives 500. The result always lies in 0..65535 and is never negative.
int bigEndian16(const unsigned char* p)
{
    return (p[0] << 8) | p[1];
}

// All fields stay zero and valid stays false unless the signature and IHDR checks pass and the
// chunk walk reaches IEND.
struct PngHeader
{
    bool valid = false;
    int width = 0, height = 0, bitDepth = 0, colourType = 0, interlace = 0;
    bool hasTimeChunk = false;
};

// IHDR must be the first chunk, so its fields sit at fixed offsets. After the 8-byte signature
// come a 4-byte length and a 4-byte type, then width at 16, height at 20, bit depth at 24, colour
// type at 25 and interlace at 28. The 33-byte minimum is the signature plus that whole first
// chunk: 8 + 4 + 4 + 13 data bytes + 4 CRC.
PngHeader readPngHeader(const EmbeddedResource& resource)
{
    static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    PngHeader header;
    const auto* p = bytesOf(resource);
    const auto size = static_cast<std::size_t>(resource.size);

    // A short buffer, a wrong signature or a first chunk other than IHDR returns with valid false
    // and every field zero.
    if (size < 33 || std::memcmp(p, signature, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return header;

    header.width = static_cast<int>(bigEndian32(p + 16));
    header.height = static_cast<int>(bigEndian32(p + 20));
    header.bitDepth = p[24];
    header.colourType = p[25];
    header.interlace = p[28];

    // Walks every chunk from the end of the signature. Each chunk has a 4-byte length, a 4-byte
    // type, its data and a 4-byte CRC, so the smallest needs 12 bytes. A length that jumps past
    // the end stops the loop without finding IEND, so a truncated file stays invalid.
    for (std::size_t pos = 8; pos + 12 <= size;)
    {
        const auto length = bigEndian32(p + pos);
        // Any tIME chunk seen before IEND is recorded, wherever it sits in the file.
        if (std::memcmp(p + pos + 4, "tIME", 4) == 0)
            header.hasTimeChunk = true;
        if (std::memcmp(p + pos + 4, "IEND", 4) == 0)
        {
            header.valid = true;
            break;
        }
        // Step over length, type, data and CRC; e.g. IHDR at pos 8 with length 13 moves pos to 33.
        pos += 12 + length;
    }
    return header;
}

// valid becomes true only when a start-of-frame segment is found; the other fields stay zero until
// then.
struct JpegHeader
{
    bool valid = false;
    int frameMarker = 0; // 0xC0 baseline, 0xC1 extended, 0xC2 progressive ...
    int precision = 0, width = 0, height = 0, components = 0;
};

// Starts after the start-of-image marker and hops from segment to segment until the first frame
// header. Each segment is an 0xFF byte, a marker byte and a big-endian length that counts itself
// but not the two marker bytes.
JpegHeader readJpegHeader(const EmbeddedResource& resource)
{
    JpegHeader header;
    const auto* p = bytesOf(resource);
    const auto size = static_cast<std::size_t>(resource.size);

    // Anything shorter than four bytes, or not starting with the start-of-image marker, is
    // invalid.
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return header;

    for (std::size_t pos = 2; pos + 4 <= size;)
    {
        // A byte other than 0xFF where a marker should be ends the search with valid false. This
        // happens, for example, on reaching entropy-coded data before any frame header.
        if (p[pos] != 0xFF)
            return header;
        const int marker = p[pos + 1];
        const auto length = static_cast<std::size_t>(bigEndian16(p + pos + 2));
        // Start-of-frame markers are 0xC0 to 0xCF except 0xC4, 0xC8 and 0xCC, which the JPEG
        // standard assigns to other segment kinds.
        const bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;

        // The frame header holds precision (1 byte), height (2), width (2) and component count
        // (1), so height comes before width. Checking pos + 10 keeps the read of the component
        // count at pos + 9 inside the buffer.
        if (isFrame && pos + 10 <= size)
        {
            header.frameMarker = marker;
            header.precision = p[pos + 4];
            header.height = bigEndian16(p + pos + 5);
            header.width = bigEndian16(p + pos + 7);
            header.components = p[pos + 9];
            header.valid = true;
            return header;
        }
        // Skips the two marker bytes plus the length; e.g. a segment of length 16 at pos 2 moves
        // pos to 20.
        pos += 2 + length;
    }
    return header;
}

// The framework picks the decoder from the bytes themselves. Each test checks the result with
// ASSERT_TRUE(isValid()) before reading any pixel.
juce::Image decode(const EmbeddedResource& resource)
{
    return juce::ImageFileFormat::loadFrom(resource.data(), static_cast<std::size_t>(resource.size));
}

// Rec. 601 luma weights on 0..1 channels, so black gives 0 and white gives 1; alpha plays no part.
float luminance(juce::Colour c)
{
    return 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
}

// Point at a clock angle (degrees clockwise from twelve o'clock) and radius around a centre.
juce::Point<float> polar(juce::Point<float> centre, float angleDegrees, float radius)
{
    // Sine for x and minus cosine for y, because screen y grows downward. Angle 0 gives a point
    // straight above the centre and 90 a point to its right; e.g. centre (10, 10), angle 90,
    // radius 5 gives (15, 10).
    const auto a = juce::degreesToRadians(angleDegrees);
    return {centre.x + radius * std::sin(a), centre.y - radius * std::cos(a)};
}

// Maps a continuous position to the pixel covering it: pixel n spans n to n + 1, so subtracting
// 0.5 before rounding picks it. E.g. x = 3.9 becomes roundToInt(3.4) = 3.
juce::Colour pixelAt(const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt(juce::roundToInt(p.x - 0.5f), juce::roundToInt(p.y - 0.5f));
}

} // namespace

// Reads each picture's header directly and then decodes it, so the stored format is pinned down as
// well as the decoded size.
TEST(Resources, ImagesHaveTheirFormatColourTypeAndSize)
{
    for (const auto& c : imageCases())
    {
        SCOPED_TRACE(c.name);
        // A missing resource ends the whole test here, since ASSERT returns from the test body
        // rather than skipping to the next case.
        ASSERT_NE(c.resource.data(), nullptr);

        if (c.format == Format::png)
        {
            const auto png = readPngHeader(c.resource);
            ASSERT_TRUE(png.valid);
            EXPECT_EQ(png.width, c.size.width);
            EXPECT_EQ(png.height, c.size.height);
            EXPECT_EQ(png.bitDepth, 8);
            EXPECT_EQ(png.colourType, 6) << "8-bit RGBA";
            EXPECT_EQ(png.interlace, 0);
            // Only the tIME chunk is checked; other ancillary chunks are not looked for.
            EXPECT_FALSE(png.hasTimeChunk) << "a time stamp would make regeneration differ";
        }
        else
        {
            const auto jpeg = readJpegHeader(c.resource);
            ASSERT_TRUE(jpeg.valid);
            EXPECT_EQ(jpeg.frameMarker, 0xC0) << "baseline";
            EXPECT_EQ(jpeg.precision, 8);
            EXPECT_EQ(jpeg.components, 3);
            EXPECT_EQ(jpeg.width, c.size.width);
            EXPECT_EQ(jpeg.height, c.size.height);
        }

        const auto image = decode(c.resource);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.size.width);
        EXPECT_EQ(image.getHeight(), c.size.height);
        // JPEG carries no alpha. Every PNG must decode with an alpha channel, which the
        // corner-transparency test below depends on.
        EXPECT_EQ(image.hasAlphaChannel(), c.format == Format::png);
    }
}

// The literal numbers restate the geometry independently of the skin constants, so changing a
// strip's size means changing this table too.
TEST(Resources, FilmstripsDivideExactlyIntoTheirFrames)
{
    struct Strip
    {
        skin::Filmstrip strip;
        int width, height, frames, frameHeight;
    };
    // E.g. the large 100% strip is 12160 / 128 = 95 pixels per frame, a square frame 95 wide; the
    // needle strip is 4611 / 53 = 87 high per frame.
    const Strip strips[] = {
        {skin::largeKnobFilmstrip100, 95, 12160, 128, 95}, {skin::largeKnobFilmstrip75, 72, 9216, 128, 72},
        {skin::largeKnobFilmstrip50, 48, 6144, 128, 48},   {skin::smallKnobFilmstrip100, 66, 8320, 128, 65},
        {skin::smallKnobFilmstrip75, 50, 6272, 128, 49},   {skin::smallKnobFilmstrip50, 33, 4096, 128, 32},
        {skin::meterNeedleStrip, 191, 4611, 53, 87},
    };

    for (const auto& s : strips)
    {
        // The image height is what names the failing row in the trace, since the rows have no
        // names.
        SCOPED_TRACE(s.height);
        EXPECT_EQ(s.strip.imageSize().width, s.width);
        EXPECT_EQ(s.strip.imageSize().height, s.height);
        EXPECT_EQ(s.strip.frames, s.frames);
        EXPECT_EQ(s.height / s.frames, s.frameHeight);
        EXPECT_EQ(s.height % s.frames, 0);
    }

    // E.g. the 100% small strip is 66 wide with 65-pixel frames, while large frames are square.
    for (const auto& strip : skin::smallKnobFilmstrips)
        EXPECT_EQ(strip.frameHeight, strip.frameWidth - 1) << "small knob frames are one pixel less high than wide";
    for (const auto& strip : skin::largeKnobFilmstrips)
        EXPECT_EQ(strip.frameHeight, strip.frameWidth);
}

// Each scale has its own bounds constants. At 100% all four large knobs use the 100% strip, while
// at 75% and at 50% only two are listed. The two arrays must stay paired index by index.
TEST(Resources, KnobFramesMatchTheLayoutAtEverySize)
{
    // Each knob is laid out exactly at its filmstrip's frame size, or it would not be drawn.
    const skin::Rect large[] = {skin::frequencyKnobBounds,    skin::bandwidthKnobBounds,   skin::driveKnobBounds,
                                skin::outputGainKnobBounds,   skin::frequencyKnobBounds75, skin::driveKnobBounds75,
                                skin::outputGainKnobBounds50, skin::bandwidthKnobBounds50};
    const skin::Filmstrip largeStrips[] = {skin::largeKnobFilmstrip100, skin::largeKnobFilmstrip100,
                                           skin::largeKnobFilmstrip100, skin::largeKnobFilmstrip100,
                                           skin::largeKnobFilmstrip75,  skin::largeKnobFilmstrip75,
                                           skin::largeKnobFilmstrip50,  skin::largeKnobFilmstrip50};
    for (size_t i = 0; i < std::size(large); ++i)
    {
        EXPECT_EQ(large[i].width, largeStrips[i].frameWidth);
        EXPECT_EQ(large[i].height, largeStrips[i].frameHeight);
    }

    // Bounds come in resonance/mix pairs per scale, so i / 2 gives 0 for 100%, 1 for 75% and 2 for
    // 50%. This relies on smallKnobFilmstrips holding the sizes in that order.
    const skin::Rect small[] = {skin::resonanceKnobBounds, skin::mixKnobBounds,         skin::resonanceKnobBounds75,
                                skin::mixKnobBounds75,     skin::resonanceKnobBounds50, skin::mixKnobBounds50};
    for (size_t i = 0; i < std::size(small); ++i)
    {
        const auto& strip = skin::smallKnobFilmstrips[i / 2];
        EXPECT_EQ(small[i].width, strip.frameWidth);
        EXPECT_EQ(small[i].height, strip.frameHeight);
    }
}

// Only rows with drawnOverBackground are checked. A frame filled edge to edge fails on its
// corners, and a blank frame fails on having no pixel with alpha of at least 200.
TEST(Resources, ControlsAreTransparentAtTheirCornersAndDrawnInside)
{
    for (const auto& c : imageCases())
    {
        if (!c.drawnOverBackground)
            continue;

        SCOPED_TRACE(c.name);
        const auto image = decode(c.resource);
        ASSERT_TRUE(image.isValid());
        const int w = image.getWidth();
        // Integer division; the filmstrip test requires it to be exact, e.g. 8320 / 128 = 65 rows
        // per frame.
        const int frameHeight = image.getHeight() / c.frames;

        for (int f = 0; f < c.frames; ++f)
        {
            const int top = f * frameHeight;
            const int bottom = top + frameHeight - 1;
            // ASSERT ends the test at the first failing corner instead of reporting every frame of
            // every strip.
            ASSERT_EQ(image.getPixelAt(0, top).getAlpha(), 0) << "frame " << f;
            ASSERT_EQ(image.getPixelAt(w - 1, top).getAlpha(), 0) << "frame " << f;
            ASSERT_EQ(image.getPixelAt(0, bottom).getAlpha(), 0) << "frame " << f;
            ASSERT_EQ(image.getPixelAt(w - 1, bottom).getAlpha(), 0) << "frame " << f;

            int solid = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = 0; x < w; ++x)
                    solid += image.getPixelAt(x, y).getAlpha() >= 200 ? 1 : 0;
            ASSERT_GT(solid, 0) << "frame " << f << " draws nothing";
        }
    }
}

TEST(Resources, KnobIndicatorTurnsFromSevenThroughTwelveToFiveOClock)
{
    // On the clock face -150 degrees is seven o'clock and +150 is five o'clock, with knobUpFrame
    // pointing straight up.
    EXPECT_FLOAT_EQ(skin::knobFrameAngleDegrees(0), -150.0f);
    EXPECT_FLOAT_EQ(skin::knobFrameAngleDegrees(skin::knobUpFrame), 0.0f);
    EXPECT_FLOAT_EQ(skin::knobFrameAngleDegrees(skin::knobFrames - 1), 150.0f);
    // Strict increase rules out a flat or backward step anywhere, not only at the three pinned
    // frames.
    for (int f = 1; f < skin::knobFrames; ++f)
        ASSERT_GT(skin::knobFrameAngleDegrees(f), skin::knobFrameAngleDegrees(f - 1));

    // The drawn indicator lies where the mapping says: dark grey at the bottom of the range, red at the top.
    const EmbeddedResource strips[] = {BinaryData::largeKnobFilmstrip100, BinaryData::smallKnobFilmstrip100};
    const skin::Filmstrip geometry[] = {skin::largeKnobFilmstrip100, skin::smallKnobFilmstrip100};

    // Only the 100% large and small strips are sampled; the scaled strips are not checked here.
    for (int s = 0; s < 2; ++s)
    {
        const auto image = decode(strips[s]);
        ASSERT_TRUE(image.isValid());
        const auto& g = geometry[s];
        // The radius is a fraction of the smaller frame side, which matters for small strips whose
        // frames are one pixel less high than wide.
        const float radius = skin::knobRadiusFraction * static_cast<float>(std::min(g.frameWidth, g.frameHeight));

        // Samples both ends, the upright frame and two frames in between.
        for (int f : {0, 32, skin::knobUpFrame, 100, skin::knobFrames - 1})
        {
            SCOPED_TRACE(f);
            // frameTop(f) moves the centre down into frame f within the tall strip; x is the same
            // for every frame.
            const juce::Point<float> centre{g.frameWidth / 2.0f,
                                            static_cast<float>(g.frameTop(f)) + g.frameHeight / 2.0f};
            const float angle = skin::knobFrameAngleDegrees(f);
            const auto onIndicator = pixelAt(image, polar(centre, angle, 0.5f * radius));
            const auto beside = pixelAt(image, polar(centre, angle + 35.0f, 0.5f * radius));
            // At half the radius, the pixel on the indicator's angle must be at least 0.2 darker
            // than the pixel 35 degrees further round at the same radius.
            EXPECT_LT(luminance(onIndicator), luminance(beside) - 0.2f);

            // At the last frame the red channel must exceed green by more than 0.3; at frame 0 red
            // and green must lie within 0.08 of each other.
            if (f == skin::knobFrames - 1)
            {
                EXPECT_GT(onIndicator.getFloatRed(), onIndicator.getFloatGreen() + 0.3f) << "red at the maximum";
            }
            if (f == 0)
            {
                EXPECT_LT(std::abs(onIndicator.getFloatRed() - onIndicator.getFloatGreen()), 0.08f) << "grey";
            }
        }
    }
}

// Layout first: each text box lies inside its printed window, and the meter lies inside the dial
// face. Then pixels: no background pixel inside the preset name box or the message box may reach
// luminance 0.15.
TEST(Resources, DisplayWindowsLieDarkBehindThePresetNameAndTheMessage)
{
    EXPECT_TRUE(skin::presetDisplayWindow.contains(skin::presetNameBox));
    EXPECT_TRUE(skin::presetDisplayWindow.contains(skin::presetsMenuButtonBounds));
    EXPECT_TRUE(skin::messageDisplayWindow.contains(skin::messageLabelBounds));
    EXPECT_TRUE(skin::meterDialFace.contains(skin::meterBounds));

    const auto background = decode(BinaryData::backgroundImage);
    ASSERT_TRUE(background.isValid());

    for (const auto& box : {skin::presetNameBox, skin::messageLabelBounds})
    {
        float brightest = 0.0f;
        // bottom() and right() act as exclusive ends here, since both loops stop before them.
        for (int y = box.y; y < box.bottom(); ++y)
            for (int x = box.x; x < box.right(); ++x)
                brightest = std::max(brightest, luminance(background.getPixelAt(x, y)));
        EXPECT_LT(brightest, 0.15f) << "box at " << box.x << ", " << box.y;
    }
}

TEST(Resources, NeedleFramesFollowTheMeterCurve)
{
    struct Case
    {
        float decibels;
        int frame;
    };
    // Levels at or below -48 dB give frame 0, and so does NaN. Above 5 dB the needle stays at
    // frame 52, the last of the strip's 53 frames, e.g. 7 dB.
    const Case cases[] = {{-100.0f, 0}, {-48.0f, 0}, {-40.0f, 3}, {-30.0f, 12},      {-24.0f, 20}, {-18.0f, 28},
                          {-12.0f, 34}, {-9.0f, 38}, {-6.0f, 41}, {-3.0f, 44},       {-1.0f, 46},  {0.0f, 47},
                          {3.0f, 50},   {5.0f, 52},  {7.0f, 52},  {std::nanf(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(zundrel::needleFrameForLevel(c.decibels), c.frame) << c.decibels << " dB";
}

// Each dial mark's stored frame must agree with needleFrameForLevel, and the labelled marks must
// be exactly these six, in this order.
TEST(Resources, PrintedDialMarksSitAtTheNeedleFramesOfTheirLevels)
{
    std::vector<std::pair<float, int>> labelled;
    for (const auto& mark : skin::dialMarks)
    {
        EXPECT_EQ(zundrel::needleFrameForLevel(mark.decibels), mark.frame) << mark.decibels << " dB";
        if (mark.labelled)
            labelled.emplace_back(mark.decibels, mark.frame);
    }
    const std::vector<std::pair<float, int>> printed{{-48.0f, 0}, {-24.0f, 20}, {-12.0f, 34},
                                                     {-6.0f, 41}, {0.0f, 47},   {5.0f, 52}};
    EXPECT_EQ(labelled, printed);

    // The first and last needle frames sit exactly at the configured end angles.
    EXPECT_FLOAT_EQ(skin::needleFrameAngleDegrees(0), skin::needleFirstAngleDegrees);
    EXPECT_FLOAT_EQ(skin::needleFrameAngleDegrees(skin::meterNeedleStrip.frames - 1), skin::needleLastAngleDegrees);
}

// Checks the drawn needle's direction in each mark's frame against the mapped angle. For labelled
// marks, it also checks that the background has a printed tick at that angle.
TEST(Resources, NeedleAndPrintedTicksPointTheSameWay)
{
    const auto strip = decode(BinaryData::meterNeedleStrip);
    const auto background = decode(BinaryData::backgroundImage);
    ASSERT_TRUE(strip.isValid());
    ASSERT_TRUE(background.isValid());

    // The pivot is given in frame coordinates; adding meterBounds' origin places it on the panel,
    // where the background's ticks are printed.
    const juce::Point<float> pivotInFrame{skin::needlePivotX, skin::needlePivotY};
    const juce::Point<float> pivotOnPanel{skin::meterBounds.x + skin::needlePivotX,
                                          skin::meterBounds.y + skin::needlePivotY};
    const auto& g = skin::meterNeedleStrip;

    for (const auto& mark : skin::dialMarks)
    {
        SCOPED_TRACE(mark.decibels);
        const float expected = skin::needleFrameAngleDegrees(mark.frame);

        // Direction of the drawn needle: the alpha-weighted mean angle of its pixels seen from the pivot.
        double weight = 0.0, sum = 0.0;
        for (int y = 0; y < g.frameHeight; ++y)
            for (int x = 0; x < g.frameWidth; ++x)
            {
                const auto alpha = strip.getPixelAt(x, g.frameTop(mark.frame) + y).getFloatAlpha();
                const double dx = x + 0.5 - pivotInFrame.x, dy = y + 0.5 - pivotInFrame.y;
                // atan2(dx, -dy) measures clockwise from straight up, the same convention as
                // polar, so the two angles compare directly.
                sum += alpha * juce::radiansToDegrees(std::atan2(dx, -dy));
                weight += alpha;
            }
        // A fully transparent frame would leave weight 0 and a division by zero, so it ends the
        // test here.
        ASSERT_GT(weight, 0.0);
        // The mean drawn direction must be within 0.3 degrees of the mapped angle.
        EXPECT_NEAR(sum / weight, expected, 0.3);

        // The printed tick at that angle: ink on the mark, bare dial face a little to either side of it.
        if (mark.labelled)
        {
            // Samples 80% of the way out along a labelled tick from the dial arc, so the point
            // falls on the tick itself.
            const float r = skin::dialArcRadius + 0.8f * skin::dialLabelledTickLength;
            float darkest = 1.0f;
            const auto p = polar(pivotOnPanel, expected, r);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    darkest = std::min(darkest, luminance(pixelAt(background, p.translated((float)dx, (float)dy))));
            // The darkest of the 3 by 3 pixels around the point must be below 0.45, which
            // tolerates a tick a pixel off. Points 1.6 degrees to either side must be lighter than
            // 0.6, so a tick that is too wide or misplaced by that much fails.
            EXPECT_LT(darkest, 0.45f);
            EXPECT_GT(luminance(pixelAt(background, polar(pivotOnPanel, expected - 1.6f, r))), 0.6f);
            EXPECT_GT(luminance(pixelAt(background, polar(pivotOnPanel, expected + 1.6f, r))), 0.6f);
        }
    }
}

namespace
{

// Glyph index for a character from the font's Windows Unicode BMP cmap (format 4), 0 when unmapped.
int glyphIndexFor(const unsigned char* font, std::size_t size, std::uint32_t character)
{
    // The table directory starts at byte 12 with 16-byte records (tag, checksum, offset, length),
    // so a table's offset sits at record + 8.
    const int numTables = bigEndian16(font + 4);
    for (int t = 0; t < numTables; ++t)
    {
        const auto* record = font + 12 + 16 * t;
        if (std::memcmp(record, "cmap", 4) != 0)
            continue;
        const auto* cmap = font + bigEndian32(record + 8);
        const int subtables = bigEndian16(cmap + 2);
        // Encoding records are 8 bytes each (platform, encoding, offset) after the 4-byte cmap
        // header. Only platform 3, encoding 1 with a format-4 subtable is used.
        for (int s = 0; s < subtables; ++s)
        {
            const auto* entry = cmap + 4 + 8 * s;
            const auto* sub = cmap + bigEndian32(entry + 4);
            if (bigEndian16(entry) != 3 || bigEndian16(entry + 2) != 1 || bigEndian16(sub) != 4)
                continue;
            // A subtable offset outside the font returns 0 instead of reading beyond it.
            if (static_cast<std::size_t>(sub - font) >= size)
                return 0;
            // segCountX2 at +6 is halved. The endCode array begins at +14 and is followed by a
            // 2-byte pad, then the startCode, idDelta and idRangeOffset arrays, each holding
            // segments 2-byte entries.
            const int segments = bigEndian16(sub + 6) / 2;
            const auto* ends = sub + 14;
            const auto* starts = ends + 2 * segments + 2;
            const auto* deltas = starts + 2 * segments;
            const auto* offsets = deltas + 2 * segments;
            for (int i = 0; i < segments; ++i)
            {
                const auto end = static_cast<std::uint32_t>(bigEndian16(ends + 2 * i));
                const auto start = static_cast<std::uint32_t>(bigEndian16(starts + 2 * i));
                if (character > end || character < start)
                    continue;
                const int delta = bigEndian16(deltas + 2 * i);
                const int rangeOffset = bigEndian16(offsets + 2 * i);
                // With no range offset the glyph is the character plus idDelta modulo 65536. The
                // delta is read unsigned, so a negative delta still works; e.g. 'A' (65) with
                // delta 65533 gives 65598 & 0xFFFF = 62.
                if (rangeOffset == 0)
                    return static_cast<int>((character + static_cast<std::uint32_t>(delta)) & 0xFFFF);
                // Otherwise idRangeOffset is a byte offset from its own slot into the glyph array,
                // hence counting from offsets + 2 * i. A stored 0 means missing and stays 0; any
                // other value gets the delta added modulo 65536.
                const auto* glyph = offsets + 2 * i + rangeOffset + 2 * (character - start);
                const int index = bigEndian16(glyph);
                return index == 0 ? 0 : (index + delta) & 0xFFFF;
            }
            // Only the first matching subtable is consulted; a character in none of its segments
            // gives 0.
            return 0;
        }
    }
    return 0;
}

// Every text the plug-in shows in its display face: messages, menus, dialogs, preset names and value read-outs.
const char* const pluginTexts[] = {
    "Radiant Curve saturation",
    "Thermal Tone saturation",
    "Warm Wave saturation",
    "Sunset haze saturation",
    "Blaze harmonic saturation",
    "Summertime saturation",
    "Sizzle saturation",
    "Plugin active",
    "Plugin bypassed",
    "Pre filter",
    "Post filter",
    "Hard clipping on",
    "Soft clipping on",
    "Enable clipping in Settings",
    "Clipping now enabled",
    "Clipping now disabled",
    "Oversampling disabled",
    "Oversampling set to x16",
    "Frequency 20000 Hz",
    "Bandwidth 19000 Hz",
    "Resonance 100 %",
    "Mix 0 %",
    "Drive 83 %",
    "Output Gain -12.5 dB",
    "GUI Size",
    "100%",
    "75%",
    "50%",
    "Oversampling",
    "x2",
    "x4",
    "x8",
    "x16",
    "Enable Clipping",
    "Disable Clipping",
    "Save preset...",
    "Delete preset",
    "About",
    "  *",
    "Save Preset",
    "Overwrite Preset?",
    "Delete Preset",
    "A preset with the same name already exists. Do you want to overwrite it?",
    "Cannot delete a factory preset.",
    "Could not delete the preset file. It may be in use or you may not have the necessary permissions.",
    "Preset name too short",
    "Preset no longer exists",
    "Preset successfully deleted",
    "Presets are absent",
    "user preset saved",
    "Check out our other plugins",
    "Click on the button below to see what other plugins we offer.",
    "Or click the video tutorial link to learn how to use this plugin.",
    "Video Tutorial",
    "OK",
    "Cancel",
    "Yes",
    "No",
    "Save",
    "User",
    "Default preset",
    "Drums alive",
    "Drums glow",
    "Drums summer",
    "Drums sunset",
    "Drums tighten",
    "Full mix enhance",
    "Full mix spruce",
    "Synth bass filter",
    "Synth bass tightbite",
    "Synth lead dimension",
    "Synth lead fizzler",
    "Synth lead presence",
    "Vocal cut through",
    "Vocal fizz",
    "Vocal poke (send)",
    "Vocal radio fx",
    "Vocal sharp (send)",
    "Vocal telephone fx",
};

} // namespace

// Reads the sfnt header: version at 0, table count at 4, and each table's 4-byte tag at the start
// of its 16-byte record from byte 12. Comparing as sets ignores order, but any extra or missing
// table fails.
TEST(Resources, TypefaceIsTrueTypeWithExactlyTheTenTables)
{
    const auto* font = bytesOf(BinaryData::displayTypeface);
    ASSERT_GT(BinaryData::displayTypeface.size, 12);
    EXPECT_EQ(bigEndian32(font), 0x00010000u) << "sfnt version 1.0";

    const int numTables = bigEndian16(font + 4);
    std::set<std::string> tags;
    for (int t = 0; t < numTables; ++t)
        tags.emplace(reinterpret_cast<const char*>(font + 12 + 16 * t), 4);

    const std::set<std::string> expected{"OS/2", "cmap", "glyf", "head", "hhea",
                                         "hmtx", "loca", "maxp", "name", "post"};
    EXPECT_EQ(tags, expected);
}

TEST(Resources, TypefaceLoadsAndDrawsEveryCharacterThePluginShows)
{
    const auto typeface = juce::Typeface::createSystemTypefaceFor(
        BinaryData::displayTypeface.data(), static_cast<size_t>(BinaryData::displayTypeface.size));
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "Zundrel Dot");

    // Every printable ASCII character from 0x21 to 0x7E, plus every non-space character decoded as
    // UTF-8 from the plug-in's texts. The set drops duplicates, and space is left out because its
    // outline is empty.
    std::set<juce::juce_wchar> characters;
    for (juce::juce_wchar c = 0x21; c < 0x7F; ++c)
        characters.insert(c);
    for (const auto* text : pluginTexts)
        for (auto p = juce::CharPointer_UTF8(text); !p.isEmpty();)
            if (const auto c = p.getAndAdvance(); c != ' ')
                characters.insert(c);

    const auto* font = bytesOf(BinaryData::displayTypeface);
    const auto size = static_cast<std::size_t>(BinaryData::displayTypeface.size);

    for (const auto c : characters)
    {
        SCOPED_TRACE(juce::String::charToString(c).toStdString());
        // A character the font lacks would be drawn with the fallback glyph, which is not empty either.
        EXPECT_NE(glyphIndexFor(font, size, static_cast<std::uint32_t>(c)), 0) << "not in the character map";

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // A one-character string must give exactly one glyph. offsets then holds a start and an
        // end position, so offsets[1] is that glyph's advance.
        typeface->getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
        ASSERT_EQ(glyphs.size(), 1);
        juce::Path outline;
        EXPECT_TRUE(typeface->getOutlineForGlyph(glyphs[0], outline));
        EXPECT_FALSE(outline.isEmpty());
        EXPECT_GT(offsets[1], 0.0f) << "advances the pen";
    }
}
