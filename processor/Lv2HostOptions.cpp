#include "processor/Lv2HostOptions.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cstring>
#include <limits>

namespace zundrel::lv2
{
IntegerAtomTypes mapIntegerAtomTypes(const LV2_URID_Map& map)
{
    return {map.map(map.handle, LV2_ATOM__Int), map.map(map.handle, LV2_ATOM__Long)};
}

std::optional<std::int64_t> readIntegerOption(const LV2_Options_Option& option, IntegerAtomTypes types)
{
    if (option.value == nullptr || option.type == 0)
        return std::nullopt;
    // The host's value may sit at any address, so it is copied out rather than read in place.
    if (option.type == types.intType && option.size == sizeof(std::int32_t))
    {
        std::int32_t value;
        std::memcpy(&value, option.value, sizeof value);
        return value;
    }
    if ((option.type == types.intType || option.type == types.longType) && option.size == sizeof(std::int64_t))
    {
        std::int64_t value;
        std::memcpy(&value, option.value, sizeof value);
        return value;
    }
    return std::nullopt;
}

std::optional<std::int32_t> narrowToInt32(std::int64_t value)
{
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

namespace
{
bool isIntegerOption(const LV2_Options_Option& option, IntegerAtomTypes types)
{
    return option.type != 0 && (option.type == types.intType || option.type == types.longType);
}

std::size_t countOptions(const LV2_Options_Option* options)
{
    std::size_t count = 0;
    if (options != nullptr)
        while (options[count].value != nullptr)
            ++count;
    return count;
}
} // namespace

CorrectedOptions::CorrectedOptions(const LV2_Options_Option* hostOptions, IntegerAtomTypes types)
{
    const auto count = countOptions(hostOptions);
    // Reserved up front: the copied options point into values, which must therefore never reallocate.
    values.reserve(count);
    options.reserve(count + 1);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& option = hostOptions[i];
        if (!isIntegerOption(option, types))
        {
            options.push_back(option);
            continue;
        }
        const auto value = readIntegerOption(option, types);
        const auto narrowed = value ? narrowToInt32(*value) : std::nullopt;
        if (!narrowed)
            continue;
        values.push_back(*narrowed);
        auto corrected = option;
        corrected.size = sizeof(std::int32_t);
        corrected.type = types.intType;
        corrected.value = &values.back();
        options.push_back(corrected);
    }
    options.push_back(LV2_Options_Option{});
}

FeaturesWithOptions::FeaturesWithOptions(const LV2_Feature* const* hostFeatures, const LV2_Options_Option* options)
    : optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)}
{
    if (hostFeatures == nullptr)
        return;
    for (auto feature = hostFeatures; *feature != nullptr; ++feature)
        features.push_back(std::strcmp((*feature)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *feature);
    features.push_back(nullptr);
}

const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri)
{
    if (features != nullptr)
        for (auto feature = features; *feature != nullptr; ++feature)
            if (std::strcmp((*feature)->URI, uri) == 0)
                return *feature;
    return nullptr;
}

const void* findFeatureData(const LV2_Feature* const* features, const char* uri)
{
    const auto* feature = findFeature(features, uri);
    return feature != nullptr ? feature->data : nullptr;
}

const char* whyInstantiationIsRefused(const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(findFeatureData(features, LV2_URID__map));
    if (map == nullptr)
        return "the host gives no URID map (urid:map)";

    if (findFeature(features, LV2_BUF_SIZE__boundedBlockLength) == nullptr)
        return "the host does not promise bounded block lengths (bufsz:boundedBlockLength)";

    const auto* options = static_cast<const LV2_Options_Option*>(findFeatureData(features, LV2_OPTIONS__options));
    if (options == nullptr)
        return "the host gives no options (opts:options), so no maximum block length";

    const auto types = mapIntegerAtomTypes(*map);
    const auto maxBlockLength = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    for (auto option = options; option->value != nullptr; ++option)
        if (option->key == maxBlockLength)
        {
            const auto value = readIntegerOption(*option, types);
            if (value && narrowToInt32(*value))
                return nullptr;
        }
    return "the host gives no maximum block length (bufsz:maxBlockLength as a 32-bit atom:Int or an atom:Long)";
}
} // namespace zundrel::lv2
