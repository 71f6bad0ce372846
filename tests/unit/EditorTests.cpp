/*
 * Checks the editor end to end: its layout at each stored size, how it follows a width forced by
 * the host, the messages that knobs and buttons post to the value label, round trips between knobs
 * and parameters, the hold count, fade timing, preset name refresh, the meter needle, repaint
 * areas, accessibility and tab order. Each test opens its own OpenEditor with the timer stopped.
 * The only things that advance frames are tick(), which calls timerCallback directly, and
 * pumpMessages(), which delivers queued messages such as clicks and notifications sent from other
 * threads. Host actions go through setValueNotifyingHost with real values converted to the
 * parameter's 0 to 1 range.
 */
#include <gtest/gtest.h>

#include "editor/EditorLayout.h"
#include "processor/PresetLocations.h"
#include "tests/unit/EditorTestAccess.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
using Access = EditorTestAccess;
using Editor = QmSaturationPluginAudioProcessorEditor;
using Processor = QmSaturationPluginAudioProcessor;
using zundrel::messages::Knob;
namespace id = zundrel::params;

void pumpMessages(int milliseconds = 30)
{
    // Runs the message loop for the given time, so that asynchronous callbacks have landed before
    // the test asserts anything.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// A click as the mouse or a screen reader makes it, delivered through the message loop.
void click(juce::Button& button)
{
    // triggerClick posts the click rather than running it at once, so the pump is what makes the
    // button act.
    button.triggerClick();
    pumpMessages();
}

float valueOf(Processor& p, const char* parameterId)
{
    // Reads the parameter's raw atomic, which holds the real value (hertz, decibels, style index)
    // rather than the 0 to 1 position.
    return p.apvts.getRawParameterValue(parameterId)->load();
}

void setFromHost(Processor& p, const char* parameterId, float realValue)
{
    auto* parameter = p.apvts.getParameter(parameterId);
    // Converts the real value into the parameter's own 0 to 1 mapping and notifies listeners on
    // the calling thread. This is why the tests check the label right after this call returns.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(realValue));
}

juce::String labelText(Editor& e)
{
    return Access::label(e).getText();
}

void tick(Editor& e, int times = 1)
{
    // Each call is one frame of the stopped timer, so a test that asks for n ticks gets exactly n
    // refreshes.
    for (int i = 0; i < times; ++i)
        e.timerCallback();
}

juce::Rectangle<int> toBounds(zundrel::skin::Rect r)
{
    // Converts a layout rectangle to a JUCE rectangle, so bounds can be compared with EXPECT_EQ.
    return {r.x, r.y, r.width, r.height};
}

TEST(EditorShell, OpensAtTheStoredSizeWithEveryChildInPlace)
{
    struct Case
    {
        int guiSize;
        int width;
        int height;
        float labelFont;
    };
    // Sizes 1, 2 and 3 give 1140 by 400, 855 by 300 and 570 by 200. The out-of-range sizes 7, 0
    // and -1 all fall back to the full 1140 by 400.
    for (const auto& c : {Case{1, 1140, 400, 18.0f}, Case{2, 855, 300, 14.0f}, Case{3, 570, 200, 9.0f},
                          Case{7, 1140, 400, 18.0f}, Case{0, 1140, 400, 18.0f}, Case{-1, 1140, 400, 18.0f}})
    {
        SCOPED_TRACE(c.guiSize);
        OpenEditor e(c.guiSize);
        pumpMessages();
        // The label starts as a single space, not an empty string.
        EXPECT_EQ(labelText(*e), " ") << "nothing to report until the first change";
        EXPECT_EQ(e->getWidth(), c.width);
        EXPECT_EQ(e->getHeight(), c.height);
        EXPECT_EQ(Access::label(*e).getFont().getHeight(), c.labelFont);
        // The meter's scale is the width over 1140, for example 855 / 1140 = 0.75.
        EXPECT_EQ(Access::meter(*e).getScale(), static_cast<float>(c.width) / 1140.0f);

        const auto l = zundrel::layout::editorLayout(c.width);
        const std::vector<std::pair<juce::Component*, zundrel::skin::Rect>> children{
            {&Access::knob(*e, Knob::frequency), l.frequencyKnob},
            {&Access::knob(*e, Knob::resonance), l.resonanceKnob},
            {&Access::knob(*e, Knob::bandwidth), l.bandwidthKnob},
            {&Access::knob(*e, Knob::mix), l.mixKnob},
            {&Access::knob(*e, Knob::drive), l.driveKnob},
            {&Access::knob(*e, Knob::outputGain), l.outputGainKnob},
            {&Access::bypassButton(*e), l.bypassButton},
            {&Access::resizerButton(*e), l.resizerButton},
            {&Access::presetsLeftButton(*e), l.presetsLeftButton},
            {&Access::presetsRightButton(*e), l.presetsRightButton},
            {&Access::leftSwitch(*e), l.toggleSwitchLeft},
            {&Access::rightSwitch(*e), l.toggleSwitchRight},
            {&Access::meter(*e), l.meter},
            {&Access::presetsMenuButton(*e), l.presetsMenuButton},
            {&Access::label(*e), l.messageLabel},
        };
        // Every child must sit exactly where the layout for this width puts it. The failure
        // message prints the child's title and name to identify it.
        for (const auto& [child, rect] : children)
            EXPECT_EQ(child->getBounds(), toBounds(rect)) << child->getTitle() << child->getName();
        for (int index = 0; index < 7; ++index)
            EXPECT_EQ(Access::styleButton(*e, index).getBounds(),
                      toBounds(l.styleButtons[static_cast<std::size_t>(index)]))
                << index;
        // The 15 listed children plus the 7 style buttons. An extra or missing child fails here
        // even if every listed bound is correct.
        EXPECT_EQ(e->getNumChildComponents(), 15 + 7);
    }

    // A few values from the published tables, so that the editor and its layout cannot drift together.
    OpenEditor threeQuarters(2);
    // Fixed numbers for the three-quarter and full sizes. They fail if the editor and editorLayout
    // both change in the same way.
    EXPECT_EQ(Access::knob(*threeQuarters, Knob::frequency).getBounds(), juce::Rectangle<int>(76, 112, 72, 72));
    EXPECT_EQ(Access::knob(*threeQuarters, Knob::resonance).getBounds(), juce::Rectangle<int>(149, 211, 50, 49));
    EXPECT_EQ(Access::bypassButton(*threeQuarters).getBounds(), juce::Rectangle<int>(51, 13, 29, 42));
    OpenEditor full(1);
    EXPECT_EQ(Access::styleButton(*full, 3).getX(), 366);
    EXPECT_EQ(Access::styleButton(*full, 5).getRight(), 774);
    EXPECT_EQ(Access::styleButton(*full, 0).getX(), 546) << "red is the middle button";
}

TEST(EditorShell, ShowingAgainReappliesTheStoredSizeOnTheNextTick)
{
    OpenEditor e(1);
    // Changing the stored size while the editor is hidden does not resize it, even after a tick.
    e.processor.guiSize.store(3);
    tick(*e);
    EXPECT_EQ(e->getWidth(), 1140) << "the stored size is applied only when the window is shown";

    // Becoming visible arms the next tick to apply stored size 3: 570 by 200 at scale 0.5.
    e->setVisible(true);
    tick(*e);
    EXPECT_EQ(e->getWidth(), 570);
    EXPECT_EQ(e->getHeight(), 200);
    EXPECT_EQ(Access::currentScale(*e), 0.5f);

    // Hidden and shown at an unchanged size: applied again, which changes nothing.
    e->setVisible(false);
    e->setVisible(true);
    tick(*e);
    EXPECT_EQ(e->getWidth(), 570);

    // A scale that is none of the three keeps the size and the scale.
    e->resizeTheGUI(0.8f);
    EXPECT_EQ(e->getWidth(), 570);
    EXPECT_EQ(Access::currentScale(*e), 0.5f);
    EXPECT_EQ(Access::label(*e).getFont().getHeight(), 9.0f);
}

// A host that keeps its own size (or forces any other) gets an editor drawn for the width it has: the meter, the
// label's font and the preset name follow it as the knobs and buttons do, and a host that accepts the size sees the
// sizes' own values.
TEST(EditorShell, EverythingFollowsTheWidthTheHostGives)
{
    struct Case
    {
        float chosenScale;
        int hostWidth;
        int hostHeight;
        float scale;
        float labelFont;
    };
    // Each case picks a scale, then the host imposes its own size. For example, choosing 0.5 while
    // the host keeps 1140 gives scale 1.0, and a host width of 1000 gives a scale of 1000 / 1140
    // (about 0.877) with a 16-point font.
    for (const auto& c :
         {Case{0.5f, 1140, 400, 1.0f, 18.0f}, Case{1.0f, 570, 200, 0.5f, 9.0f}, Case{0.75f, 855, 300, 0.75f, 14.0f},
          Case{0.5f, 1000, 351, 1000.0f / 1140.0f, 16.0f}, Case{1.0f, 1140, 400, 1.0f, 18.0f}})
    {
        SCOPED_TRACE(c.hostWidth);
        OpenEditor e(1);
        e->resizeTheGUI(c.chosenScale);
        // setSize comes after resizeTheGUI, so the host's width is the one the editor must follow.
        e->setSize(c.hostWidth, c.hostHeight);
        EXPECT_EQ(Access::currentScale(*e), c.scale);
        EXPECT_EQ(Access::meter(*e).getScale(), c.scale);
        EXPECT_EQ(Access::meter(*e).getBounds(), toBounds(zundrel::layout::editorLayout(c.hostWidth).meter));
        EXPECT_EQ(Access::label(*e).getFont().getHeight(), c.labelFont);
        // The preset name box is 180 wide at full scale, for example 90 at scale 0.5.
        EXPECT_EQ(zundrel::layout::presetNameBoxForScale(Access::currentScale(*e)).width,
                  static_cast<int>(180.0f * c.scale));
    }
}

TEST(EditorControls, KnobsShowTheirValueAndFillTheMirrors)
{
    struct Case
    {
        Knob knob;
        double value;
        const char* message;
        // Pointer to the processor's atomic mirror that the knob must update. Output gain has
        // none, so only its label is checked.
        std::atomic<float> Processor::*mirror;
    };
    // 439.6 Hz is reported as 440, because frequency text is shown in whole hertz. The drive knob
    // fills cachedInputGain.
    const std::vector<Case> cases{
        {Knob::frequency, 439.6, "Frequency 440 Hz", &Processor::cachedFrequency},
        {Knob::bandwidth, 5000.0, "Bandwidth 5000 Hz", &Processor::cachedBandwidth},
        {Knob::resonance, 0.29, "Resonance 29 %", &Processor::cachedResonance},
        {Knob::mix, 0.5, "Mix 50 %", &Processor::cachedMix},
        {Knob::drive, 0.12, "Drive 12 %", &Processor::cachedInputGain},
        {Knob::outputGain, -6.0, "Output Gain -6.0 dB", nullptr},
    };
    OpenEditor e;
    pumpMessages();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        auto& knob = Access::knob(*e, c.knob);
        // Synchronous notification runs the slider's listeners before setValue returns, so the
        // label and mirror can be checked immediately.
        knob.setValue(c.value, juce::sendNotificationSync);
        EXPECT_EQ(labelText(*e), c.message);
        // Knob messages are shown at opacity 0.6. The tolerance is half of one 8-bit opacity step.
        EXPECT_NEAR(Access::label(*e).getAlpha(), 0.6f, 0.5f / 255.0f);
        if (c.mirror != nullptr)
        {
            EXPECT_EQ((e.processor.*c.mirror).load(), static_cast<float>(knob.getValue()));
        }
    }
    // About 440 Hz, not 439.6, because the attachment hands the knob's value to the frequency
    // parameter.
    EXPECT_NEAR(valueOf(e.processor, id::frequency), 440.0f, 0.5f) << "the attachment passes the knob on";
    EXPECT_NEAR(valueOf(e.processor, id::outputGain), -6.0f, 1e-6f);
}

