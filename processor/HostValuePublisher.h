#pragma once

#include "processor/MessageThreadSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace zundrel
{
// Tells the host the value a parameter settled on when that differs from the value written to it: a switch that
// was sent 0.157 holds 0, the style choice sent 0.2 holds 1/6. A write notifies the host with the value as written
// and format wrappers do not echo a host's own writes back, so without this a host would keep showing and saving the
// value it sent. Writes may arrive on any thread, the audio thread included, so a write only raises a flag and wakes
// the message thread (real-time safe, see MessageThreadSignal), which sends the settled values. Nothing runs while
// no write needs it.
class HostValuePublisher : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostValuePublisher(juce::AudioProcessor& processor);
    ~HostValuePublisher() override;

    // A knob's own value, converted to the normalised scale and back, may differ from itself in the last bits of a
    // float; only a difference larger than that is a value the host does not know.
    static constexpr float roundingTolerance = 1.0e-6f;

private:
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int, bool) override {}
    // Sends every flagged parameter's settled value (message thread).
    void publish();

    const juce::Array<juce::AudioProcessorParameter*>& parameters;
    std::unique_ptr<std::atomic<bool>[]> unsettled;
    MessageThreadSignal signal{[this] { publish(); }};

    JUCE_DECLARE_NON_COPYABLE(HostValuePublisher)
};
} // namespace zundrel
