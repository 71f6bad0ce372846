// The LV2 binary's plug-in entry point, compiled into the LV2 binary only. The framework's wrapper source is compiled
// with its entry point renamed to juce_lv2_descriptor (see CMakeLists.txt), so that this lv2_descriptor is the one the
// binary exports. It hands out the wrapper's descriptor with one function replaced: instantiate reads the host's
// options tolerantly (Lv2HostOptions.h) and passes a corrected copy on to the wrapper's instantiate. Connecting
// ports, running, the state interface and the editor are the wrapper's, untouched.

#include "processor/Lv2HostOptions.h"

#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

extern "C" const LV2_Descriptor* juce_lv2_descriptor(uint32_t index);

namespace
{
const LV2_Descriptor& wrapperDescriptor()
{
    static const LV2_Descriptor* const descriptor = juce_lv2_descriptor(0);
    return *descriptor;
}

// A refusal is otherwise silent: the host only sees a null instance.
void logRefusal(const LV2_Feature* const* features)
{
    const auto* reason = zundrel::lv2::whyInstantiationIsRefused(features);
    const auto* log = static_cast<const LV2_Log_Log*>(zundrel::lv2::findFeatureData(features, LV2_LOG__log));
    const auto* map = static_cast<const LV2_URID_Map*>(zundrel::lv2::findFeatureData(features, LV2_URID__map));
    if (reason == nullptr || log == nullptr || log->printf == nullptr || map == nullptr)
        return;
    log->printf(log->handle, map->map(map->handle, LV2_LOG__Error), "Zundrel: cannot instantiate: %s\n", reason);
}

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features) noexcept
try
{
    using namespace zundrel::lv2;
    const auto& wrapper = wrapperDescriptor();
    const auto* map = static_cast<const LV2_URID_Map*>(findFeatureData(features, LV2_URID__map));
    const auto* hostOptions = static_cast<const LV2_Options_Option*>(findFeatureData(features, LV2_OPTIONS__options));

    LV2_Handle instance = nullptr;
    if (map != nullptr && hostOptions != nullptr)
    {
        // The wrapper reads the options only while it instantiates, so the copies may go when it returns.
        const CorrectedOptions options(hostOptions, mapIntegerAtomTypes(*map));
        const FeaturesWithOptions correctedFeatures(features, options.data());
        instance = wrapper.instantiate(&wrapper, sampleRate, bundlePath, correctedFeatures.data());
    }
    else
    {
        instance = wrapper.instantiate(&wrapper, sampleRate, bundlePath, features);
    }

    if (instance == nullptr)
        logRefusal(features);
    return instance;
}
catch (...)
{
    // No exception may reach the host; for it a failed instantiation is a null instance.
    return nullptr;
}
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    static const LV2_Descriptor descriptor = []
    {
        auto copy = wrapperDescriptor();
        copy.instantiate = instantiate;
        return copy;
    }();
    return index == 0 ? &descriptor : nullptr;
}
