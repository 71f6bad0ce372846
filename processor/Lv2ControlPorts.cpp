/*
 * Keeps, for each parameter port, its parameter, the host's port pointer, and the last value seen
 * in or written to the port, plus a pending mode set at construction and by stateRestored.
 * takeHostValues on the audio thread consumes that mode once per run and applies the port values
 * it calls for. valueToSend and valueToSendOnOpen on the message thread report values the host
 * lacks and record them as the host's. portsHoldParameterValues reads the same state when the host
 * saves.
 */
#include "processor/Lv2ControlPorts.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace zundrel::lv2
{
namespace
{
bool sameBits(float a, float b) noexcept
{
    // Bit comparison: a port left at the stored NaN counts as unchanged, while 0 and -0 count as
    // different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

juce::RangedAudioParameter* findParameter(juce::AudioProcessor& processor, const char* id)
{
    // A parameter that is missing or not ranged gives null; every later use skips a null slot.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter); ranged && ranged->paramID == id)
            return ranged;
    return nullptr;
}

constexpr float unknown = std::numeric_limits<float>::quiet_NaN();
} // namespace

ControlPorts::ControlPorts(juce::AudioProcessor& processor)
{
    for (std::size_t i = 0; i < numParameterPorts; ++i)
    {
        parameters[i] = findParameter(processor, params::table[i].id);
        jassert(parameters[i] != nullptr);
        ports[i].store(nullptr);
        hostValues[i].store(unknown);
    }
}

void ControlPorts::connect(std::size_t parameterIndex, const float* data) noexcept
{
    if (parameterIndex < numParameterPorts)
        ports[parameterIndex].store(data, std::memory_order_relaxed);
}

bool ControlPorts::wouldChange(const juce::RangedAudioParameter& parameter, float hostValue) noexcept
{
    // Infinite and NaN host values never change a parameter, and the normalised values must be
    // exactly equal.
    return std::isfinite(hostValue) && parameter.convertTo0to1(hostValue) != parameter.getValue();
}

void ControlPorts::apply(std::size_t index, float hostValue) noexcept
{
    auto* parameter = parameters[index];
    if (parameter != nullptr && wouldChange(*parameter, hostValue))
        parameter->setValueNotifyingHost(parameter->convertTo0to1(hostValue));
}

void ControlPorts::takeHostValues() noexcept
{
    // Read before exchanging, so that a run without a restore or a new instance before it costs no locked operation.
    auto mode = pending.load(std::memory_order_relaxed);
    // The exchange takes a pending mode exactly once; a restore that lands after it waits for the
    // next run.
    if (mode != Pending::none)
        mode = pending.exchange(Pending::none);

    for (std::size_t i = 0; i < numParameterPorts; ++i)
    {
        const auto* port = ports[i].load(std::memory_order_relaxed);
        if (port == nullptr)
            continue;
        const float value = *port;
        // Only with nothing pending is an unchanged port skipped; either pending mode visits every
        // connected port.
        if (mode == Pending::none && sameBits(value, hostValues[i].load(std::memory_order_relaxed)))
            continue;
        hostValues[i].store(value, std::memory_order_relaxed);
        if (mode != Pending::takeNoteOnly)
            apply(i, value);
    }
}

bool ControlPorts::portsHoldParameterValues() const noexcept
{
    switch (pending.load())
    {
    case Pending::takeDiffering:
        return true;
    case Pending::takeNoteOnly:
        return false;
    case Pending::none:
        break;
    }
    // With nothing pending, the ports hold the parameters' values unless a known host value would
    // change its parameter; unknown ports count as holding.
    for (std::size_t i = 0; i < numParameterPorts; ++i)
    {
        const float value = hostValues[i].load(std::memory_order_relaxed);
        if (parameters[i] != nullptr && !std::isnan(value) && wouldChange(*parameters[i], value))
            return false;
    }
    return true;
}

void ControlPorts::stateRestored(bool portsHoldState) noexcept
{
    pending.store(portsHoldState ? Pending::takeDiffering : Pending::takeNoteOnly);
}

std::optional<float> ControlPorts::valueToSend(std::size_t parameterIndex) noexcept
{
    if (parameterIndex >= numParameterPorts || parameters[parameterIndex] == nullptr)
        return std::nullopt;
    const auto& parameter = *parameters[parameterIndex];
    const float known = hostValues[parameterIndex].load(std::memory_order_relaxed);
    // A host value that is known and agrees with the parameter needs nothing sent.
    if (!std::isnan(known) && !wouldChange(parameter, known))
        return std::nullopt;
    const float value = parameter.convertFrom0to1(parameter.getValue());
    // Recording the real value means an immediate second call returns nothing.
    hostValues[parameterIndex].store(value, std::memory_order_relaxed);
    return value;
}

std::optional<float> ControlPorts::valueToSendOnOpen(std::size_t parameterIndex) noexcept
{
    // While restored port values wait to be applied, writing the plug-in's values to the host
    // would overwrite them.
    if (parameterIndex >= numParameterPorts || pending.load() == Pending::takeDiffering ||
        std::isnan(hostValues[parameterIndex].load(std::memory_order_relaxed)))
        return std::nullopt;
    return valueToSend(parameterIndex);
}
} // namespace zundrel::lv2