// A host that echoes the values back through its own number format (as VST3 hosts do when they sync the
// controller) moves the knobs by rounding errors: nothing to report. A real change from outside is reported.
TEST(EditorControls, KnobChangesFromOutsideAreShownOnlyWhenTheirValueTextChanges)
{
    OpenEditor e;
    pumpMessages();
    for (const auto knob : zundrel::messages::allKnobs)
    {
        // Picks each knob's parameter. The drive knob's parameter is inputGain.
        auto* parameter = e.processor.apvts.getParameter(knob == Knob::frequency   ? id::frequency
                                                         : knob == Knob::resonance ? id::resonance
                                                         : knob == Knob::bandwidth ? id::bandwidth
                                                         : knob == Knob::mix       ? id::mix
                                                         : knob == Knob::drive     ? id::inputGain
                                                                                   : id::outputGain);
        const double echoed = static_cast<double>(parameter->getValue());
        // Scales each knob's current position by 1 + 1e-6, a change too small to alter the value
        // text. The label must therefore stay at its initial single space.
        parameter->setValueNotifyingHost(static_cast<float>(echoed * (1.0 + 1e-6)));
    }
    pumpMessages();
    EXPECT_EQ(labelText(*e), " ");

    // A change from outside that alters the value text is reported at once.
    setFromHost(e.processor, id::outputGain, -6.0f);
    EXPECT_EQ(labelText(*e), "Output Gain -6.0 dB");

    // The user always gets an answer, even when the text stays the same.
    auto& output = Access::knob(*e, Knob::outputGain);
    // Blanks the label, so the next check proves that a new message was written.
    Access::label(*e).setText(" ", juce::dontSendNotification);
    {
        // A drag gesture marks the change as the user's own. -5.99 still reads "-6.0 dB", the same
        // text as before, yet it is reported.
        const juce::Slider::ScopedDragNotification gesture(output);
        output.setValue(-5.99, juce::sendNotificationSync);
    }
    EXPECT_EQ(labelText(*e), "Output Gain -6.0 dB");
}

