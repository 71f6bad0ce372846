/*
 * Checks the switch and host-value behaviour of the processor's parameters. Switches hold only 0
 * or 1. A write that is off the parameter's grid is corrected and announced once more with the
 * corrected value after the message loop runs, while a write already on the grid is not announced
 * again. Saved state restores the snapped switch positions. HostView plays the host by recording
 * what the parameter's listeners receive, and settle() lets deferred announcements run before each
 * check.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/SwitchParameter.h"

#include <vector>

namespace
{
using Processor = QmSaturationPluginAudioProcessor;

// These are the five ids treated as switches, and StateRestores pairs them by index with its
// five-value lists, so the sizes must agree.
const std::vector<const char*> switchIds{zundrel::params::prePostFilter, zundrel::params::bypass,
                                         zundrel::params::toggleLeft, zundrel::params::toggleRight,
                                         zundrel::params::clippingFlag};

// What a host hears from a parameter: the last value announced to the parameter's listeners.
struct HostView : juce::AudioProcessorParameter::Listener
{
    explicit HostView(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~HostView() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float newValue) override { lastAnnounced = newValue; }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    // −1 lies outside the 0..1 parameter range, so it marks that nothing has been announced since
    // it was last set.
    float lastAnnounced = -1.0f;
};

// Runs the message loop for a while, as a host's would.
void settle()
{
    // Fifty milliseconds of dispatching is all the time the tests give a deferred announcement to
    // arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}
} // namespace

TEST(Switches, HoldOnlyTheValueTheyActOn)
{
    struct Case
    {
        float written;
        float held;
    };
    // Snapping splits at 0.5 inclusive, so 0.5 holds 1 and 0.4999 holds 0, and values outside 0..1
    // such as −3 and 7 still land on the nearer end.
    const std::vector<Case> cases{{0.157f, 0.0f}, {0.58f, 1.0f}, {0.5f, 1.0f},  {0.4999f, 0.0f},
                                  {0.0f, 0.0f},   {1.0f, 1.0f},  {-3.0f, 0.0f}, {7.0f, 1.0f}};
    Processor p;
    for (const auto* id : switchIds)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(id) + " <- " + juce::String(c.written));
            auto* parameter = p.apvts.getParameter(id);
            parameter->setValueNotifyingHost(c.written);
            EXPECT_EQ(parameter->getValue(), c.held);
            // The raw value read from the state tree must be snapped as well, not only the
            // parameter object's value.
            EXPECT_EQ(p.apvts.getRawParameterValue(id)->load(), c.held);
        }
}

TEST(Switches, TextsAndDefaultsAreTheStockSwitchOnes)
{
    const zundrel::SwitchParameter on{{"x", 1}, "X", true};
    const zundrel::SwitchParameter off{{"y", 1}, "Y", false};
    EXPECT_EQ(on.getDefaultValue(), 1.0f);
    EXPECT_EQ(on.getValue(), 1.0f);
    EXPECT_EQ(off.getDefaultValue(), 0.0f);
    EXPECT_TRUE(on.get());
    EXPECT_FALSE(off.get());
    // Truthy words in any letter case and numbers other than 0, such as 5, read as on.
    for (const auto* text : {"On", "on", "YES", "true", "1", "5"})
        EXPECT_EQ(on.getValueForText(text), 1.0f) << text;
    for (const auto* text : {"Off", "no", "False", "0", "", "maybe"})
        EXPECT_EQ(on.getValueForText(text), 0.0f) << text;
    EXPECT_EQ(on.getText(0.58f, 10), "On");
    EXPECT_EQ(on.getText(0.157f, 10), "Off");
}

TEST(HostValues, AWriteThatSettledElsewhereIsAnnouncedAgainWithTheSettledValue)
{
    struct Case
    {
        const char* id;
        float written;
        float settled;
    };
    // Tracing the settled values: saturationStyle moves in steps of sixths, and 0.2 is nearer 1/6
    // than 2/6. Mix moves in 127ths, and 0.5 × 127 = 63.5 rounds up to 64.
    const std::vector<Case> cases{
        {zundrel::params::bypass, 0.157f, 0.0f},
        {zundrel::params::clippingFlag, 0.58f, 1.0f},
        {zundrel::params::saturationStyle, 0.2f, 1.0f / 6.0f},
        {zundrel::params::mix, 0.5f, 64.0f / 127.0f},
    };
    Processor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto& parameter = *p.apvts.getParameter(c.id);
        HostView host(parameter);
        parameter.setValueNotifyingHost(c.written);
        // The write is first echoed unchanged, and the settled value arrives as a second
        // announcement only after settle().
        EXPECT_EQ(host.lastAnnounced, c.written) << "a write is announced as written";
        settle();
        EXPECT_NEAR(host.lastAnnounced, c.settled, 1e-6);
        EXPECT_EQ(host.lastAnnounced, parameter.getValue());

        host.lastAnnounced = -1.0f;
        settle();
        EXPECT_EQ(host.lastAnnounced, -1.0f) << "announced once";
    }
}

TEST(HostValues, AWriteOfALegalValueIsNotAnnouncedAgain)
{
    Processor p;
    for (const auto* id : {zundrel::params::bypass, zundrel::params::frequency, zundrel::params::outputGain,
                           zundrel::params::saturationStyle})
    {
        SCOPED_TRACE(id);
        auto& parameter = *p.apvts.getParameter(id);
        HostView host(parameter);
        // Converting 0.75 into the parameter's own range and back yields a value already on its
        // grid, so there is nothing to correct.
        parameter.setValueNotifyingHost(parameter.convertTo0to1(parameter.convertFrom0to1(0.75f)));
        // This is cleared after the write's own announcement, so only a later correction could
        // change it.
        host.lastAnnounced = -1.0f;
        settle();
        EXPECT_EQ(host.lastAnnounced, -1.0f);
    }
}

TEST(Switches, StateRestoresTheSavedSwitchPositions)
{
    Processor p;
    // A host writes values that mean on and off without being 0 or 1, saves, writes other such values, restores.
    const std::vector<float> saved{0.58f, 0.157f, 0.916f, 0.3f, 0.51f};
    const std::vector<float> later{0.916f, 0.49f, 0.58f, 0.7f, 0.0f};
    for (size_t i = 0; i < switchIds.size(); ++i)
        p.apvts.getParameter(switchIds[i])->setValueNotifyingHost(saved[i]);
    juce::MemoryBlock state;
    p.getStateInformation(state);
    for (size_t i = 0; i < switchIds.size(); ++i)
        p.apvts.getParameter(switchIds[i])->setValueNotifyingHost(later[i]);

    p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    for (size_t i = 0; i < switchIds.size(); ++i)
        EXPECT_EQ(p.apvts.getParameter(switchIds[i])->getValue(), zundrel::snapSwitchValue(saved[i])) << switchIds[i];
}
