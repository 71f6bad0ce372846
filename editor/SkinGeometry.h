#pragma once

// The skin's geometry as plain data: image sizes, filmstrip layouts, where the controls sit at 100 %, and the angle
// mappings of the knob and needle filmstrips. The artwork generator (tools/artwork) reads this file, so the pictures,
// the layout code and the tests all use the same numbers. Keep every value a literal: the generator parses
// the declarations below with a simple pattern.

#include <array>

namespace zundrel::skin
{

struct Size
{
    int width;
    int height;
};

struct Rect
{
    int x;
    int y;
    int width;
    int height;

    constexpr int right() const noexcept { return x + width; }
    constexpr int bottom() const noexcept { return y + height; }
    constexpr bool contains(Rect other) const noexcept
    {
        return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
    }
};

// Frames stacked top to bottom in one image as wide as a frame.
struct Filmstrip
{
    int frameWidth;
    int frameHeight;
    int frames;

    constexpr Size imageSize() const noexcept { return {frameWidth, frameHeight * frames}; }
    constexpr int frameTop(int frame) const noexcept { return frame * frameHeight; }
};

// ---- Native editor size; all artwork is authored for it.
inline constexpr Size editorSize{1140, 400};

// ---- Single images.
inline constexpr Size backgroundImageSize{1140, 400};
inline constexpr Size popupTileImageSize{273, 23};
inline constexpr Size bypassImageSize{39, 57};
inline constexpr Size switchImageSize{46, 25};
inline constexpr Size resizerButtonImageSize{32, 32};
inline constexpr Size presetArrowImageSize{29, 29};
inline constexpr Size styleButtonImageSize{48, 48};

// ---- Filmstrips.
inline constexpr Filmstrip largeKnobFilmstrip100{95, 95, 128};
inline constexpr Filmstrip largeKnobFilmstrip75{72, 72, 128};
inline constexpr Filmstrip largeKnobFilmstrip50{48, 48, 128};
inline constexpr Filmstrip smallKnobFilmstrip100{66, 65, 128};
inline constexpr Filmstrip smallKnobFilmstrip75{50, 49, 128};
inline constexpr Filmstrip smallKnobFilmstrip50{33, 32, 128};
inline constexpr Filmstrip meterNeedleStrip{191, 87, 53};

inline constexpr std::array<Filmstrip, 3> largeKnobFilmstrips{largeKnobFilmstrip100, largeKnobFilmstrip75,
                                                              largeKnobFilmstrip50};
inline constexpr std::array<Filmstrip, 3> smallKnobFilmstrips{smallKnobFilmstrip100, smallKnobFilmstrip75,
                                                              smallKnobFilmstrip50};

// ---- Control positions at 100 % (x, y, width, height).
inline constexpr Rect frequencyKnobBounds{102, 149, 95, 95};
inline constexpr Rect bandwidthKnobBounds{269, 149, 95, 95};
inline constexpr Rect driveKnobBounds{776, 149, 95, 95};
inline constexpr Rect outputGainKnobBounds{943, 149, 95, 95};
inline constexpr Rect resonanceKnobBounds{199, 282, 66, 65};
inline constexpr Rect mixKnobBounds{874, 282, 66, 65};
inline constexpr Rect bypassButtonBounds{68, 18, 39, 57};
inline constexpr Rect resizerButtonBounds{302, 15, 32, 32};
inline constexpr Rect presetsLeftButtonBounds{389, 18, 29, 29};
inline constexpr Rect presetsRightButtonBounds{724, 18, 29, 29};
inline constexpr Rect toggleSwitchLeftBounds{214, 99, 46, 25};
inline constexpr Rect toggleSwitchRightBounds{880, 99, 46, 25};
inline constexpr Rect meterBounds{477, 177, 191, 87};
inline constexpr Rect presetsMenuButtonBounds{432, 18, 277, 28};
inline constexpr Rect presetNameBox{483, 21, 180, 26};
inline constexpr Rect messageLabelBounds{434, 94, 277, 30};

// The knobs at 75 % and 50 %: each exactly the size of its filmstrip frame, so these are listed, not computed.
inline constexpr Rect frequencyKnobBounds75{76, 112, 72, 72};
inline constexpr Rect bandwidthKnobBounds75{202, 112, 72, 72};
inline constexpr Rect driveKnobBounds75{582, 112, 72, 72};
inline constexpr Rect outputGainKnobBounds75{707, 112, 72, 72};
inline constexpr Rect resonanceKnobBounds75{149, 211, 50, 49};
inline constexpr Rect mixKnobBounds75{655, 211, 50, 49};
inline constexpr Rect frequencyKnobBounds50{51, 75, 48, 48};
inline constexpr Rect bandwidthKnobBounds50{134, 75, 48, 48};
inline constexpr Rect driveKnobBounds50{388, 75, 48, 48};
inline constexpr Rect outputGainKnobBounds50{472, 75, 48, 48};
inline constexpr Rect resonanceKnobBounds50{100, 141, 33, 32};
inline constexpr Rect mixKnobBounds50{437, 141, 33, 32};

// The row of seven style buttons at 100 %: left edge of the first, pitch, top and side.
inline constexpr int styleRowLeft = 366;
inline constexpr int styleRowPitch = 60;
inline constexpr int styleRowTop = 299;
inline constexpr int styleButtonSide = 48;
inline constexpr int styleButtonCount = 7;
// Column of each style button in the row, counted from the left, by style index (0 red, 1 green, 2 blue, 3 teal,
// 4 white, 5 purple, 6 orange): teal, white, blue, red, green, orange, purple from left to right.
inline constexpr std::array<int, styleButtonCount> styleButtonColumns{3, 4, 2, 0, 1, 6, 5};
static_assert(styleRowLeft + (styleButtonCount / 2) * styleRowPitch + styleButtonSide / 2 == editorSize.width / 2,
              "the style row is centred on the editor, its middle button under the meter");

// ---- Text heights at 100 %: the message label and the preset name painted in the preset display.
inline constexpr float messageFontHeight = 18.0f;
inline constexpr float presetNameFontHeight = 19.0f;

// ---- Printed on the background: the dark windows behind the two text displays and the meter's dial face.
inline constexpr Rect presetDisplayWindow{428, 14, 285, 38};
inline constexpr Rect messageDisplayWindow{428, 89, 289, 40};
inline constexpr Rect meterDialFace{456, 146, 233, 118};

// ---- Knob filmstrips: frame 0 points to seven o'clock, the up frame straight up, the last frame to five o'clock.
// Angles are in degrees, clockwise from twelve o'clock.
inline constexpr int knobFrames = 128;
inline constexpr int knobUpFrame = 64;
inline constexpr float knobFirstAngleDegrees = -150.0f;
inline constexpr float knobLastAngleDegrees = 150.0f;
// The knob's outer radius as a fraction of its frame's smaller side; the printed scales start outside it.
inline constexpr float knobRadiusFraction = 0.39f;

// Two linear pieces, so that both end frames and the up frame sit exactly on the printed scale's end and centre ticks.
constexpr float knobFrameAngleDegrees(int frame) noexcept
{
    if (frame <= knobUpFrame)
        return knobFirstAngleDegrees * static_cast<float>(knobUpFrame - frame) / static_cast<float>(knobUpFrame);

    return knobLastAngleDegrees * static_cast<float>(frame - knobUpFrame) /
           static_cast<float>(knobFrames - 1 - knobUpFrame);
}

// ---- Meter needle: it pivots below the bottom centre of its frame; frame 0 lies at the first angle (the dial's
// -48 dB end), the last frame at the last angle (+5 dB), evenly spaced in between. Pivot in frame coordinates.
inline constexpr float needlePivotX = 95.5f;
inline constexpr float needlePivotY = 130.0f;
inline constexpr float needleLength = 124.0f;
inline constexpr float needleFirstAngleDegrees = -45.0f;
inline constexpr float needleLastAngleDegrees = 45.0f;
// The printed scale, as radii from the needle's pivot: the arc, and how far the ticks reach beyond it.
inline constexpr float dialArcRadius = 118.0f;
inline constexpr float dialLabelledTickLength = 11.0f;
inline constexpr float dialTickLength = 7.0f;

constexpr float needleFrameAngleDegrees(int frame) noexcept
{
    return needleFirstAngleDegrees + (needleLastAngleDegrees - needleFirstAngleDegrees) * static_cast<float>(frame) /
                                         static_cast<float>(meterNeedleStrip.frames - 1);
}

// The range of the printed dial, in dB; the meter clamps levels to it.
inline constexpr float meterFloorDecibels = -48.0f;
inline constexpr float meterCeilingDecibels = 5.0f;

// The dial printed on the background: every mark sits at the angle of the needle frame that the meter shows for
// its level. Labelled marks carry their printed figure.
struct DialMark
{
    float decibels;
    int frame;
    bool labelled;
};

inline constexpr std::array<DialMark, 14> dialMarks{{
    {-48.0f, 0, true},
    {-40.0f, 3, false},
    {-30.0f, 12, false},
    {-24.0f, 20, true},
    {-18.0f, 28, false},
    {-12.0f, 34, true},
    {-9.0f, 38, false},
    {-6.0f, 41, true},
    {-3.0f, 44, false},
    {-1.0f, 46, false},
    {0.0f, 47, true},
    {1.0f, 48, false},
    {3.0f, 50, false},
    {5.0f, 52, true},
}};

} // namespace zundrel::skin
