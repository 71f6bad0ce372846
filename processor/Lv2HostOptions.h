#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>
#include <vector>

// How the LV2 plug-in reads the options a host gives it at instantiation. The framework's LV2 wrapper takes an
// integer option only as an atom:Int of exactly 4 bytes or an atom:Long of 8, and refuses to run without a maximum
// block length. Some hosts (Audacity 3.2 and later among them) write their block lengths as 8-byte values typed
// atom:Int, so the plug-in reads the options as a tolerant reader would and hands the wrapper a corrected copy.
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

// A copy of a host's feature list with the options feature pointing to other options; null when the host gave none.
class FeaturesWithOptions
{
public:
    FeaturesWithOptions(const LV2_Feature* const* hostFeatures, const LV2_Options_Option* options);

    FeaturesWithOptions(const FeaturesWithOptions&) = delete;
    FeaturesWithOptions& operator=(const FeaturesWithOptions&) = delete;

    const LV2_Feature* const* data() const { return features.empty() ? nullptr : features.data(); }

private:
    LV2_Feature optionsFeature;
    std::vector<const LV2_Feature*> features;
};

// The host's feature with this URI, or null; and its data, or null.
const LV2_Feature* findFeature(const LV2_Feature* const* features, const char* uri);
const void* findFeatureData(const LV2_Feature* const* features, const char* uri);

// Why the wrapper refuses an instance with these features, as one sentence for the host's log, or null when
// nothing it requires is missing. The options are read as the corrected copy holds them.
const char* whyInstantiationIsRefused(const LV2_Feature* const* features);
} // namespace zundrel::lv2
