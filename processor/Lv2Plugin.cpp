#include "processor/Lv2Plugin.h"

#include <lv2/patch/patch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// The processor the framework's wrapper creates while one instance is made on this thread; see
// zundrelLv2CreatePluginFilter.
thread_local juce::AudioProcessor* processorBeingCreated = nullptr;

constexpr std::size_t wrapperEventsOutBytes = 32768;

LV2_Atom_Sequence* asSequence(std::vector<std::uint64_t>& buffer)
{
    return reinterpret_cast<LV2_Atom_Sequence*>(buffer.data());
}

// An event's size in a sequence: its header and body, padded to 64 bits.
std::uint32_t paddedSize(const LV2_Atom_Event& event)
{
    const auto size = static_cast<std::uint32_t>(sizeof(LV2_Atom_Event)) + event.body.size;
    return (size + 7u) & ~7u;
}

// Calls visit for every event of a sequence.
template <typename Visit>
void forEachEvent(const LV2_Atom_Sequence& sequence, Visit&& visit)
{
    const auto* begin = reinterpret_cast<const std::uint8_t*>(&sequence.body + 1);
    const auto* end = reinterpret_cast<const std::uint8_t*>(&sequence.body) + sequence.atom.size;
    for (auto* at = begin; at + sizeof(LV2_Atom_Event) <= end;)
    {
        const auto& event = *reinterpret_cast<const LV2_Atom_Event*>(at);
        if (event.body.size > static_cast<std::size_t>(end - at) - sizeof(LV2_Atom_Event))
            return;
        visit(event);
        at += paddedSize(event);
    }
}

// Appends a copy of an event to a sequence whose body may take capacity bytes; false when it does not fit.
bool appendEvent(LV2_Atom_Sequence& sequence, std::uint32_t capacity, const LV2_Atom_Event& event,
                 std::int64_t frameOffset)
{
    const auto size = static_cast<std::uint32_t>(sizeof(LV2_Atom_Event)) + event.body.size;
    if (sequence.atom.size > capacity || capacity - sequence.atom.size < size)
        return false;
    auto* at = reinterpret_cast<std::uint8_t*>(&sequence.body) + sequence.atom.size;
    std::memcpy(at, &event, size);
    reinterpret_cast<LV2_Atom_Event*>(at)->time.frames += frameOffset;
    sequence.atom.size += std::min(paddedSize(event), capacity - sequence.atom.size);
    return true;
}
} // namespace

// The framework's LV2 wrapper is compiled with its call of createPluginFilter renamed to this function (see
// CMakeLists.txt), so that the LV2 layer learns which processor the wrapper instance it just made runs.
juce::AudioProcessor* JUCE_CALLTYPE zundrelLv2CreatePluginFilter()
{
    auto* processor = createPluginFilter();
    processorBeingCreated = processor;
    return processor;
}

