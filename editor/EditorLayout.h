#pragma once

// Where every child of the editor sits, as a pure function of the editor's width. The editor exists at 100, 75 and
// 50 % of its native size: knobs take the bounds listed for their size bucket (each exactly a filmstrip frame), the
// style buttons form a row built from truncated terms, and every other child is its native rectangle scaled and
// truncated. All numbers come from SkinGeometry.h.

#include "editor/SkinGeometry.h"

#include <array>
#include <optional>

namespace zundrel::layout
{

// The scale of a stored size index (the processor's guiSize): 3 gives 50 %, 2 gives 75 %, anything else 100 %.
constexpr float scaleForGuiSize(int guiSize) noexcept
{
    if (guiSize == 3)
        return 0.5f;
    if (guiSize == 2)
        return 0.75f;
    return 1.0f;
}

// The editor's size at one of the three scales (exactly 1.0, 0.75 or 0.5); none for any other value.
std::optional<skin::Size> editorSizeForScale(float scale) noexcept;

// The message label's font height at a scale: 18 × scale rounded half away from zero (18, 14 or 9).
float messageFontHeightForScale(float scale) noexcept;

// v × scale computed in single precision and truncated toward zero, the rule every scaled coordinate follows.
constexpr int scaled(int v, float scale) noexcept
{
    return static_cast<int>(static_cast<float>(v) * scale);
}

constexpr skin::Rect scaled(skin::Rect r, float scale) noexcept
{
    return {scaled(r.x, scale), scaled(r.y, scale), scaled(r.width, scale), scaled(r.height, scale)};
}

// Which filmstrip size the knobs are laid out for. A width between the three sizes (a host forcing another size)
// uses the 75 % or 50 % table only within 0.1 of those scales, and the 100 % table otherwise.
enum class KnobBucket
{
    full,
    threeQuarters,
    half
};

KnobBucket knobBucketForWidth(int editorWidth) noexcept;

struct EditorLayout
{
    skin::Rect frequencyKnob;
    skin::Rect resonanceKnob;
    skin::Rect bandwidthKnob;
    skin::Rect mixKnob;
    skin::Rect driveKnob;
    skin::Rect outputGainKnob;
    // By style index (0 Radiant Curve ... 6 Sizzle), not by column.
    std::array<skin::Rect, skin::styleButtonCount> styleButtons;
    skin::Rect bypassButton;
    skin::Rect resizerButton;
    skin::Rect presetsLeftButton;
    skin::Rect presetsRightButton;
    skin::Rect toggleSwitchLeft;
    skin::Rect toggleSwitchRight;
    skin::Rect meter;
    skin::Rect presetsMenuButton;
    skin::Rect messageLabel;
};

EditorLayout editorLayout(int editorWidth) noexcept;

// The scale of an editor width: the width over the native width (exactly 1.0, 0.75 or 0.5 at the three sizes).
float scaleForWidth(int editorWidth) noexcept;

// The box the preset name is painted into at a scale.
constexpr skin::Rect presetNameBoxForScale(float scale) noexcept
{
    return scaled(skin::presetNameBox, scale);
}

// The keyboard focus ring: a rounded outline around a control, its gap, line and corners scaled with the editor.
struct FocusRing
{
    skin::Rect bounds;
    float lineThickness;
    float cornerSize;
};

inline constexpr int focusRingGap = 3;
inline constexpr float focusRingLine = 2.0f;
inline constexpr float focusRingCorner = 5.0f;

constexpr FocusRing focusRingAround(skin::Rect control, float scale) noexcept
{
    const int gap = scaled(focusRingGap, scale);
    const float line = focusRingLine * scale < 1.0f ? 1.0f : focusRingLine * scale;
    return {{control.x - gap, control.y - gap, control.width + 2 * gap, control.height + 2 * gap},
            line,
            focusRingCorner * scale};
}

} // namespace zundrel::layout
