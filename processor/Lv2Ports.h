#pragma once

#include "processor/Parameters.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The LV2 plug-in's ports as hosts see them: the stereo audio ports, then one control input per parameter in the
// parameter table's order (so a host that sets control ports by position, as ecasound does, sets the parameters in
// that order), then the framework wrapper's own ports. The wrapper numbers its ports audio first and its own right
// after them, in an order of its own; the plug-in's entry point translates between the two numberings.
namespace zundrel::lv2
{
inline constexpr std::uint32_t numAudioInputs = 2;
inline constexpr std::uint32_t numAudioOutputs = 2;
inline constexpr std::uint32_t numAudioPorts = numAudioInputs + numAudioOutputs;

inline constexpr std::uint32_t firstParameterPort = numAudioPorts;
inline constexpr std::uint32_t numParameterPorts = static_cast<std::uint32_t>(params::table.size());

// The wrapper's own ports, in the order hosts see them after the parameters. The host's bypass comes first: ecasound
// sets control ports by position and every one it is not given to 0, so that a user of it reaches the bypass with
// one value after the twelve parameters.
enum class WrapperPort : std::uint32_t
{
    enabled,
    freeWheeling,
    latency,
    eventsIn,
    eventsOut
};
inline constexpr std::uint32_t numWrapperPorts = 5;
inline constexpr std::uint32_t firstWrapperPort = firstParameterPort + numParameterPorts;
inline constexpr std::uint32_t numPorts = firstWrapperPort + numWrapperPorts;

// The wrapper's own index of one of its ports: it numbers them events in, events out, latency, free-wheeling,
// enabled, right after the audio ports.
constexpr std::uint32_t wrapperIndexOf(WrapperPort port) noexcept
{
    switch (port)
    {
    case WrapperPort::eventsIn:
        return numAudioPorts;
    case WrapperPort::eventsOut:
        return numAudioPorts + 1;
    case WrapperPort::latency:
        return numAudioPorts + 2;
    case WrapperPort::freeWheeling:
        return numAudioPorts + 3;
    case WrapperPort::enabled:
        break;
    }
    return numAudioPorts + 4;
}

// The state keys: the framework's wrapper stores the processor's state blob as base64 text under the first; the
// second records whether the host's control ports held the saved state's values (see Lv2ControlPorts.h).
inline constexpr const char* stateStringKey = JucePlugin_LV2URI ":StateString";
inline constexpr const char* portsHoldStateKey = JucePlugin_LV2URI ":PortsHoldState";

constexpr std::uint32_t portOf(WrapperPort port) noexcept
{
    return firstWrapperPort + static_cast<std::uint32_t>(port);
}

constexpr std::uint32_t portOfParameter(std::size_t parameterIndex) noexcept
{
    return firstParameterPort + static_cast<std::uint32_t>(parameterIndex);
}

// The parameter a port controls, if it is a parameter port.
constexpr std::optional<std::size_t> parameterOfPort(std::uint32_t port) noexcept
{
    if (port < firstParameterPort || port >= firstWrapperPort)
        return std::nullopt;
    return port - firstParameterPort;
}

// The wrapper's index of one of its own ports or an audio port; nothing for a parameter port or a port beyond the
// last.
constexpr std::optional<std::uint32_t> wrapperIndexOfPort(std::uint32_t port) noexcept
{
    if (port < numAudioPorts)
        return port;
    if (port >= firstWrapperPort && port < numPorts)
        return wrapperIndexOf(static_cast<WrapperPort>(port - firstWrapperPort));
    return std::nullopt;
}
} // namespace zundrel::lv2
