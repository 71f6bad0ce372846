// The LV2 options as the plug-in reads them from a host: integer options of the sizes hosts really write, the
// corrected copy handed to the framework's wrapper, and the reason given for a refusal.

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
    std::vector<std::string> uris;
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

    LV2_URID operator()(const char* uri) { return feature.map(feature.handle, uri); }
};

LV2_Options_Option option(LV2_URID key, LV2_URID type, std::uint32_t size, const void* value)
{
    return {LV2_OPTIONS_INSTANCE, 0, key, size, type, value};
}

std::int32_t int32At(const LV2_Options_Option& option)
{
    std::int32_t value;
    std::memcpy(&value, option.value, sizeof value);
    return value;
}
} // namespace

TEST(Lv2HostOptions, IntegerOptionsAreReadAtEveryWidthHostsWrite)
{
    UridMap map;
    const auto types = lv2::mapIntegerAtomTypes(map.feature);
    const auto key = map(LV2_BUF_SIZE__maxBlockLength);
    const std::int32_t four = 4096;
    const std::int64_t eight = 1048576;
    const std::int64_t negative = -3;
    const std::int64_t huge = std::int64_t{1} << 40;
    const float asFloat = 512.0f;
    // An 8-byte value one byte past an aligned address, as a packed host structure may hold it.
    alignas(8) unsigned char unaligned[16] = {};
    std::memcpy(unaligned + 1, &eight, sizeof eight);

    struct Case
    {
        const char* what;
        LV2_Options_Option option;
        std::optional<std::int64_t> expected;
    };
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
    const std::size_t minBlock = 1, maxBlock = 1048576, nominalBlock = 1048576;
    const std::int64_t tooLarge = std::int64_t{1} << 33;
    const std::int64_t asLong = 256;
    const float sampleRate = 44100.0f;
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

    const lv2::CorrectedOptions corrected(host, types);

    struct Expected
    {
        const char* key;
        std::int32_t value;
    };
    const Expected integers[] = {{LV2_BUF_SIZE__sequenceSize, 8192},
                                 {LV2_BUF_SIZE__minBlockLength, 1},
                                 {LV2_BUF_SIZE__maxBlockLength, 1048576},
                                 {LV2_BUF_SIZE__nominalBlockLength, 1048576},
                                 {"urn:zundrel:test#long", 256}};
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
    EXPECT_EQ(rate.value, &sampleRate);
    const auto& end = out[corrected.size()];
    EXPECT_TRUE(end.key == 0 && end.value == nullptr && end.size == 0 && end.type == 0);

    const lv2::CorrectedOptions none(nullptr, types);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.data()->value, nullptr);
}

TEST(Lv2HostOptions, OnlyTheOptionsFeatureIsReplacedInTheFeatureList)
{
    UridMap map;
    const LV2_Options_Option replacement[] = {LV2_Options_Option{}};
    const LV2_Options_Option original[] = {LV2_Options_Option{}};
    const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(original)};
    const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const LV2_Feature* host[] = {&mapFeature, &optionsFeature, &bounded, nullptr};

    const lv2::FeaturesWithOptions features(host, replacement);

    const auto* const* out = features.data();
    EXPECT_EQ(out[0], &mapFeature);
    EXPECT_STREQ(out[1]->URI, LV2_OPTIONS__options);
    EXPECT_EQ(out[1]->data, replacement);
    EXPECT_EQ(out[2], &bounded);
    EXPECT_EQ(out[3], nullptr);
    EXPECT_EQ(lv2::findFeatureData(host, LV2_OPTIONS__options), original);
    EXPECT_EQ(lv2::findFeature(host, LV2_BUF_SIZE__boundedBlockLength), &bounded);
    EXPECT_EQ(lv2::findFeature(host, "urn:zundrel:test#absent"), nullptr);
    EXPECT_EQ(lv2::FeaturesWithOptions(nullptr, replacement).data(), nullptr);
}

TEST(Lv2HostOptions, ARefusalNamesWhatTheHostDoesNotGive)
{
    UridMap map;
    const auto types = lv2::mapIntegerAtomTypes(map.feature);
    const std::size_t wide = 1024;
    const std::int64_t huge = std::int64_t{1} << 40;
    const std::int32_t four = 1024;
    const auto maxBlock = map(LV2_BUF_SIZE__maxBlockLength);
    const LV2_Options_Option audacity[] = {option(maxBlock, types.intType, 8, &wide), LV2_Options_Option{}};
    const LV2_Options_Option plain[] = {option(maxBlock, types.intType, 4, &four), LV2_Options_Option{}};
    const LV2_Options_Option tooLarge[] = {option(maxBlock, types.longType, 8, &huge), LV2_Options_Option{}};
    const LV2_Options_Option minimumOnly[] = {option(map(LV2_BUF_SIZE__minBlockLength), types.intType, 4, &four),
                                              LV2_Options_Option{}};

    const LV2_Feature mapFeature{LV2_URID__map, &map.feature};
    const LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
    const auto optionsOf = [](const LV2_Options_Option* options) {
        return LV2_Feature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    };
    const auto withAudacity = optionsOf(audacity), withPlain = optionsOf(plain), withTooLarge = optionsOf(tooLarge),
               withMinimumOnly = optionsOf(minimumOnly);

    struct Case
    {
        const char* what;
        std::vector<const LV2_Feature*> features;
        const char* reasonMentions;
    };
    const Case cases[] = {
        {"4-byte maximum", {&mapFeature, &bounded, &withPlain, nullptr}, nullptr},
        {"8-byte maximum", {&mapFeature, &bounded, &withAudacity, nullptr}, nullptr},
        {"maximum beyond 32 bits", {&mapFeature, &bounded, &withTooLarge, nullptr}, "bufsz:maxBlockLength"},
        {"minimum only", {&mapFeature, &bounded, &withMinimumOnly, nullptr}, "bufsz:maxBlockLength"},
        {"no options", {&mapFeature, &bounded, nullptr}, "opts:options"},
        {"unbounded", {&mapFeature, &withPlain, nullptr}, "bufsz:boundedBlockLength"},
        {"no URID map", {&bounded, &withPlain, nullptr}, "urid:map"},
    };
    for (const auto& c : cases)
    {
        const auto* reason = lv2::whyInstantiationIsRefused(c.features.data());
        if (c.reasonMentions == nullptr)
            EXPECT_EQ(reason, nullptr) << c.what << ": " << reason;
        else
            EXPECT_TRUE(reason != nullptr && std::strstr(reason, c.reasonMentions) != nullptr) << c.what;
    }
}
