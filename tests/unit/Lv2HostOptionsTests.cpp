// The LV2 features and options as the plug-in reads them from a host: integer options of the sizes hosts really
// write, and the completed, corrected features handed to the framework's wrapper.

#include <gtest/gtest.h>

#include "processor/Lv2HostOptions.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/parameters/parameters.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
namespace lv2 = zundrel::lv2;

// A URID map of its own, as a host keeps one.
struct UridMap
{
    // The URI at index i has the URID i + 1, so 0 is never handed out.
    std::vector<std::string> uris;
    // The handle is this object. The callback searches the known URIs in order and returns the
    // existing number, or else appends the URI: mapping "a", then "b", then "a" again gives 1, 2
    // and 1.
    LV2_URID_Map feature{this,
                         [](LV2_URID_Map_Handle handle, const char* uri) -> LV2_URID
                         {
                             auto& self = *static_cast<UridMap*>(handle);
                             for (std::size_t i = 0; i < self.uris.size(); ++i)
                                 if (self.uris[i] == uri)
                                     return static_cast<LV2_URID>(i + 1);
                             self.uris.emplace_back(uri);
                             return static_cast<LV2_URID>(self.uris.size());
                         }};

    // Goes through the feature itself, so each key the test expects comes from the same table the
    // code under test maps with.
    LV2_URID operator()(const char* uri) { return feature.map(feature.handle, uri); }
};

// Builds an instance option with subject 0. The struct's field order is context, subject, key,
// size, type, value, so size and type are swapped relative to this helper's parameters.
LV2_Options_Option option(LV2_URID key, LV2_URID type, std::uint32_t size, const void* value)
{
    return {LV2_OPTIONS_INSTANCE, 0, key, size, type, value};
}

// memcpy reads the four bytes wherever the value is stored; the corrected options checked with it
// are all 4 bytes wide.
std::int32_t int32At(const LV2_Options_Option& option)
{
    std::int32_t value;
    std::memcpy(&value, option.value, sizeof value);
    return value;
}
} // namespace