TEST(EditorControls, StyleButtonsSelectExactlyOneStyle)
{
    OpenEditor e;
    auto& white = Access::styleButton(*e, 4);
    // Clicking index 4 writes style 4 to the parameter. The click's own message is the one left in
    // the label.
    click(white);
    EXPECT_EQ(valueOf(e.processor, id::saturationStyle), 4.0f);
    EXPECT_EQ(labelText(*e), "Blaze harmonic saturation") << "the click message replaces the parameter's";
    // Exactly one style button is on: the one just clicked.
    for (int index = 0; index < 7; ++index)
        EXPECT_EQ(Access::styleButton(*e, index).getToggleState(), index == 4) << index;

    // Clicking the selected button keeps it selected and writes the same style again.
    Access::label(*e).setText("", juce::dontSendNotification);
    click(white);
    EXPECT_TRUE(white.getToggleState());
    EXPECT_EQ(valueOf(e.processor, id::saturationStyle), 4.0f);
    EXPECT_EQ(labelText(*e), "Blaze harmonic saturation");

    // The host changes the style: the buttons follow and the label names it.
    setFromHost(e.processor, id::saturationStyle, 6.0f);
    EXPECT_EQ(labelText(*e), "Sizzle Saturation");
    for (int index = 0; index < 7; ++index)
        EXPECT_EQ(Access::styleButton(*e, index).getToggleState(), index == 6) << index;
}

