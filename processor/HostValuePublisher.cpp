/*
 * Watches every parameter of the processor, flags the ones whose held value differs from the value
 * just written, and sends each flagged parameter's held value on the message thread. Each
 * parameter index has one atomic flag, shared by the writing thread and publish.
 */
#include "processor/HostValuePublisher.h"

#include <cmath>

namespace zundrel
{
HostValuePublisher::HostValuePublisher(juce::AudioProcessor& processor)
    : parameters(processor.getParameters()),
      unsettled(std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(parameters.size())))
{
    for (auto* parameter : parameters)
        parameter->addListener(this);
}

HostValuePublisher::~HostValuePublisher()
{
    for (auto* parameter : parameters)
        parameter->removeListener(this);
}

void HostValuePublisher::parameterValueChanged(int parameterIndex, float newValue)
{
    if (!juce::isPositiveAndBelow(parameterIndex, parameters.size()))
        return;
    // getValue already returns the value the parameter settled on, so a difference means the host
    // was told something else.
    if (std::abs(parameters.getUnchecked(parameterIndex)->getValue() - newValue) > roundingTolerance)
    {
        unsettled[static_cast<size_t>(parameterIndex)].store(true);
        signal.ring();
    }
}

void HostValuePublisher::publish()
{
    // exchange clears each flag as it reads it; a write that arrives meanwhile raises it again and
    // is sent on the next signal.
    for (int index = 0; index < parameters.size(); ++index)
        if (unsettled[static_cast<size_t>(index)].exchange(false))
        {
            auto* parameter = parameters.getUnchecked(index);
            // This notification reaches this listener too, but the value then equals the held one,
            // so it raises no flag.
            parameter->sendValueChangedMessageToListeners(parameter->getValue());
        }
}
} // namespace zundrel