// readIntegerOption accepts atom:Int at 4 or 8 bytes and atom:Long only at 8 bytes. A value of any
// other size, a null value, a non-integer type or type 0 gives nullopt.
TEST(Lv2HostOptions, IntegerOptionsAreReadAtEveryWidthHostsWrite)
{
    UridMap map;
    // The URIDs of atom:Int and atom:Long come from the host's map, the same numbers the cases
    // below use as their types.
    const auto types = lv2::mapIntegerAtomTypes(map.feature);
    const auto key = map(LV2_BUF_SIZE__maxBlockLength);
    const std::int32_t four = 4096;
    const std::int64_t eight = 1048576;
    const std::int64_t negative = -3;
    // 2^40 does not fit in 32 bits, so the Long case shows that all 64 bits are kept.
    const std::int64_t huge = std::int64_t{1} << 40;
    const float asFloat = 512.0f;
    // An 8-byte value one byte past an aligned address, as a packed host structure may hold it.
    alignas(8) unsigned char unaligned[16] = {};
    // The value starts at offset 1, so reading it as an int64 in place would be misaligned; the
    // reader must still return 1048576.
    std::memcpy(unaligned + 1, &eight, sizeof eight);

    struct Case
    {
        const char* what;
        LV2_Options_Option option;
        std::optional<std::int64_t> expected;
    };
    // The negative 8-byte case shows that the sign is kept. A 4-byte Long is rejected even though
    // 4-byte Ints are read, and a Float is rejected even though it is 4 bytes wide.
    const Case cases[] = {
        {"atom:Int, 4 bytes", option(key, types.intType, 4, &four), 4096},
        {"atom:Int, 8 bytes (Audacity)", option(key, types.intType, 8, &eight), 1048576},
        {"atom:Int, 8 bytes, negative", option(key, types.intType, 8, &negative), -3},
        {"atom:Int, 8 bytes, unaligned", option(key, types.intType, 8, unaligned + 1), 1048576},
        {"atom:Long", option(key, types.longType, 8, &huge), huge},
        {"atom:Long, 4 bytes", option(key, types.longType, 4, &four), std::nullopt},
        {"atom:Int, 2 bytes", option(key, types.intType, 2, &four), std::nullopt},
        {"atom:Int, no value", option(key, types.intType, 4, nullptr), std::nullopt},
        {"atom:Float", option(key, map(LV2_ATOM__Float), 4, &asFloat), std::nullopt},
        {"no type", option(key, 0, 4, &four), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lv2::readIntegerOption(c.option, types), c.expected) << c.what;

    // The limits of int32 pass through unchanged; one beyond either limit gives nullopt.
    EXPECT_EQ(lv2::narrowToInt32(2147483647), 2147483647);
    EXPECT_EQ(lv2::narrowToInt32(-2147483648LL), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(lv2::narrowToInt32(2147483648LL), std::nullopt);
    EXPECT_EQ(lv2::narrowToInt32(-2147483649LL), std::nullopt);
}

TEST(Lv2HostOptions, AudacitysOptionBlockBecomesFourByteIntegersAndEverythingElseStaysTheHosts)
{
    UridMap map;
    const auto types = lv2::mapIntegerAtomTypes(map.feature);
    const auto floatType = map(LV2_ATOM__Float);
    const std::int32_t sequenceSize = 8192;
    // These are std::size_t, so their options are as wide as that type: an Int wider than four
    // bytes.
    const std::size_t minBlock = 1, maxBlock = 1048576, nominalBlock = 1048576;
    // 2^33 can be read as a Long but does not fit in 32 bits, so this option is dropped.
    const std::int64_t tooLarge = std::int64_t{1} << 33;
    const std::int64_t asLong = 256;
    const float sampleRate = 44100.0f;
    // The list ends at the zeroed option; the entry after it must not appear in the output.
    const LV2_Options_Option host[] = {
        option(map(LV2_BUF_SIZE__sequenceSize), types.intType, 4, &sequenceSize),
        option(map(LV2_BUF_SIZE__minBlockLength), types.intType, sizeof minBlock, &minBlock),
        option(map(LV2_BUF_SIZE__maxBlockLength), types.intType, sizeof maxBlock, &maxBlock),
        option(map(LV2_BUF_SIZE__nominalBlockLength), types.intType, sizeof nominalBlock, &nominalBlock),
        option(map("urn:zundrel:test#tooLarge"), types.longType, 8, &tooLarge),
        option(map("urn:zundrel:test#unreadable"), types.intType, 3, &sequenceSize),
        option(map("urn:zundrel:test#long"), types.longType, 8, &asLong),
        option(map(LV2_PARAMETERS__sampleRate), floatType, 4, &sampleRate),
        LV2_Options_Option{},
        // Past the end: never read.
        option(map("urn:zundrel:test#afterTheEnd"), types.intType, 4, &sequenceSize),
    };

    // Readable integers become 4-byte atom:Int entries in the host's order. An integer that cannot
    // be read or does not fit is dropped, and options of other types pass through unchanged.
    const lv2::CorrectedOptions corrected(host, types);

    struct Expected
    {
        const char* key;
        std::int32_t value;
    };
    // This is the host's order without the two dropped entries; the Long 256 comes out as an Int.
    const Expected integers[] = {{LV2_BUF_SIZE__sequenceSize, 8192},
                                 {LV2_BUF_SIZE__minBlockLength, 1},
                                 {LV2_BUF_SIZE__maxBlockLength, 1048576},
                                 {LV2_BUF_SIZE__nominalBlockLength, 1048576},
                                 {"urn:zundrel:test#long", 256}};
    // The extra entry is the sample rate; size() does not count the terminator.
    ASSERT_EQ(corrected.size(), std::size(integers) + 1);
    const auto* out = corrected.data();
    for (std::size_t i = 0; i < std::size(integers); ++i)
    {
        SCOPED_TRACE(integers[i].key);
        EXPECT_EQ(out[i].key, map(integers[i].key));
        EXPECT_EQ(out[i].context, LV2_OPTIONS_INSTANCE);
        EXPECT_EQ(out[i].type, types.intType);
        EXPECT_EQ(out[i].size, 4u);
        EXPECT_EQ(int32At(out[i]), integers[i].value);
    }
    const auto& rate = out[std::size(integers)];
    EXPECT_EQ(rate.key, map(LV2_PARAMETERS__sampleRate));
    EXPECT_EQ(rate.type, floatType);
    EXPECT_EQ(rate.size, 4u);
    // A non-integer option still points at the host's own storage.
    EXPECT_EQ(rate.value, &sampleRate);
    // The zeroed terminator sits at index size(), just past the counted entries.
    const auto& end = out[corrected.size()];
    EXPECT_TRUE(end.key == 0 && end.value == nullptr && end.size == 0 && end.type == 0);

    // Without host options the list is empty, but data() still points at a terminator.
    const lv2::CorrectedOptions none(nullptr, types);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.data()->value, nullptr);
}

TEST(Lv2HostOptions, FeatureLookUpFindsTheHostsOwn)
{
    UridMap map;
    const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    // Host feature lists end with a null pointer.
    const LV2_Feature* host[] = {&mapFeature, &bounded, nullptr};
    EXPECT_EQ(lv2::findFeatureData(host, LV2_URID__map), &map.feature);
    EXPECT_EQ(lv2::findFeature(host, LV2_BUF_SIZE__boundedBlockLength), &bounded);
    EXPECT_EQ(lv2::findFeature(host, "urn:zundrel:test#absent"), nullptr);
    // A null list finds nothing instead of being read.
    EXPECT_EQ(lv2::findFeature(nullptr, LV2_URID__map), nullptr);
}

// Whatever a host gives, the wrapper gets a URID map, bounded block lengths and a readable maximum block length: the
// host's when it gave one, the default otherwise; the host's other features and options stay as they were.
TEST(Lv2HostOptions, TheWrapperGetsEveryFeatureItRequires)
{
    UridMap map;
    const auto types = lv2::mapIntegerAtomTypes(map.feature);
    // A std::size_t-wide Int maximum is read and narrowed to 1024.
    const std::size_t wide = 1024;
    const std::int64_t huge = std::int64_t{1} << 40;
    const std::int32_t four = 512, zero = 0;
    const float rate = 48000.0f;
    const auto maxBlock = map(LV2_BUF_SIZE__maxBlockLength);
    const auto sampleRate = map(LV2_PARAMETERS__sampleRate);
    const auto floatType = map(LV2_ATOM__Float);
    const LV2_Options_Option audacity[] = {option(maxBlock, types.intType, 8, &wide), LV2_Options_Option{}};
    const LV2_Options_Option plain[] = {option(sampleRate, floatType, 4, &rate),
                                        option(maxBlock, types.intType, 4, &four), LV2_Options_Option{}};
    // A maximum beyond 32 bits falls back to the default.
    const LV2_Options_Option tooLarge[] = {option(maxBlock, types.longType, 8, &huge), LV2_Options_Option{}};
    // A maximum of zero also falls back to the default.
    const LV2_Options_Option zeroLength[] = {option(maxBlock, types.intType, 4, &zero), LV2_Options_Option{}};
    const LV2_Options_Option rateOnly[] = {option(sampleRate, floatType, 4, &rate), LV2_Options_Option{}};

    const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature other{"urn:zundrel:test#other", nullptr};
    const auto optionsOf = [](const LV2_Options_Option* options) {
        // LV2_Feature holds a non-const data pointer, so the const option arrays are cast for it.
        return LV2_Feature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    };
    const auto withAudacity = optionsOf(audacity), withPlain = optionsOf(plain), withTooLarge = optionsOf(tooLarge),
               withZero = optionsOf(zeroLength), withRateOnly = optionsOf(rateOnly);
    constexpr auto fallback = lv2::WrapperFeatures::defaultMaxBlockLength;

    struct Case
    {
        const char* what;
        std::vector<const LV2_Feature*> features;
        std::int32_t maxBlockLength;
        bool keepsSampleRate;
    };
    // The "unbounded" case lacks the bounded-block feature but must still get it. The "no features
    // at all" case must still find the map, taken from the constructor's second argument.
    const Case cases[] = {
        {"4-byte maximum", {&mapFeature, &bounded, &withPlain, &other, nullptr}, 512, true},
        {"8-byte maximum", {&mapFeature, &bounded, &withAudacity, nullptr}, 1024, false},
        {"maximum beyond 32 bits", {&mapFeature, &bounded, &withTooLarge, nullptr}, fallback, false},
        {"maximum of zero", {&mapFeature, &bounded, &withZero, nullptr}, fallback, false},
        {"sample rate only", {&mapFeature, &bounded, &withRateOnly, nullptr}, fallback, true},
        {"no options", {&mapFeature, &bounded, &other, nullptr}, fallback, false},
        {"unbounded", {&mapFeature, &withPlain, nullptr}, 512, true},
        {"no features at all", {nullptr}, fallback, false},
    };
    for (const auto& c : cases)
    {
        const lv2::WrapperFeatures features(c.features.data(), map.feature);
        const auto* const* out = features.data();
        EXPECT_EQ(features.maxBlockLength(), c.maxBlockLength) << c.what;
        EXPECT_EQ(lv2::findFeatureData(out, LV2_URID__map), &map.feature) << c.what;
        EXPECT_NE(lv2::findFeature(out, LV2_BUF_SIZE__boundedBlockLength), nullptr) << c.what;
        // The unrelated feature appears in the output exactly when the host gave it.
        EXPECT_EQ(lv2::findFeature(out, "urn:zundrel:test#other") != nullptr,
                  lv2::findFeature(c.features.data(), "urn:zundrel:test#other") != nullptr)
            << c.what;

        // An options list exists in every output, even when the host gave none.
        const auto* options = static_cast<const LV2_Options_Option*>(lv2::findFeatureData(out, LV2_OPTIONS__options));
        ASSERT_NE(options, nullptr) << c.what;
        int maxBlockOptions = 0;
        bool sampleRateKept = false;
        // The walk stops at the first option whose value is null, which is the terminator.
        for (auto o = options; o->value != nullptr; ++o)
        {
            if (o->key == maxBlock)
            {
                ++maxBlockOptions;
                ASSERT_EQ(o->type, types.intType) << c.what;
                ASSERT_EQ(o->size, 4u) << c.what;
                // The one maximum-block-length option is always a 4-byte Int holding the expected
                // value.
                EXPECT_EQ(int32At(*o), c.maxBlockLength) << c.what;
            }
            // The sample rate counts as kept only if it still points at the host's own float.
            sampleRateKept = sampleRateKept || (o->key == sampleRate && o->value == &rate);
        }
        EXPECT_EQ(maxBlockOptions, 1) << c.what;
        EXPECT_EQ(sampleRateKept, c.keepsSampleRate) << c.what;
    }
}

// The plug-in's own map gives nonzero numbers, a distinct number for each URI and the same number
// for a repeated URI; a null URI gives 0.
TEST(Lv2HostOptions, ThePluginsOwnUridMapGivesEachUriOneNumber)
{
    lv2::PluginUridMap own;
    const auto& map = own.feature();
    const auto sequence = map.map(map.handle, LV2_ATOM__Sequence);
    const auto intType = map.map(map.handle, LV2_ATOM__Int);
    EXPECT_NE(sequence, 0u);
    EXPECT_NE(intType, 0u);
    EXPECT_NE(sequence, intType);
    EXPECT_EQ(map.map(map.handle, LV2_ATOM__Sequence), sequence);
    EXPECT_EQ(map.map(map.handle, nullptr), 0u);
}
