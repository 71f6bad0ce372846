#pragma once

#include "processor/Lv2Ports.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

// The LV2 plug-in's twelve parameters as control ports. The host owns each port's value and may change it before
// any run(); the plug-in applies a changed value to its parameter at the start of the next run(), and its editor
// writes the changes it makes back to the host through the UI, so that the host's controls, its automation and its
// saved session follow the editor.
//
// A state restore and the ports never fight. The state the plug-in saves records whether the host's ports held the
// plug-in's values at that moment (they did whenever the ports and the parameters agreed at the last run, or the
// ports were about to be applied anyway). Restoring such a state, the host sets the ports it saved beside it, and
// those values are applied at the next run: the ports are the newer truth when the plug-in had not yet run since
// the host last changed them. Restoring any other state (one saved by an earlier version of the plug-in, which had
// no parameter ports, or one saved while the ports lagged behind the plug-in), the restored state wins: the next
// run takes note of the ports' values without applying them, and only a port that changes after that is applied.
// Right after instantiation the next run applies every port whose value differs from its parameter's.
namespace zundrel::lv2
{
class ControlPorts
{
public:
    explicit ControlPorts(juce::AudioProcessor& processor);

    // Any thread the host connects ports on; null disconnects.
    void connect(std::size_t parameterIndex, const float* data) noexcept;

    // Audio thread, at the start of every run(): applies the ports as described above. Allocates nothing.
    void takeHostValues() noexcept;

    // The host's state calls.
    bool portsHoldParameterValues() const noexcept;
    void stateRestored(bool portsHoldState) noexcept;

    // Message thread, for the UI: the real value to write to the host's port of this parameter, or nothing when
    // the host holds it already. The value returned counts as the host's from then on.
    std::optional<float> valueToSend(std::size_t parameterIndex) noexcept;
    // The same, but only where the host's value is known and no restored port values wait to be applied: what
    // the UI writes when it opens, so that a host whose ports lag behind a restored state shows the plug-in's values.
    std::optional<float> valueToSendOnOpen(std::size_t parameterIndex) noexcept;

    // Whether a host value would change the parameter, converted exactly as the parameter's range converts it.
    static bool wouldChange(const juce::RangedAudioParameter& parameter, float hostValue) noexcept;

private:
    enum class Pending
    {
        none,
        takeDiffering, // apply every port whose value differs from its parameter's
        takeNoteOnly   // record the ports' values without applying them
    };

    void apply(std::size_t index, float hostValue) noexcept;

    std::array<juce::RangedAudioParameter*, numParameterPorts> parameters{};
    std::array<std::atomic<const float*>, numParameterPorts> ports{};
    // The value last seen in or written to each port; NaN until there is one.
    std::array<std::atomic<float>, numParameterPorts> hostValues;
    std::atomic<Pending> pending{Pending::takeDiffering};
};
} // namespace zundrel::lv2
