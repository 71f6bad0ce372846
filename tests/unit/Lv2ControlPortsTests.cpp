// The LV2 control ports against the parameters: what a run applies, what a restored state does to them, and what the
// editor's side writes back to the host.

#include <gtest/gtest.h>

#include "processor/Lv2ControlPorts.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
namespace lv2 = zundrel::lv2;
namespace params = zundrel::params;
using Processor = QmSaturationPluginAudioProcessor;

constexpr auto frequency = 0, bandwidth = 2, drive = 4, outputGain = 5, style = 7, clipping = 11;

// The host's side: one value per port, every port connected.
struct Host
{
    explicit Host(Processor& p) : processor(p), ports(p)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            values[i] = params::table[i].defaultValue;
            ports.connect(i, &values[i]);
        }
    }

    juce::RangedAudioParameter& parameter(int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[index]);
    }
    float real(int index) { return parameter(index).convertFrom0to1(parameter(index).getValue()); }
    // A change made by the editor: the parameter alone.
    void editorSets(int index, float realValue)
    {
        parameter(index).setValueNotifyingHost(parameter(index).convertTo0to1(realValue));
    }

    Processor& processor;
    std::array<float, lv2::numParameterPorts> values{};
    lv2::ControlPorts ports;
};

juce::MemoryBlock stateOf(Processor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation(state);
    return state;
}
} // namespace

TEST(Lv2ControlPorts, TheFirstRunTakesThePortsAndLaterRunsOnlyTheirChanges)
{
    Processor p;
    Host host(p);
    host.values[frequency] = 440.0f;
    host.values[style] = 3.0f;
    host.values[clipping] = 1.0f;
    host.ports.takeHostValues();
    EXPECT_EQ(host.real(frequency), 440.0f);
    EXPECT_EQ(p.apvts.getRawParameterValue(params::saturationStyle)->load(), 3.0f);
    EXPECT_EQ(p.apvts.getRawParameterValue(params::clippingFlag)->load(), 1.0f);

    // The editor moves a knob; the host's port still holds its old value, which is not applied again.
    host.editorSets(drive, 0.25f);
    host.ports.takeHostValues();
    EXPECT_NEAR(host.real(drive), 0.25f, 0.5f / 127.0f);

    // The host moves the port: applied at the next run, converted by the parameter's own range.
    host.values[drive] = 0.5f;
    host.values[style] = 5.7f;
    host.ports.takeHostValues();
    EXPECT_EQ(host.parameter(drive).getValue(), host.parameter(drive).convertTo0to1(0.5f));
    EXPECT_EQ(host.real(style), 6.0f);

    // Values a host must never send change nothing.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        host.values[drive] = bad;
        host.ports.takeHostValues();
        EXPECT_EQ(host.parameter(drive).getValue(), host.parameter(drive).convertTo0to1(0.5f));
    }
}

