/*
 * Computes every child rectangle of the editor from its width alone. The scale is the width over
 * the native width. The knobs copy fixed rectangles from the table of their size bucket, and the
 * style buttons are laid out as a row around the middle column. Every other child is its native
 * rectangle scaled and truncated.
 */
#include "editor/EditorLayout.h"

#include <cmath>

namespace zundrel::layout
{
namespace
{
struct KnobTable
{
    skin::Rect frequency;
    skin::Rect resonance;
    skin::Rect bandwidth;
    skin::Rect mix;
    skin::Rect drive;
    skin::Rect outputGain;
};

// Indexed by the cast KnobBucket value, so the rows must stay in enumerator order: full,
// threeQuarters, half.
constexpr std::array<KnobTable, 3> knobTables{{
    {skin::frequencyKnobBounds, skin::resonanceKnobBounds, skin::bandwidthKnobBounds, skin::mixKnobBounds,
     skin::driveKnobBounds, skin::outputGainKnobBounds},
    {skin::frequencyKnobBounds75, skin::resonanceKnobBounds75, skin::bandwidthKnobBounds75, skin::mixKnobBounds75,
     skin::driveKnobBounds75, skin::outputGainKnobBounds75},
    {skin::frequencyKnobBounds50, skin::resonanceKnobBounds50, skin::bandwidthKnobBounds50, skin::mixKnobBounds50,
     skin::driveKnobBounds50, skin::outputGainKnobBounds50},
}};
} // namespace

float scaleForWidth(int editorWidth) noexcept
{
    return static_cast<float>(editorWidth) / static_cast<float>(skin::editorSize.width);
}

std::optional<skin::Size> editorSizeForScale(float scale) noexcept
{
    // Exact comparison works because 0.75 and 0.5 are exact in float, so the values from
    // scaleForGuiSize match.
    if (scale == 1.0f || scale == 0.75f || scale == 0.5f)
        return skin::Size{scaled(skin::editorSize.width, scale), scaled(skin::editorSize.height, scale)};
    return std::nullopt;
}

float messageFontHeightForScale(float scale) noexcept
{
    // std::round rounds halves away from zero: at 75 % a height of 18 gives 13.5, which becomes
    // 14.
    return std::round(scale * skin::messageFontHeight);
}

KnobBucket knobBucketForWidth(int editorWidth) noexcept
{
    const float s = scaleForWidth(editorWidth);
    // The two windows, 0.65–0.85 and 0.4–0.6, do not overlap. A scale of 0.62 picks half, 0.63
    // falls back to full, and so does 0.9.
    if (std::abs(s - 0.75f) <= 0.1f)
        return KnobBucket::threeQuarters;
    if (std::abs(s - 0.5f) <= 0.1f)
        return KnobBucket::half;
    return KnobBucket::full;
}

EditorLayout editorLayout(int editorWidth) noexcept
{
    const float s = scaleForWidth(editorWidth);
    const auto& knobs = knobTables[static_cast<std::size_t>(knobBucketForWidth(editorWidth))];

    // Value-initialised, so any field not set below stays an all-zero rectangle.
    EditorLayout result{};
    result.frequencyKnob = knobs.frequency;
    result.resonanceKnob = knobs.resonance;
    result.bandwidthKnob = knobs.bandwidth;
    result.mixKnob = knobs.mix;
    result.driveKnob = knobs.drive;
    result.outputGainKnob = knobs.outputGain;

    // The row is built around its middle column from separately truncated terms, so that it stays centred and evenly
    // spaced at every size.
    constexpr int middleColumn = skin::styleButtonCount / 2;
    // This is the middle button's left edge. The native half-width is halved in integers first,
    // then each term is scaled and truncated on its own.
    const int middleLeft = scaled(skin::editorSize.width / 2, s) - scaled(skin::styleButtonSide / 2, s);
    const int pitch = scaled(skin::styleRowPitch, s);
    const int top = scaled(skin::styleRowTop, s);
    const int side = scaled(skin::styleButtonSide, s);
    for (std::size_t index = 0; index < result.styleButtons.size(); ++index)
    {
        // styleButtonColumns maps a style index to its column, so the on-screen order can differ
        // from the index order.
        const int column = skin::styleButtonColumns[index];
        // With seven buttons middleColumn is 3, so column 0 sits three pitches left of the middle
        // button and column 6 three to its right.
        result.styleButtons[index] = {middleLeft + (column - middleColumn) * pitch, top, side, side};
    }

    // Each coordinate and size is truncated on its own, so a scaled right edge can differ by one
    // from the truncated product of the native right edge.
    result.bypassButton = scaled(skin::bypassButtonBounds, s);
    result.resizerButton = scaled(skin::resizerButtonBounds, s);
    result.presetsLeftButton = scaled(skin::presetsLeftButtonBounds, s);
    result.presetsRightButton = scaled(skin::presetsRightButtonBounds, s);
    result.toggleSwitchLeft = scaled(skin::toggleSwitchLeftBounds, s);
    result.toggleSwitchRight = scaled(skin::toggleSwitchRightBounds, s);
    result.meter = scaled(skin::meterBounds, s);
    result.presetsMenuButton = scaled(skin::presetsMenuButtonBounds, s);
    result.messageLabel = scaled(skin::messageLabelBounds, s);
    return result;
}

} // namespace zundrel::layout
