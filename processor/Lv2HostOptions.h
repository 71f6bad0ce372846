#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// How the LV2 plug-in reads the features and options a host gives it at instantiation. The framework's LV2 wrapper
// takes an integer option only as an atom:Int of exactly 4 bytes or an atom:Long of 8. Some hosts (Audacity 3.2 and
// later among them) write their block lengths as 8-byte values typed atom:Int, so the plug-in reads the options as a
// tolerant reader would and hands the wrapper a corrected copy.
namespace zundrel::lv2
{
// The URIDs of the two integer atom types, mapped through the host's URID map.
struct IntegerAtomTypes
{
    LV2_URID intType = 0;
    LV2_URID longType = 0;
};

IntegerAtomTypes mapIntegerAtomTypes(const LV2_URID_Map& map);

// An integer option's value: an atom:Int of 4 bytes, an atom:Int of 8 bytes (read as the 64-bit integer the host
// wrote), an atom:Long of 8 bytes. Nothing for any other type or size, or for an option without a value.
std::optional<std::int64_t> readIntegerOption(const LV2_Options_Option& option, IntegerAtomTypes types);

// The value when it fits into 32 bits, as an atom:Int holds it.
std::optional<std::int32_t> narrowToInt32(std::int64_t value);

// A copy of a host's option array (it ends at the first option without a value, where the wrapper stops reading
// too) in which every integer option is a 4-byte atom:Int. Integer options that cannot be read or do not fit into
// 32 bits are left out; every other option is copied unchanged, its value still the host's.
class CorrectedOptions
{
public:
    CorrectedOptions(const LV2_Options_Option* hostOptions, IntegerAtomTypes types);

    CorrectedOptions(const CorrectedOptions&) = delete;
    CorrectedOptions& operator=(const CorrectedOptions&) = delete;

    // The corrected array, ended by a zeroed option; valid as long as this object and the host's values live.
    const LV2_Options_Option* data() const { return options.data(); }
    std::size_t size() const { return options.size() - 1; }

private:
    std::vector<std::int32_t> values;
    std::vector<LV2_Options_Option> options;
};

// The host's feature with this URI, or null; and its data, or null.
const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri);
const void* findFeatureData(const LV2_Feature* const* features, const char* uri);

// A URID map of the plug-in's own, for a host that gives none. The wrapper maps the URIs it uses while an instance is
// made; URIDs from this map mean nothing to the host, so nothing is exchanged with the host through them.
class PluginUridMap
{
public:
    PluginUridMap();

    PluginUridMap(const PluginUridMap&) = delete;
    PluginUridMap& operator=(const PluginUridMap&) = delete;

    const LV2_URID_Map& feature() const { return map; }

private:
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri);

    std::mutex lock;
    std::vector<std::string> uris;
    LV2_URID_Map map;
};

// The features the framework's wrapper is instantiated with. The wrapper requires a URID map, the promise of
// bounded block lengths and a maximum block length among the options, and refuses to run without them; a host may
// give none of them (ecasound gives no features at all). The host's features are kept, with the options corrected
// as above, and what is missing is added: the given URID map (the plug-in's own when the host has none), bounded
// block lengths, and defaultMaxBlockLength as the maximum block length. The plug-in then cuts the host's blocks into
// pieces of at most maxBlockLength().
class WrapperFeatures
{
public:
    static constexpr std::int32_t defaultMaxBlockLength = 4096;

    WrapperFeatures(const LV2_Feature* const* hostFeatures, const LV2_URID_Map& map);

    WrapperFeatures(const WrapperFeatures&) = delete;
    WrapperFeatures& operator=(const WrapperFeatures&) = delete;

    // Ended by a null; valid as long as this object, the map and the host's features live.
    const LV2_Feature* const* data() const { return features.data(); }
    std::int32_t maxBlockLength() const { return maxBlock; }

private:
    CorrectedOptions corrected;
    std::int32_t maxBlock = defaultMaxBlockLength;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature;
    LV2_Feature optionsFeature;
    LV2_Feature boundedFeature;
    std::vector<const LV2_Feature*> features;
};
} // namespace zundrel::lv2
