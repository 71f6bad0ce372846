#pragma once

#include "processor/Lv2ControlPorts.h"
#include "processor/Lv2HostOptions.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One instance of the LV2 plug-in as the host sees it, in front of an instance of the framework's LV2 wrapper,
// which keeps running the processor, its state, its editor and its latency report. This layer adds what the wrapper
// lacks: the parameters as control ports (Lv2ControlPorts.h), a plug-in that also runs in hosts that give no URID
// map, no block-length options or no event ports, and host blocks longer than the wrapper was prepared for.
namespace zundrel::lv2
{
class Plugin
{
public:
    // Null when the wrapper refuses the instance.
    static std::unique_ptr<Plugin> create(const LV2_Descriptor& wrapper, double sampleRate, const char* bundlePath,
                                          const LV2_Feature* const* features);
    ~Plugin();

    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void connect(std::uint32_t port, void* data) noexcept;
    void activate() noexcept;
    void deactivate() noexcept;
    void run(std::uint32_t numFrames) noexcept;

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
                          const LV2_Feature* const* features) noexcept;
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags,
                             const LV2_Feature* const* features) noexcept;

    // For the editor's side: the wrapper's own instance (what its UI expects as the instance), the processor and
    // the control ports.
    LV2_Handle wrapperInstance() const noexcept { return inner; }
    juce::AudioProcessor& processor() noexcept { return *audioProcessor; }
    ControlPorts& controlPorts() noexcept { return *ports; }

private:
    Plugin(const LV2_Descriptor& wrapper, const LV2_Feature* const* features);

    void connectWrapper(WrapperPort port, void* data) noexcept;
    void forwardEvents(std::uint32_t frameOffset) noexcept;
    void logError(const char* message) const;
    // The wrapper's state interface, or null (and the refusal logged) when the host gave no URID map.
    const LV2_State_Interface* wrapperState(const char* refusal) const;

    const LV2_Descriptor& wrapper;
    LV2_Handle inner = nullptr;
    juce::AudioProcessor* audioProcessor = nullptr;
    std::unique_ptr<ControlPorts> ports;

    // Set when the host gave a URID map; otherwise the plug-in's own serves the wrapper.
    const LV2_URID_Map* hostMap = nullptr;
    std::unique_ptr<PluginUridMap> ownMap;
    std::unique_ptr<WrapperFeatures> wrapperFeatures;
    const LV2_Log_Log* log = nullptr;
    std::uint32_t maxPiece = 0;
    bool deactivated = false;

    std::array<float*, numAudioPorts> audio{};
    const LV2_Atom_Sequence* hostEventsIn = nullptr;
    LV2_Atom_Sequence* hostEventsOut = nullptr;
    std::uint32_t hostOutCapacity = 0;

    // The wrapper always gets event buffers of the plug-in's own: an empty input for hosts without events and for
    // every piece after the first, and an output from which only what the host has a use for is passed on (the
    // wrapper also announces every parameter change as a patch message, for parameters that are ports here).
    std::vector<std::uint64_t> emptyEventsIn;
    std::vector<std::uint64_t> wrapperEventsOut;
    std::uint32_t sequenceType = 0;
    std::uint32_t objectType = 0;
    std::uint32_t patchSetType = 0;
    std::uint32_t intType = 0;
    std::uint32_t portsHoldStateUrid = 0;
};
} // namespace zundrel::lv2