// A restored state and the ports never fight: a state saved while the host's ports held its values gives way to
// the ports the host restores beside it (they may be newer: the host set them after the plug-in last ran); any
// other state (an earlier version's, or one saved while the ports lagged) wins over the ports, which are only noted.
TEST(Lv2ControlPorts, ARestoredStateAndThePortsFollowOneRule)
{
    struct Case
    {
        const char* what;
        bool portsHoldState;
        float portsAfterRestore; // the drive the host's port holds when the next run comes
        float expectedDrive;
    };
    const Case cases[] = {
        {"state says the ports hold it, ports agree", true, 0.75f, 0.75f},
        {"state says the ports hold it, ports newer", true, 0.125f, 0.125f},
        {"state of an earlier version, ports at default", false, params::table[drive].defaultValue, 0.75f},
        {"state saved while the ports lagged", false, 0.125f, 0.75f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Processor saved;
        Host savedHost(saved);
        savedHost.values[drive] = 0.75f;
        savedHost.ports.takeHostValues();
        const auto state = stateOf(saved);

        Processor p;
        Host host(p);
        host.ports.takeHostValues();
        p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        host.ports.stateRestored(c.portsHoldState);
        host.values[drive] = c.portsAfterRestore;
        host.ports.takeHostValues();
        EXPECT_EQ(host.parameter(drive).getValue(), host.parameter(drive).convertTo0to1(c.expectedDrive));

        // From then on the host's changes apply again.
        host.values[drive] = 0.5f;
        host.ports.takeHostValues();
        EXPECT_EQ(host.parameter(drive).getValue(), host.parameter(drive).convertTo0to1(0.5f));
    }
}

// What the plug-in records beside a saved state: whether applying the host's ports would change nothing.
TEST(Lv2ControlPorts, TheSavedStateSaysWhetherThePortsHoldIt)
{
    Processor p;
    Host host(p);
    EXPECT_TRUE(host.ports.portsHoldParameterValues()) << "before the first run the ports are about to be applied";
    host.values[outputGain] = -3.0f;
    host.ports.takeHostValues();
    EXPECT_TRUE(host.ports.portsHoldParameterValues());

    host.editorSets(bandwidth, 5000.0f);
    EXPECT_FALSE(host.ports.portsHoldParameterValues()) << "the editor changed a value the host has not taken";
    EXPECT_EQ(host.ports.valueToSend(bandwidth), std::optional<float>(5000.0f));
    EXPECT_TRUE(host.ports.portsHoldParameterValues()) << "once sent, the host holds it";

    host.ports.stateRestored(false);
    EXPECT_FALSE(host.ports.portsHoldParameterValues()) << "a restored state not yet reconciled with the ports";
    host.ports.takeHostValues();
    host.ports.stateRestored(true);
    EXPECT_TRUE(host.ports.portsHoldParameterValues());
}

TEST(Lv2ControlPorts, TheEditorsSideSendsOnlyWhatTheHostDoesNotHold)
{
    Processor p;
    Host host(p);
    host.values[clipping] = 0.157f; // a switch the host set between its two values
    host.values[style] = 2.7f;
    host.ports.takeHostValues();

    // A host value that the parameter's range snaps to the parameter's own value holds it: nothing to send.
    EXPECT_EQ(host.real(clipping), 0.0f);
    EXPECT_EQ(host.real(style), 3.0f);
    EXPECT_EQ(host.ports.valueToSend(clipping), std::nullopt);
    EXPECT_EQ(host.ports.valueToSend(style), std::nullopt);
    EXPECT_EQ(host.ports.valueToSend(frequency), std::nullopt);

    host.editorSets(clipping, 1.0f);
    EXPECT_EQ(host.ports.valueToSend(clipping), std::optional<float>(1.0f));
    EXPECT_EQ(host.ports.valueToSend(clipping), std::nullopt) << "sent once";

    host.editorSets(frequency, 1000.0f);
    EXPECT_EQ(host.ports.valueToSend(frequency), std::optional<float>(1000.0f));
    // The host writes the sent value into its port: nothing to apply, nothing to send.
    host.values[frequency] = 1000.0f;
    host.ports.takeHostValues();
    EXPECT_EQ(host.real(frequency), 1000.0f);
    EXPECT_EQ(host.ports.valueToSend(frequency), std::nullopt);

    // On opening, the editor's side writes only where the host's value is known and no restored ports wait.
    Processor fresh;
    Host freshHost(fresh);
    EXPECT_EQ(freshHost.ports.valueToSendOnOpen(drive), std::nullopt) << "no run yet: the ports are unknown";
    freshHost.ports.takeHostValues();
    const auto saved = stateOf(p);
    fresh.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    freshHost.ports.stateRestored(true);
    EXPECT_EQ(freshHost.ports.valueToSendOnOpen(frequency), std::nullopt) << "restored ports wait to be applied";
    freshHost.ports.stateRestored(false);
    EXPECT_EQ(freshHost.ports.valueToSendOnOpen(frequency), std::optional<float>(1000.0f));
}