namespace zundrel::lv2
{
Plugin::Plugin(const LV2_Descriptor& wrapperDescriptor, const LV2_Feature* const* features)
    : wrapper(wrapperDescriptor), hostMap(static_cast<const LV2_URID_Map*>(findFeatureData(features, LV2_URID__map))),
      log(static_cast<const LV2_Log_Log*>(findFeatureData(features, LV2_LOG__log)))
{
    if (hostMap == nullptr)
        ownMap = std::make_unique<PluginUridMap>();
    const auto& map = hostMap != nullptr ? *hostMap : ownMap->feature();
    wrapperFeatures = std::make_unique<WrapperFeatures>(features, map);
    maxPiece = static_cast<std::uint32_t>(wrapperFeatures->maxBlockLength());

    const auto urid = [&map](const char* uri) { return map.map(map.handle, uri); };
    sequenceType = urid(LV2_ATOM__Sequence);
    objectType = urid(LV2_ATOM__Object);
    patchSetType = urid(LV2_PATCH__Set);
    intType = urid(LV2_ATOM__Int);
    portsHoldStateUrid = urid(portsHoldStateKey);

    emptyEventsIn.assign(sizeof(LV2_Atom_Sequence) / sizeof(std::uint64_t), 0);
    auto* empty = asSequence(emptyEventsIn);
    empty->atom.type = sequenceType;
    empty->atom.size = sizeof(LV2_Atom_Sequence_Body);
    wrapperEventsOut.assign(wrapperEventsOutBytes / sizeof(std::uint64_t), 0);
}

std::unique_ptr<Plugin> Plugin::create(const LV2_Descriptor& wrapper, double sampleRate, const char* bundlePath,
                                       const LV2_Feature* const* features)
{
    std::unique_ptr<Plugin> plugin(new Plugin(wrapper, features));
    processorBeingCreated = nullptr;
    plugin->inner = wrapper.instantiate(&wrapper, sampleRate, bundlePath, plugin->wrapperFeatures->data());
    plugin->audioProcessor = std::exchange(processorBeingCreated, nullptr);
    if (plugin->inner == nullptr || plugin->audioProcessor == nullptr)
        return nullptr;
    plugin->ports = std::make_unique<ControlPorts>(*plugin->audioProcessor);
    plugin->connectWrapper(WrapperPort::eventsIn, plugin->emptyEventsIn.data());
    plugin->connectWrapper(WrapperPort::eventsOut, plugin->wrapperEventsOut.data());
    return plugin;
}

Plugin::~Plugin()
{
    if (inner != nullptr)
        wrapper.cleanup(inner);
}

void Plugin::connectWrapper(WrapperPort port, void* data) noexcept
{
    wrapper.connect_port(inner, wrapperIndexOf(port), data);
}

void Plugin::connect(std::uint32_t port, void* data) noexcept
{
    if (port < numAudioPorts)
    {
        audio[port] = static_cast<float*>(data);
        return;
    }
    if (const auto parameter = parameterOfPort(port))
    {
        ports->connect(*parameter, static_cast<const float*>(data));
        return;
    }
    if (port == portOf(WrapperPort::eventsIn))
        hostEventsIn = static_cast<const LV2_Atom_Sequence*>(data);
    else if (port == portOf(WrapperPort::eventsOut))
        hostEventsOut = static_cast<LV2_Atom_Sequence*>(data);
    else if (const auto index = wrapperIndexOfPort(port))
        wrapper.connect_port(inner, *index, data);
}

// The wrapper prepares the processor once, when it is instantiated, and does nothing on (de)activation; a host's
// re-activation resets the plug-in, as it does in the other formats: released, then prepared again (which also makes
// the first block after it sound settled).
void Plugin::activate() noexcept
{
    if (wrapper.activate != nullptr)
        wrapper.activate(inner);
    if (std::exchange(deactivated, false))
    {
        try
        {
            audioProcessor->prepareToPlay(audioProcessor->getSampleRate(), audioProcessor->getBlockSize());
        }
        catch (...)
        {
            // Out of memory: the processor keeps the buffers it had; no exception may reach the host.
        }
    }
}

void Plugin::deactivate() noexcept
{
    if (wrapper.deactivate != nullptr)
        wrapper.deactivate(inner);
    audioProcessor->releaseResources();
    deactivated = true;
}

void Plugin::run(std::uint32_t numFrames) noexcept
{
    ports->takeHostValues();

    if (hostEventsOut != nullptr)
    {
        // The host writes the capacity of the sequence's body into its size before every run.
        if (hostEventsOut->atom.size >= sizeof(LV2_Atom_Sequence_Body))
            hostOutCapacity = hostEventsOut->atom.size;
        else
            hostOutCapacity = 0;
        hostEventsOut->atom.type = sequenceType;
        hostEventsOut->atom.size = sizeof(LV2_Atom_Sequence_Body);
        hostEventsOut->body.unit = 0;
        hostEventsOut->body.pad = 0;
    }

    // The wrapper processes at most the block it was prepared for; a longer host block runs in pieces. A block of no
    // frames still runs once, as hosts use it to pass new control values.
    std::uint32_t offset = 0;
    do
    {
        const auto piece = std::min(numFrames - offset, maxPiece);
        for (std::uint32_t i = 0; i < numAudioPorts; ++i)
            wrapper.connect_port(inner, i, audio[i] != nullptr ? audio[i] + offset : nullptr);
        connectWrapper(WrapperPort::eventsIn, offset == 0 && hostEventsIn != nullptr
                                                  ? const_cast<LV2_Atom_Sequence*>(hostEventsIn)
                                                  : asSequence(emptyEventsIn));
        auto* out = asSequence(wrapperEventsOut);
        out->atom.type = 0;
        out->atom.size = static_cast<std::uint32_t>(wrapperEventsOutBytes - sizeof(LV2_Atom));

        wrapper.run(inner, piece);

        forwardEvents(offset);
        offset += piece;
    } while (offset < numFrames);
}

void Plugin::forwardEvents(std::uint32_t frameOffset) noexcept
{
    const auto& out = *asSequence(wrapperEventsOut);
    if (hostEventsOut == nullptr || out.atom.type != sequenceType)
        return;
    bool room = true;
    forEachEvent(out,
                 [&](const LV2_Atom_Event& event)
                 {
                     const bool isPatchSet =
                         event.body.type == objectType &&
                         reinterpret_cast<const LV2_Atom_Object*>(&event.body)->body.otype == patchSetType;
                     if (room && !isPatchSet)
                         room = appendEvent(*hostEventsOut, hostOutCapacity, event, frameOffset);
                 });
}

void Plugin::logError(const char* message) const
{
    if (log != nullptr && log->printf != nullptr && hostMap != nullptr)
        log->printf(log->handle, hostMap->map(hostMap->handle, LV2_LOG__Error), "Zundrel: %s\n", message);
    else
        std::fprintf(stderr, "Zundrel: %s\n", message);
}

const LV2_State_Interface* Plugin::wrapperState(const char* refusal) const
{
    // URIDs of the plug-in's own map would mean nothing to the host that stores or hands back the state.
    if (hostMap == nullptr)
    {
        logError(refusal);
        return nullptr;
    }
    return static_cast<const LV2_State_Interface*>(wrapper.extension_data(LV2_STATE__interface));
}

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle, std::uint32_t flags,
                              const LV2_Feature* const* features) noexcept
{
    const auto* state = wrapperState("the host gives no URID map (urid:map), so the plug-in's state cannot be saved");
    if (state == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;
    const auto status = state->save(inner, store, handle, flags, features);
    if (status != LV2_STATE_SUCCESS)
        return status;
    const std::int32_t portsHold = ports->portsHoldParameterValues() ? 1 : 0;
    return store(handle, portsHoldStateUrid, &portsHold, sizeof portsHold, intType,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, std::uint32_t flags,
                                 const LV2_Feature* const* features) noexcept
{
    const auto* state = wrapperState("the host gives no URID map (urid:map), so no saved state can be restored");
    if (state == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    std::size_t size = 0;
    std::uint32_t type = 0, valueFlags = 0;
    const auto* value = retrieve(handle, portsHoldStateUrid, &size, &type, &valueFlags);
    std::int32_t portsHold = 0;
    if (value != nullptr && type == intType && size == sizeof portsHold)
        std::memcpy(&portsHold, value, sizeof portsHold);

    const auto status = state->restore(inner, retrieve, handle, flags, features);
    if (status == LV2_STATE_SUCCESS)
        ports->stateRestored(portsHold != 0);
    return status;
}
} // namespace zundrel::lv2
