/*
 * Builds corrected copies of the host's LV2 option and feature arrays so the framework's wrapper
 * always receives the form it requires. CorrectedOptions rewrites every readable integer option as
 * a 4-byte atom:Int, keeping the narrowed values in a vector of its own. WrapperFeatures takes
 * that copy, ensures a positive maxBlockLength option is present, and swaps the host's options,
 * URID map and bounded-block-length features for its own. PluginUridMap hands out URIDs when the
 * host gives no map. The arrays these objects return point into their own vectors, so those
 * vectors must not grow after the pointers are taken.
 */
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
    // A type of 0 is rejected first, so an unmapped option type can never match an integer type
    // the map also failed to resolve to 0.
    if (option.value == nullptr || option.type == 0)
        return std::nullopt;
    // The host's value may sit at any address, so it is copied out rather than read in place.
    if (option.type == types.intType && option.size == sizeof(std::int32_t))
    {
        std::int32_t value;
        std::memcpy(&value, option.value, sizeof value);
        return value;
    }
    // An 8-byte atom:Int is read as a 64-bit value: a host that writes 1024 that way yields 1024.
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
    // For example, 2147483648 gives nothing, and CorrectedOptions then drops the option.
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
    // A null array counts as empty.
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
    // The extra slot holds the zeroed terminator.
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
        // An unreadable option, such as a 2-byte atom:Int, or one outside 32 bits, is left out
        // rather than passed on wrongly.
        const auto narrowed = value ? narrowToInt32(*value) : std::nullopt;
        if (!narrowed)
            continue;
        values.push_back(*narrowed);
        auto corrected = option;
        corrected.size = sizeof(std::int32_t);
        corrected.type = types.intType;
        // This pointer stays valid because values never holds more than count entries.
        corrected.value = &values.back();
        options.push_back(corrected);
    }
    // A zeroed option has a null value, which ends the array for every reader.
    options.push_back(LV2_Options_Option{});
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

// The handle is this object, so the static callback can find its instance.
PluginUridMap::PluginUridMap() : map{this, &PluginUridMap::mapUri} {}

LV2_URID PluginUridMap::mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    if (uri == nullptr)
        return 0;
    auto& self = *static_cast<PluginUridMap*>(handle);
    // The lock serializes concurrent calls to map on the same instance.
    const std::lock_guard<std::mutex> guard(self.lock);
    // A URID is its index plus one, so 0 stays reserved for a null URI. Mapping "a" then "b" gives
    // 1 and 2, and mapping "a" again gives 1.
    for (std::size_t i = 0; i < self.uris.size(); ++i)
        if (self.uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    self.uris.emplace_back(uri);
    return static_cast<LV2_URID>(self.uris.size());
}

namespace
{
std::optional<std::int32_t> findMaxBlockLength(const LV2_Options_Option* options, LV2_URID key, LV2_URID intType)
{
    // The first positive 4-byte atom:Int wins. Because 8-byte host values arrive here already
    // narrowed, they count too.
    for (auto option = options; option->value != nullptr; ++option)
        if (option->key == key && option->type == intType && option->size == sizeof(std::int32_t))
        {
            std::int32_t value;
            std::memcpy(&value, option->value, sizeof value);
            if (value > 0)
                return value;
        }
    return std::nullopt;
}
} // namespace

WrapperFeatures::WrapperFeatures(const LV2_Feature* const* hostFeatures, const LV2_URID_Map& map)
    : corrected(static_cast<const LV2_Options_Option*>(findFeatureData(hostFeatures, LV2_OPTIONS__options)),
                mapIntegerAtomTypes(map)),
      mapFeature{LV2_URID__map, const_cast<LV2_URID_Map*>(&map)}, optionsFeature{LV2_OPTIONS__options, nullptr},
      boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr}
{
    const auto types = mapIntegerAtomTypes(map);
    const auto maxBlockKey = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto hostMax = findMaxBlockLength(corrected.data(), maxBlockKey, types.intType);
    // A maximum the host gave but that cannot be used (zero, negative) is replaced, not left beside the default.
    for (auto option = corrected.data(); option->value != nullptr; ++option)
        if (hostMax || option->key != maxBlockKey)
            options.push_back(*option);
    if (hostMax)
        maxBlock = *hostMax;
    else
        options.push_back({LV2_OPTIONS_INSTANCE, 0, maxBlockKey, sizeof maxBlock, types.intType, &maxBlock});
    options.push_back(LV2_Options_Option{});
    // The pointer is taken only after the last push_back, since any earlier growth could
    // reallocate the vector.
    optionsFeature.data = options.data();

    if (hostFeatures != nullptr)
        for (auto feature = hostFeatures; *feature != nullptr; ++feature)
        {
            const char* uri = (*feature)->URI;
            // The host's versions of these three features are dropped, so the wrapper sees exactly
            // one of each: the ones added below.
            if (std::strcmp(uri, LV2_OPTIONS__options) != 0 && std::strcmp(uri, LV2_URID__map) != 0 &&
                std::strcmp(uri, LV2_BUF_SIZE__boundedBlockLength) != 0)
                features.push_back(*feature);
        }
    features.push_back(&mapFeature);
    features.push_back(&optionsFeature);
    features.push_back(&boundedFeature);
    features.push_back(nullptr);
}
} // namespace zundrel::lv2