TEST(EditorControls, SwitchesToggleTheirParametersAndSayWhatTheyDid)
{
    OpenEditor e;
    // The right switch's message depends on clippingOn, so it must start false.
    ASSERT_FALSE(e.processor.clippingOn.load());

    struct Step
    {
        juce::Button& (*button)(Editor&);
        const char* parameterId;
        float after;
        const char* message;
    };
    // Each click flips its parameter. A bypass value of 0 means bypassed. While clipping is off,
    // the right switch still toggles its parameter but gives the same hint both ways.
    const std::vector<Step> steps{
        {&Access::bypassButton, id::bypass, 0.0f, "Plugin bypassed"},
        {&Access::bypassButton, id::bypass, 1.0f, "Plugin active"},
        {&Access::leftSwitch, id::toggleLeft, 0.0f, "Post filter"},
        {&Access::leftSwitch, id::toggleLeft, 1.0f, "Pre filter"},
        {&Access::rightSwitch, id::toggleRight, 1.0f, "Enable clipping in Settings"},
        {&Access::rightSwitch, id::toggleRight, 0.0f, "Enable clipping in Settings"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.message);
        auto& button = step.button(*e);
        click(button);
        EXPECT_EQ(valueOf(e.processor, step.parameterId), step.after);
        EXPECT_EQ(button.getToggleState(), step.after > 0.5f);
        EXPECT_EQ(labelText(*e), step.message);
        // Switch messages are shown at opacity 0.8, brighter than the knobs' 0.6.
        EXPECT_NEAR(Access::label(*e).getAlpha(), 0.8f, 0.5f / 255.0f);
    }

    // With clipping enabled the right switch names the curve.
    setFromHost(e.processor, id::clippingFlag, 1.0f);
    EXPECT_EQ(labelText(*e), "Clipping now enabled");
    e.processor.refreshMirrors();
    click(Access::rightSwitch(*e));
    EXPECT_EQ(labelText(*e), "Hard clipping on");
    click(Access::rightSwitch(*e));
    EXPECT_EQ(labelText(*e), "Soft clipping on");
    setFromHost(e.processor, id::clippingFlag, 0.0f);
    EXPECT_EQ(labelText(*e), "Clipping now disabled");
}

