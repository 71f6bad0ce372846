#include <gtest/gtest.h>

#include "editor/EditorLayout.h"
#include "tests/unit/WindowTestSupport.h"

// The keyboard focus in a real window: a click leaves the keys to the host, Tab walks the controls with a ring
// drawn around the focused one, and arrow keys turn only a knob that Tab reached. Keys and clicks go through the
// window's peer, as the window system delivers them. Pictures of the ring go to the build folder (screenshots/).

namespace
{
using Access = EditorTestAccess;
using Editor = QmSaturationPluginAudioProcessorEditor;
using zundrel::messages::Knob;

// A key as the window system delivers it: to the focused component, or with none to the window's own.
bool press(Editor& e, int keyCode, juce::ModifierKeys modifiers = {})
{
    auto* peer = e.getPeer();
    const bool used = peer != nullptr && peer->handleKeyPress(juce::KeyPress(keyCode, modifiers, 0));
    pumpMessages(10);
    return used;
}

// Whether the component has the keyboard focus once the window system's focus events have arrived.
bool eventuallyFocused(juce::Component& component)
{
    for (int i = 0; i < 25 && !component.hasKeyboardFocus(false); ++i)
        pumpMessages(20);
    return component.hasKeyboardFocus(false);
}

// Presses Tab until target has the focus; false if it never gets it. The order itself is checked by
// EditorAccessibility.TabFollowsThePanelAsItReads; here the window system's focus events on a shared virtual display
// may hand the focus back to the window's previous control between two presses.
bool tabTo(Editor& e, juce::Component& target)
{
    for (int i = 0; i < 40 && !target.hasKeyboardFocus(false); ++i)
        press(e, juce::KeyPress::tabKey);
    return eventuallyFocused(target);
}

// Presses Shift-Tab with nothing but the editor focused until target has the focus; false if a press is not used, or
// if target never gets the focus or another control does. As in tabTo, a late focus event of the window system may hand
// the focus back to the editor after a press; the press is then made again, from nothing focused as before.
bool shiftTabFromNothingTo(Editor& e, juce::Component& target)
{
    for (int i = 0; i < 5 && e.hasKeyboardFocus(false); ++i)
    {
        if (!press(e, juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier))
            return false;
        if (eventuallyFocused(target))
            return true;
    }
    return false;
}

double positionOf(juce::Slider& knob)
{
    return knob.valueToProportionOfLength(knob.getValue());
}

juce::Image render(Editor& e)
{
    return e.createComponentSnapshot(e.getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
}

// The pixels of a and b that differ, as the smallest rectangle around them; empty when none do.
juce::Rectangle<int> changedArea(const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> area;
    bool any = false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
            {
                const juce::Rectangle<int> pixel(x, y, 1, 1);
                area = any ? area.getUnion(pixel) : pixel;
                any = true;
            }
    return area;
}

class EditorFocus : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { ASSERT_TRUE(haveDisplay()) << "needs a display: run under tests/with-xvfb.sh"; }
};
} // namespace

TEST_P(EditorFocus, AClickedKnobLeavesTheArrowKeysAlone)
{
    ShownEditor e(GetParam());
    auto& frequency = Access::knob(*e, Knob::frequency);
    frequency.setValue(1000.0, juce::sendNotificationSync);
    const double before = positionOf(frequency);

    clickOn(frequency);
    EXPECT_FALSE(frequency.hasKeyboardFocus(false)) << "a click takes no keyboard focus";
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(press(*e, juce::KeyPress::leftKey)) << "the key is left for the host";
    EXPECT_EQ(positionOf(frequency), before);

    // A button keeps none either.
    clickOn(Access::leftSwitch(*e));
    EXPECT_FALSE(Access::leftSwitch(*e).hasKeyboardFocus(false));
}

TEST_P(EditorFocus, TabReachesAKnobWhoseArrowsThenTurnItOneFrame)
{
    ShownEditor e(GetParam());
    auto& frequency = Access::knob(*e, Knob::frequency);
    frequency.setValue(1000.0, juce::sendNotificationSync);
    const double before = positionOf(frequency);

    ASSERT_TRUE(e->hasKeyboardFocus(false)) << "the editor holds the keyboard, no control";
    ASSERT_TRUE(tabTo(*e, frequency));

    EXPECT_TRUE(press(*e, juce::KeyPress::leftKey));
    // One frame less, within the whole hertz the parameter keeps.
    EXPECT_NEAR(positionOf(frequency), before - 1.0 / 127.0, 2e-4);

    // Shift-Tab leaves the knob, whose arrows then no longer turn it.
    EXPECT_TRUE(press(*e, juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier));
    EXPECT_FALSE(frequency.hasKeyboardFocus(false));

    // After a click, the knob no longer takes the arrows, even when Tab had reached it.
    clickOn(frequency);
    const double afterClick = positionOf(frequency);
    EXPECT_FALSE(press(*e, juce::KeyPress::leftKey));
    EXPECT_EQ(positionOf(frequency), afterClick);
}

TEST_P(EditorFocus, ShiftTabFromNothingFocusedStartsAtTheLastControl)
{
    ShownEditor e(GetParam());
    ASSERT_TRUE(e->hasKeyboardFocus(false)) << "the editor holds the keyboard, no control";
    EXPECT_TRUE(shiftTabFromNothingTo(*e, Access::knob(*e, Knob::mix)));
    EXPECT_FALSE(press(*e, 'a')) << "other keys are left for the host";
}

TEST_P(EditorFocus, TheRingIsDrawnAroundTheFocusedControlAndGoesAfterAClick)
{
    const auto scale = zundrel::layout::scaleForGuiSize(GetParam());
    ShownEditor e(GetParam());
    const auto plain = render(*e);

    ASSERT_TRUE(e->hasKeyboardFocus(false)) << "the editor holds the keyboard, no control";
    auto& drive = Access::knob(*e, Knob::drive);
    ASSERT_TRUE(tabTo(*e, drive));
    const auto ringed = render(*e);

    const auto b = drive.getBounds();
    const auto ring = zundrel::layout::focusRingAround({b.getX(), b.getY(), b.getWidth(), b.getHeight()}, scale);
    const juce::Rectangle<int> ringBounds(ring.bounds.x, ring.bounds.y, ring.bounds.width, ring.bounds.height);
    const auto changed = changedArea(plain, ringed);
    EXPECT_FALSE(changed.isEmpty()) << "a ring is drawn";
    EXPECT_TRUE(ringBounds.contains(changed)) << changed.toString() << " outside " << ringBounds.toString();
    EXPECT_GE(changed.getWidth(), b.getWidth()) << "it goes round the knob";
    EXPECT_GE(changed.getHeight(), b.getHeight());
    // It lies around the knob, not over the middle of its face.
    EXPECT_EQ(ringed.getPixelAt(b.getCentreX(), b.getCentreY()), plain.getPixelAt(b.getCentreX(), b.getCentreY()));

    const auto file = juce::File(ZUNDREL_BINARY_DIR)
                          .getChildFile("screenshots")
                          .getChildFile("focus-ring-" + juce::String(juce::roundToInt(scale * 100)) + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(ringed, out));

    clickOn(Access::knob(*e, Knob::outputGain));
    EXPECT_FALSE(drive.hasKeyboardFocus(false));
    EXPECT_TRUE(changedArea(plain, render(*e)).isEmpty()) << "the ring is gone after a click elsewhere";
}

INSTANTIATE_TEST_SUITE_P(Sizes, EditorFocus, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& param)
                         { return param.param == 1 ? std::string("At100") : std::string("At50"); });
