/*
 * Pins the editor layout to literal numbers. editorLayout(width) gives one rectangle per child.
 * These are compared field by field against a written table at the widths 1140, 855 and 570, and
 * the seven style buttons against a centred row. Widths between the sizes are checked against the
 * knob-bucket rule, and the scale helpers are checked for the three GUI sizes and for values
 * outside them.
 */
#include <gtest/gtest.h>

#include "editor/EditorLayout.h"

#include <string>
#include <vector>

namespace
{
using zundrel::skin::Rect;
namespace layout = zundrel::layout;

// Holds one child's expected rectangle at 100 %, 75 % and 50 %; the loop picks one by the width
// 1140, 855 or 570.
struct Expected
{
    const char* child;
    Rect full;
    Rect threeQuarters;
    Rect half;
};

// The published placement of every child at the three sizes, written out rather than computed.
const std::vector<Expected> expectedBounds{
    {"frequencyKnob", {102, 149, 95, 95}, {76, 112, 72, 72}, {51, 75, 48, 48}},
    {"bandwidthKnob", {269, 149, 95, 95}, {202, 112, 72, 72}, {134, 75, 48, 48}},
    {"driveKnob", {776, 149, 95, 95}, {582, 112, 72, 72}, {388, 75, 48, 48}},
    {"outputGainKnob", {943, 149, 95, 95}, {707, 112, 72, 72}, {472, 75, 48, 48}},
    {"resonanceKnob", {199, 282, 66, 65}, {149, 211, 50, 49}, {100, 141, 33, 32}},
    {"mixKnob", {874, 282, 66, 65}, {655, 211, 50, 49}, {437, 141, 33, 32}},
    {"bypassButton", {68, 18, 39, 57}, {51, 13, 29, 42}, {34, 9, 19, 28}},
    {"resizerButton", {302, 15, 32, 32}, {226, 11, 24, 24}, {151, 7, 16, 16}},
    {"presetsLeftButton", {389, 18, 29, 29}, {291, 13, 21, 21}, {194, 9, 14, 14}},
    {"presetsRightButton", {724, 18, 29, 29}, {543, 13, 21, 21}, {362, 9, 14, 14}},
    {"toggleSwitchLeft", {214, 99, 46, 25}, {160, 74, 34, 18}, {107, 49, 23, 12}},
    {"toggleSwitchRight", {880, 99, 46, 25}, {660, 74, 34, 18}, {440, 49, 23, 12}},
    {"meter", {477, 177, 191, 87}, {357, 132, 143, 65}, {238, 88, 95, 43}},
    {"presetsMenuButton", {432, 18, 277, 28}, {324, 13, 207, 21}, {216, 9, 138, 14}},
    {"messageLabel", {434, 94, 277, 30}, {325, 70, 207, 22}, {217, 47, 138, 15}},
};

// Looks a child up by the name the table uses. An unknown name records a failure and returns an
// empty rectangle, so a misspelt table entry fails the test instead of being skipped.
Rect childOf(const layout::EditorLayout& l, const std::string& child)
{
    const std::vector<std::pair<std::string, Rect>> children{
        {"frequencyKnob", l.frequencyKnob},
        {"bandwidthKnob", l.bandwidthKnob},
        {"driveKnob", l.driveKnob},
        {"outputGainKnob", l.outputGainKnob},
        {"resonanceKnob", l.resonanceKnob},
        {"mixKnob", l.mixKnob},
        {"bypassButton", l.bypassButton},
        {"resizerButton", l.resizerButton},
        {"presetsLeftButton", l.presetsLeftButton},
        {"presetsRightButton", l.presetsRightButton},
        {"toggleSwitchLeft", l.toggleSwitchLeft},
        {"toggleSwitchRight", l.toggleSwitchRight},
        {"meter", l.meter},
        {"presetsMenuButton", l.presetsMenuButton},
        {"messageLabel", l.messageLabel},
    };
    for (const auto& [name, rect] : children)
        if (name == child)
            return rect;
    ADD_FAILURE() << "no child " << child;
    return {};
}

// Uses four separate checks, so a failure names the coordinate that is off.
void expectRect(Rect actual, Rect expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
}

TEST(EditorLayout, EveryChildAtTheThreeSizes)
{
    for (const int width : {1140, 855, 570})
    {
        SCOPED_TRACE(width);
        const auto l = layout::editorLayout(width);
        for (const auto& e : expectedBounds)
        {
            SCOPED_TRACE(e.child);
            expectRect(childOf(l, e.child), width == 1140 ? e.full : width == 855 ? e.threeQuarters : e.half);
        }
    }
}

TEST(EditorLayout, StyleRowIsCentredWithRedInTheMiddle)
{
    struct Row
    {
        int width;
        int middleLeft;
        int pitch;
        int top;
        int side;
    };
    // Style index order: red, green, blue, teal, white, purple, orange; columns from the left: teal, white, blue,
    // red, green, orange, purple.
    const std::array<int, 7> columnOffset{0, 1, -1, -3, -2, 3, 2};
    // middleLeft is the left edge of red, which has offset 0, and each column moves by pitch. At
    // 1140 the buttons are 48 wide with 12 pixels between them, and red's centre 546 + 24 = 570 is
    // half of 1140.
    for (const auto& row : {Row{1140, 546, 60, 299, 48}, Row{855, 409, 45, 224, 36}, Row{570, 273, 30, 149, 24}})
    {
        SCOPED_TRACE(row.width);
        const auto l = layout::editorLayout(row.width);
        for (std::size_t index = 0; index < 7; ++index)
            expectRect(l.styleButtons[index],
                       {row.middleLeft + columnOffset[index] * row.pitch, row.top, row.side, row.side});
    }
    const auto full = layout::editorLayout(1140);
    // Teal has offset −3, so it starts at 546 − 3 × 60 = 366. Purple has offset 3, so it ends at
    // 546 + 180 + 48 = 774.
    EXPECT_EQ(full.styleButtons[3].x, 366) << "teal starts the row";
    EXPECT_EQ(full.styleButtons[5].right(), 774) << "purple ends it";
}

TEST(EditorLayout, KnobBucketOfWidthsBetweenTheSizes)
{
    using B = layout::KnobBucket;
    // Within 0.1 of 0.75 or 0.5 (the 75 % test first); the gaps between the sizes use the 100 % table.
    const std::vector<std::pair<int, B>> cases{
        {1140, B::full}, {855, B::threeQuarters}, {750, B::threeQuarters}, {960, B::threeQuarters},
        {1000, B::full}, {570, B::half},          {460, B::half},          {680, B::half},
        {690, B::full},  {400, B::full},          {2280, B::full},         {0, B::full},
    };
    // Each width is taken as a fraction of 1140. 750/1140 ≈ 0.66 and 960/1140 ≈ 0.84 are within
    // 0.1 of 0.75. 460/1140 ≈ 0.40 and 680/1140 ≈ 0.60 are within 0.1 of 0.5. 690/1140 ≈ 0.605
    // misses both and falls back to full, as do 0, 400 and 2280.
    for (const auto& [width, bucket] : cases)
        EXPECT_EQ(layout::knobBucketForWidth(width), bucket) << width;

    // A forced width between the sizes: knobs from the 100 % table, everything else proportional.
    const auto l = layout::editorLayout(1000);
    expectRect(l.frequencyKnob, {102, 149, 95, 95});
    // The meter is scaled by 1000/1140: x 477 becomes about 418.4, kept as 418, and width 191
    // becomes 167.
    expectRect(l.meter, {418, 155, 167, 76});
}

TEST(EditorLayout, ScalesSizesAndFonts)
{
    // Sizes 1, 2 and 3 map to 100, 75 and 50 %. Any other value, including 0 and negatives, falls
    // back to 100 %.
    EXPECT_EQ(layout::scaleForGuiSize(1), 1.0f);
    EXPECT_EQ(layout::scaleForGuiSize(2), 0.75f);
    EXPECT_EQ(layout::scaleForGuiSize(3), 0.5f);
    for (const int other : {0, -1, 4, 7})
        EXPECT_EQ(layout::scaleForGuiSize(other), 1.0f) << other;

    const std::vector<std::tuple<float, int, int, float>> sizes{
        {1.0f, 1140, 400, 18.0f}, {0.75f, 855, 300, 14.0f}, {0.5f, 570, 200, 9.0f}};
    for (const auto& [scale, width, height, font] : sizes)
    {
        // Only the three known scales have an editor size. 0.8 and 0 give an empty optional, which
        // callers must check before use.
        const auto size = layout::editorSizeForScale(scale);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, width);
        EXPECT_EQ(size->height, height);
        EXPECT_EQ(layout::messageFontHeightForScale(scale), font);
    }
    EXPECT_FALSE(layout::editorSizeForScale(0.8f).has_value());
    EXPECT_FALSE(layout::editorSizeForScale(0.0f).has_value());

    // The preset name box scales with the rest: 483 × 0.75 = 362.25 becomes 362, and 483 × 0.5 =
    // 241.5 becomes 241.
    expectRect(layout::presetNameBoxForScale(1.0f), {483, 21, 180, 26});
    expectRect(layout::presetNameBoxForScale(0.75f), {362, 15, 135, 19});
    expectRect(layout::presetNameBoxForScale(0.5f), {241, 10, 90, 13});
}
} // namespace