TEST(EditorControls, HoldCountSwallowsExactlyNineMessages)
{
    OpenEditor e;
    pumpMessages();
    auto& drive = Access::knob(*e, Knob::drive);

    // Messages from every source count: knobs, switches, style buttons, parameter callbacks.
    Access::holdCount(*e) = 9;
    for (int i = 1; i <= 3; ++i)
    {
        drive.setValue(i / 100.0, juce::sendNotificationSync);
        click(Access::bypassButton(*e));
        e->updateCurrentValueLabelWithString("held", 0.8f);
    }
    EXPECT_EQ(Access::holdCount(*e), 0);
    EXPECT_EQ(labelText(*e), " ");
    drive.setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(labelText(*e), "Drive 50 %") << "the tenth message is shown";
    // Three clicks flip bypass from active to 0, so a held message still changed the state it
    // would have reported.
    EXPECT_NEAR(valueOf(e.processor, id::bypass), 0.0f, 0.0f) << "swallowed messages still change what they report";
}

TEST(EditorControls, DoubleClickReturnsAKnobToItsDefault)
{
    OpenEditor e;
    auto& mix = Access::knob(*e, Knob::mix);
    // The parameter holds steps of 1/127, so 0.2 lands on 25/127 (0.2 × 127 = 25.4).
    mix.setValue(0.2, juce::sendNotificationSync);
    ASSERT_NEAR(valueOf(e.processor, id::mix), 25.0f / 127.0f, 1e-6f);

    // A synthetic event with a click count of 2, aimed at the mix knob and handed straight to its
    // double-click handler.
    const juce::MouseEvent doubleClick(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &mix, &mix, juce::Time::getCurrentTime(), {},
                                       juce::Time::getCurrentTime(), 2, false);
    mix.mouseDoubleClick(doubleClick);
    EXPECT_NEAR(valueOf(e.processor, id::mix), 84.0f / 127.0f, 1e-6f);
}

// The frequency and bandwidth knobs turn logarithmically (start × (end / start)^position) while their parameters
// keep their own skewed mapping in whole hertz: the value, not the position, passes between them. The percentage
// knobs step by 0.01.
TEST(EditorControls, KnobRangesHandTheParametersTheValuesTheyShow)
{
    struct Case
    {
        Knob knob;
        const char* parameterId;
        double end;
    };
    OpenEditor e;
    for (const auto& c : {Case{Knob::frequency, id::frequency, 20000.0}, Case{Knob::bandwidth, id::bandwidth, 19000.0}})
    {
        auto& knob = Access::knob(*e, c.knob);
        auto* parameter = e.processor.apvts.getParameter(c.parameterId);
        EXPECT_EQ(knob.getMinimum(), 20.0);
        EXPECT_EQ(knob.getMaximum(), c.end);
        EXPECT_EQ(knob.getInterval(), 0.0);
        // The expected value is 20 × (end / 20)^position. For frequency at 0.5 this gives 20 ×
        // √1000 ≈ 632.46, which the parameter stores as 632.
        for (const double position : {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0})
        {
            SCOPED_TRACE(knob.getTitle() + " at " + juce::String(position));
            const double expected = 20.0 * std::pow(c.end / 20.0, position);
            EXPECT_NEAR(knob.valueToProportionOfLength(expected), position, 1e-9);
            knob.setValue(knob.proportionOfLengthToValue(position), juce::sendNotificationSync);
            // The parameter keeps whole hertz and hands the knob back the value it holds.
            const float value = valueOf(e.processor, c.parameterId);
            EXPECT_EQ(value, std::round(static_cast<float>(expected)));
            // The knob then reads back the parameter's whole-hertz value (632), not the value it
            // was set to.
            EXPECT_EQ(knob.getValue(), static_cast<double>(value));
            EXPECT_NEAR(parameter->getValue(), parameter->convertTo0to1(value), 1e-6f) << "under its own mapping";
        }
    }
    // The last position, 1.0, leaves bandwidth at exactly its top, 19000.
    EXPECT_EQ(valueOf(e.processor, id::bandwidth), 19000.0f) << "the knob's end is the parameter's";

    for (const auto knob : {Knob::resonance, Knob::mix, Knob::drive})
    {
        auto& slider = Access::knob(*e, knob);
        SCOPED_TRACE(slider.getTitle());
        // The interval is 0.01f widened to double, so the comparison must use that value rather
        // than the literal 0.01.
        EXPECT_EQ(slider.getInterval(), static_cast<double>(0.01f));
        // 0.1234 snaps to 0.12, and 0.996 snaps to 1.0.
        slider.setValue(0.1234, juce::sendNotificationSync);
        EXPECT_NEAR(slider.getValue(), 0.12, 1e-6);
        slider.setValue(0.996, juce::sendNotificationSync);
        EXPECT_NEAR(slider.getValue(), 1.0, 1e-6);
    }
}

TEST(EditorControls, ArrowKeysMoveAFocusedKnobOneFrame)
{
    OpenEditor e;
    for (const auto knob : zundrel::messages::allKnobs)
    {
        auto& slider = Access::knob(*e, knob);
        SCOPED_TRACE(slider.getTitle());
        // The knob takes keyboard focus, but a mouse click does not give it focus.
        EXPECT_TRUE(slider.getWantsKeyboardFocus());
        EXPECT_FALSE(slider.getMouseClickGrabsKeyboardFocus());
        // Starts from the middle position, so steps in both directions have room.
        slider.setValue(slider.proportionOfLengthToValue(0.5), juce::sendNotificationSync);
        const double before = slider.valueToProportionOfLength(slider.getValue());

        // Keys reach a knob without the focus from the keyboard only when the host hands them on: it ignores them.
        EXPECT_FALSE(slider.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
        EXPECT_EQ(slider.valueToProportionOfLength(slider.getValue()), before);
        static_cast<juce::Component&>(slider).focusGained(juce::Component::focusChangedByMouseClick);
        EXPECT_FALSE(slider.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));

        // Tab gave it the focus, as the framework tells it.
        static_cast<juce::Component&>(slider).focusGained(juce::Component::focusChangedByTabKey);

        EXPECT_TRUE(slider.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
        const double up = slider.valueToProportionOfLength(slider.getValue());
        EXPECT_GT(up, before);
        // A single key step moves the knob less than 2/127 of its length.
        EXPECT_LT(up - before, 2.0 / 127.0);

        // One step up and two down leave the knob below its start, so the left and down keys both
        // move it down.
        EXPECT_TRUE(slider.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
        EXPECT_TRUE(slider.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
        EXPECT_LT(slider.valueToProportionOfLength(slider.getValue()), before);
        EXPECT_FALSE(slider.keyPressed(juce::KeyPress('a')));
    }
    // The knob's moves reach the parameter.
    auto& frequency = Access::knob(*e, Knob::frequency);
    // From the minimum, 20 Hz, a right arrow raises the frequency. The label reports the knob's
    // value rounded to whole hertz.
    frequency.setValue(20.0, juce::sendNotificationSync);
    static_cast<juce::Component&>(frequency).focusGained(juce::Component::focusChangedByTabKey);
    frequency.keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
    EXPECT_GT(valueOf(e.processor, id::frequency), 20.0f);
    EXPECT_EQ(labelText(*e), "Frequency " + juce::String(juce::roundToInt(frequency.getValue())) + " Hz");
}

// A host automates a parameter or restores its state on a thread of its own while the editor is open. The value
// reaches the processor's mirror with the next audio block, before the editor hears of it; it must stand as given.
TEST(EditorControls, ChangesFromAnotherThreadStandAsGiven)
{
    struct Change
    {
        const char* parameterId;
        float value;
    };
    const std::vector<Change> changes{
        {id::bypass, 0.0f},      {id::bypass, 1.0f},       {id::toggleLeft, 0.0f},      {id::toggleLeft, 1.0f},
        {id::toggleRight, 1.0f}, {id::toggleRight, 0.0f},  {id::saturationStyle, 5.0f}, {id::frequency, 1000.0f},
        {id::mix, 0.25f},        {id::clippingFlag, 1.0f},
    };
    // Runs twice: once bringing the mirrors up to date after every change, as an audio block
    // would, and once without that.
    for (const bool audioRuns : {true, false})
    {
        OpenEditor e;
        pumpMessages();
        for (const auto& change : changes)
        {
            SCOPED_TRACE(juce::String(change.parameterId) + " to " + juce::String(change.value) +
                         (audioRuns ? " with audio" : " without audio"));
            auto* parameter = e.processor.apvts.getParameter(change.parameterId);
            const float normalised = parameter->convertTo0to1(change.value);
            // The change comes from another thread and is finished (joined) before the message
            // loop runs. Any echo from the editor is therefore already queued when pumpMessages is
            // called.
            std::thread host([&] { parameter->setValueNotifyingHost(normalised); });
            host.join();
            if (audioRuns)
                e.processor.refreshMirrors();
            pumpMessages();

            // After the editor has reacted, the parameter still holds exactly what the other
            // thread set.
            EXPECT_EQ(parameter->getValue(), normalised);
        }
        // The final states: the bypass button matches its parameter, style 5 is selected, and the
        // last message is the one from clippingFlag.
        EXPECT_EQ(Access::bypassButton(*e).getToggleState(), valueOf(e.processor, id::bypass) > 0.5f);
        EXPECT_TRUE(Access::styleButton(*e, 5).getToggleState());
        EXPECT_EQ(labelText(*e), "Clipping now enabled");
        EXPECT_EQ(e.processor.cachedBypass.load(), valueOf(e.processor, id::bypass));

        // A click after outside changes still toggles from the state the switch shows.
        click(Access::leftSwitch(*e));
        EXPECT_EQ(valueOf(e.processor, id::toggleLeft), 0.0f);
        EXPECT_EQ(labelText(*e), "Post filter");
    }
}

TEST(EditorRefresh, MessagesFadeOneOpacityStepPerTick)
{
    OpenEditor e;
    // One opacity step of 1/255 per tick: 0.8 × 255 = 204 ticks and 0.6 × 255 = 153 ticks. One
    // tick short, the message is still visible. Two more ticks clear it to a single space at
    // opacity 0.
    for (const auto& [alpha, ticks] : {std::pair{0.8f, 204}, std::pair{0.6f, 153}})
    {
        SCOPED_TRACE(alpha);
        e->updateCurrentValueLabelWithString("Plugin active", alpha);
        tick(*e, ticks - 1);
        EXPECT_EQ(labelText(*e), "Plugin active");
        EXPECT_GT(Access::label(*e).getAlpha(), 0.0f);
        tick(*e, 2);
        EXPECT_EQ(labelText(*e), " ");
        EXPECT_EQ(Access::label(*e).getAlpha(), 0.0f);
    }
}

TEST(EditorRefresh, PresetNameArrivesWithinOneTick)
{
    OpenEditor e;
    const auto presets = zundrel::presets::currentLocations().presetFolder;
    // Loading a preset only sets the processor's flag. The editor shows the name, taken from the
    // file name without its extension, on its next tick.
    e.processor.loadPreset(presets.getChildFile("Drums glow.xml"));
    EXPECT_NE(Access::presetNameShown(*e), "Drums glow");
    tick(*e);
    EXPECT_EQ(Access::presetNameShown(*e), "Drums glow");
    // The tick clears the flag it consumed, and gives the preset menu button the name as its
    // description.
    EXPECT_FALSE(e.processor.presetNameChanged.load());
    EXPECT_EQ(Access::presetsMenuButton(*e).getDescription(), "Drums glow");
}

TEST(EditorRefresh, NeedleFollowsTheLouderChannel)
{
    OpenEditor e;
    struct Case
    {
        float left;
        float right;
        int frame;
    };
    // The needle uses the louder channel, so swapping the channels leaves the frame unchanged. A
    // level of -100 on both channels gives frame 0.
    for (const auto& c : {Case{-6.0f, -12.0f, 41}, Case{-12.0f, -6.0f, 41}, Case{-100.0f, -100.0f, 0},
                          Case{7.0f, -100.0f, 52}, Case{-24.0f, -30.0f, 20}})
    {
        e.processor.outputLevelLeft.store(c.left);
        e.processor.outputLevelRight.store(c.right);
        tick(*e);
        EXPECT_EQ(Access::meter(*e).getFrameIndex(), c.frame) << c.left << " " << c.right;
    }
}

// Records every area of the editor that asks to be repainted, instead of painting.
struct RepaintRecorder : juce::CachedComponentImage
{
    // Keeps references to the component and to a vector owned by the test. The vector must outlive
    // the recorder for as long as the recorder is installed.
    RepaintRecorder(juce::Component& ownerToUse, std::vector<juce::Rectangle<int>>& areasToUse)
        : owner(ownerToUse), areas(areasToUse)
    {
    }

    void paint(juce::Graphics&) override {}
    // A request to repaint everything is recorded as the owner's whole local bounds.
    bool invalidateAll() override
    {
        areas.push_back(owner.getLocalBounds());
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return false;
    }
    void releaseResources() override {}

    juce::Component& owner;
    std::vector<juce::Rectangle<int>>& areas;
};

TEST(EditorRefresh, AtRestOnlyTheMeterRepaints)
{
    OpenEditor e;
    // Shown, because a hidden component makes no repaint requests.
    e->setVisible(true);
    // A steady level that is not silent, so the meter has something to draw.
    e.processor.outputLevelLeft.store(-12.0f);
    pumpMessages(100);
    // 300 ticks exceed the longest fade, which is 204 ticks.
    tick(*e, 300); // any message has faded

    std::vector<juce::Rectangle<int>> areas;
    // The editor takes ownership of the recorder. Setting nullptr at the end of the test deletes
    // it.
    e->setCachedComponentImage(new RepaintRecorder(*e, areas));
    areas.clear(); // installing the recorder repaints once
    tick(*e, 50);
    const auto meter = Access::meter(*e).getBounds();
    // Fifty ticks give at least fifty requests, and every recorded area must lie inside the
    // meter's bounds.
    EXPECT_GE(areas.size(), 50u) << "the meter repaints on every tick";
    for (const auto& area : areas)
        EXPECT_TRUE(meter.contains(area)) << area.toString() << " outside the meter at " << meter.toString();

    // A new preset name repaints the whole editor once.
    areas.clear();
    e.processor.presetNameChanged.store(true);
    tick(*e);
    // A new preset name produces exactly one request covering the whole editor.
    EXPECT_EQ(std::count(areas.begin(), areas.end(), e->getLocalBounds()), 1);
    e->setCachedComponentImage(nullptr);
}

// The framework creates accessibility handlers only for components inside a window.
TEST(EditorAccessibility, EveryControlHasATitleAndTheValueItShows)
{
    // The test fails, rather than skips, when no display is available.
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_FAIL() << "needs a display: run under tests/with-xvfb.sh";
    OpenEditor e;
    // Puts the editor in a window of its own, so that handlers exist.
    e->addToDesktop(0);
    pumpMessages();
    auto& output = Access::knob(*e, Knob::outputGain);
    output.setValue(-6.0, juce::sendNotificationSync);

    for (const auto knob : zundrel::messages::allKnobs)
    {
        auto* handler = Access::knob(*e, knob).getAccessibilityHandler();
        ASSERT_NE(handler, nullptr);
        // The title is the knob's name. The value text comes from the same formatter that the
        // label uses.
        EXPECT_EQ(handler->getTitle(), zundrel::messages::knobName(knob));
        auto* value = handler->getValueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->getCurrentValueAsString(),
                  zundrel::messages::knobValueText(knob, static_cast<float>(Access::knob(*e, knob).getValue())));
    }
    EXPECT_EQ(output.getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "-6.0 dB");

    // A screen reader sets a knob by its value text.
    Access::knob(*e, Knob::frequency).getAccessibilityHandler()->getValueInterface()->setValueAsString("1000 Hz");
    EXPECT_NEAR(valueOf(e.processor, id::frequency), 1000.0f, 0.5f);

    for (int index = 0; index < 7; ++index)
    {
        auto* handler = Access::styleButton(*e, index).getAccessibilityHandler();
        // Style titles come from the parameter's style names. Only index 0 is checked on a fresh
        // editor.
        EXPECT_EQ(handler->getTitle(), id::styleNames[static_cast<std::size_t>(index)]);
        EXPECT_TRUE(handler->getCurrentState().isCheckable());
        EXPECT_EQ(handler->getCurrentState().isChecked(), index == 0);
    }

    const std::vector<std::pair<juce::Button& (*)(Editor&), const char*>> switches{
        {&Access::bypassButton, "Power"}, {&Access::leftSwitch, "Pre filter"}, {&Access::rightSwitch, "Hard clipping"}};
    for (const auto& [button, title] : switches)
    {
        auto* handler = button(*e).getAccessibilityHandler();
        EXPECT_EQ(handler->getTitle(), title);
        EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), button(*e).getToggleState() ? "On" : "Off");
        EXPECT_EQ(handler->getCurrentState().isChecked(), button(*e).getToggleState());
    }

    for (auto* child : e->getChildren())
    {
        // Every focusable child must have a title a screen reader can speak.
        if (child->getWantsKeyboardFocus())
        {
            EXPECT_TRUE(child->getAccessibilityHandler()->getTitle().isNotEmpty()) << child->getName();
        }
    }
    // Leaves the desktop before OpenEditor destroys the editor.
    e->removeFromDesktop();
}

TEST(EditorAccessibility, TabFollowsThePanelAsItReads)
{
    OpenEditor e;
    const auto traverser = e->createKeyboardFocusTraverser();
    // Lists the editor's focusable components in the order the traverser visits them.
    const auto order = traverser->getAllComponents(e.editor.get());
    juce::StringArray titles;
    for (auto* component : order)
        titles.add(component->getTitle());
    // All titles are joined into one string, so any swap shows the whole order in the failure
    // message.
    EXPECT_EQ(titles.joinIntoString(", "),
              "Power, Settings, Previous preset, Next preset, Pre filter, Hard clipping, Frequency, "
              "Bandwidth, Drive, Output Gain, Resonance, Sunset Haze, Blaze Harmonic, Warm Wave, Radiant Curve, "
              "Thermal Tone, Sizzle, Summertime, Mix");
}
} // namespace
