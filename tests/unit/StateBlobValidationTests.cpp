// The checks a host state blob passes before it is restored: every malformed blob changes nothing.

#include <gtest/gtest.h>

#include "tests/unit/PresetTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace presets = zundrel::presets;

void restore(Processor& p, const juce::MemoryBlock& blob)
{
    // setStateInformation takes an int size, so the blob's size_t length is narrowed here; every
    // test blob stays far below the int range.
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
}

juce::MemoryBlock fromBase64(const char* text)
{
    juce::MemoryOutputStream out;
    // A string that is not valid Base64 fails this expectation, but the bytes decoded so far are
    // still returned.
    EXPECT_TRUE(juce::Base64::convertFromBase64(out, text));
    return out.getMemoryBlock();
}

void expectParametersUsable(Processor& p)
{
    // A normalized value must lie in [0, 1]; a NaN fails both comparisons and so is reported as
    // well.
    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << parameter->getName(64) << " = " << value;
    }
}
} // namespace

TEST(MalformedState, EmptyTruncatedAndForeignBlobsChangeNothing)
{
    TemporaryHome home;
    Processor source;
    // The mix moves to 0.1 so that the good blob differs from the defaults and from what
    // moveAwayFromDefaults sets.
    source.apvts.getParameter("mMix")->setValueNotifyingHost(0.1f);
    const auto good = savedState(source);

    Processor p;
    moveAwayFromDefaults(p, home);
    const auto before = observe(p);

    // Null data, zero length and negative lengths must each be refused before any byte is read.
    p.setStateInformation(nullptr, 0);
    p.setStateInformation(good.getData(), 0);
    p.setStateInformation(good.getData(), -5);
    p.setStateInformation(nullptr, 100);
    EXPECT_TRUE(observe(p) == before);

    // Every strict prefix is tried, from 1 byte to one short of the whole blob; ASSERT stops at
    // the first prefix that was applied, so one failure does not flood the log.
    for (size_t length = 1; length < good.getSize(); ++length)
    {
        p.setStateInformation(good.getData(), static_cast<int>(length));
        ASSERT_TRUE(observe(p) == before) << "prefix of " << length << " bytes was applied";
    }

    // Another type of root, as another plug-in's state would have.
    auto foreign = juce::ValueTree::readFromData(good.getData(), good.getSize());
    // Only the root's type differs from the good blob; properties and children are copied
    // unchanged, so the type check alone must refuse it.
    auto renamed = juce::ValueTree("OtherPlugin");
    renamed.copyPropertiesAndChildrenFrom(foreign, nullptr);
    juce::MemoryOutputStream out;
    renamed.writeToStream(out);
    p.setStateInformation(out.getData(), static_cast<int>(out.getDataSize()));
    EXPECT_TRUE(observe(p) == before);
}

TEST(MalformedState, CraftedBlobsChangeNothing)
{
    TemporaryHome home;
    Processor p;
    moveAwayFromDefaults(p, home);
    const auto before = observe(p);

    const auto bytes = [](std::initializer_list<int> values)
    {
        juce::MemoryBlock block;
        // Each int contributes one byte, its first byte in memory, which on a little-endian
        // machine is its low byte, so 0xff stays 0xff.
        for (auto v : values)
            block.append(&v, 1);
        return block;
    };
    const auto withType = [](const char* type, const juce::MemoryBlock& rest)
    {
        // The type name is copied with its terminating zero byte, then the hand-made bytes follow
        // it.
        juce::MemoryBlock block(type, std::strlen(type) + 1);
        block.append(rest.getData(), rest.getSize());
        return block;
    };

    // Deeply nested children, far beyond any state.
    juce::MemoryBlock deep;
    // 100000 copies of the 14-byte pattern make a blob of 1,400,000 bytes.
    for (int i = 0; i < 100000; ++i)
        deep.append("Parameters\0\0\x01\x01", 14);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"child count far beyond the data", withType("Parameters", bytes({0, 4, 0xff, 0xff, 0xff, 0x7f}))},
        {"property count far beyond the data", withType("Parameters", bytes({4, 0xff, 0xff, 0xff, 0x7f}))},
        {"negative child count", withType("Parameters", bytes({0, 0x81, 1}))},
        {"most negative count", withType("Parameters", bytes({0, 0x84, 0, 0, 0, 0x80}))},
        {"count of more than four bytes", withType("Parameters", bytes({0, 5, 1, 0, 0, 0, 0}))},
        {"string value longer than the data",
         withType("Parameters", bytes({1, 1, 'a', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5}))},
        {"array of two billion elements",
         withType("Parameters", bytes({1, 1, 'a', 0, 1, 2, 7, 4, 0xff, 0xff, 0xff, 0x7f}))},
        {"empty property name", withType("Parameters", bytes({1, 1, 0, 0, 0}))},
        {"child with an empty type", withType("Parameters", bytes({0, 1, 1, 0}))},
        {"nested children", deep},
        {"no terminator on the type", juce::MemoryBlock("Parameters", 10)},
        // Found by fuzzing: a NaN double as the preset name.
        {"NaN as the preset name", fromBase64("UGFyYW1ldGVycwABAXVzZXJQcmVzZXRTdHJpbmcAAQkEAABdAAAA/P8A6wEJ")},
    };

    for (const auto& [what, blob] : cases)
    {
        SCOPED_TRACE(what);
        // The same instance receives every case in turn, so a case that slipped through would also
        // show up in the checks of the later cases.
        restore(p, blob);
        EXPECT_TRUE(observe(p) == before);
    }
}

TEST(MalformedState, MalformedUtf8IsRefusedAndWellFormedTextKept)
{
    TemporaryHome home;
    Processor p;
    // The name holds two-, three- and four-byte UTF-8 sequences, so every sequence length is
    // present in the saved blob.
    p.savePresetToDisc(juce::String::fromUTF8("W\xc3\xa4rme \xe2\x98\x80 \xf0\x9f\x8e\xb8"));
    const auto good = savedState(p);

    Processor target;
    moveAwayFromDefaults(target, home);
    const auto before = observe(target);

    // Each corruption replaces bytes of one string in the blob: a node type, a property name, a string value.
    const auto corrupted = [&good](const char* original, std::initializer_list<int> replacement)
    {
        auto blob = good;
        const auto* start = static_cast<const char*>(blob.getData());
        // std::search finds the first occurrence only; the replacement overwrites bytes in place
        // and keeps the blob's size, so for "PARAM" replaced by three bytes, the trailing "AM"
        // stays.
        const auto* found = std::search(start, start + blob.getSize(), original, original + std::strlen(original));
        // Reports a searched string that is absent from the blob.
        EXPECT_NE(found, start + blob.getSize()) << original;
        auto offset = static_cast<size_t>(found - start);
        for (auto byte : replacement)
            blob[offset++] = static_cast<char>(byte);
        return blob;
    };

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"lone lead byte in a type", corrupted("PARAM", {'P', 'A', 0xc0})},
        {"overlong zero in a property name", corrupted("value", {0xc0, 0x80})},
        {"continuation byte alone in a string value", corrupted("mMix", {0x80})},
        {"surrogate in a string value", corrupted("mFrequency", {0xed, 0xa0, 0x80})},
        {"beyond U+10FFFF in the name", corrupted("W\xc3\xa4rme", {0xf4, 0x90, 0x80, 0x80})},
    };
    for (const auto& [what, blob] : cases)
    {
        SCOPED_TRACE(what);
        restore(target, blob);
        EXPECT_TRUE(observe(target) == before);
    }

    // After every corrupted blob was refused, the untouched blob must still restore, with the
    // multi-byte name intact.
    restore(target, good);
    EXPECT_EQ(target.getPresetDisplayName(), juce::String::fromUTF8("W\xc3\xa4rme \xe2\x98\x80 \xf0\x9f\x8e\xb8"));
    const auto resaved = savedState(target);
    // The resaved state must pass the same check a host blob passes, showing that the restored
    // text writes back as well-formed UTF-8.
    EXPECT_TRUE(presets::readStateTree(resaved.getData(), resaved.getSize(), "Parameters").isValid());
}

TEST(MalformedState, NaNParameterValueIsRefusedButOtherValuesAreLimited)
{
    TemporaryHome home;
    Processor p;
    moveAwayFromDefaults(p, home);
    const auto before = observe(p);

    // Each blob starts from p's current state, so only the mix value differs from what p holds at
    // that moment.
    const auto blobWithMix = [&p](const juce::var& mix)
    {
        auto tree = p.apvts.copyState();
        tree.getChildWithProperty("id", "mMix").setProperty("value", mix, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream(out);
        return out.getMemoryBlock();
    };

    // A NaN double and the text "nan" are both refused outright, rather than being limited to the
    // range.
    restore(p, blobWithMix(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(observe(p) == before);
    restore(p, blobWithMix("nan"));
    EXPECT_TRUE(observe(p) == before);

    // A finite number out of range is limited to the normalized range: 1.0e300 gives 1.0 and -7
    // gives 0.0.
    restore(p, blobWithMix(1.0e300));
    EXPECT_EQ(p.apvts.getParameter("mMix")->getValue(), 1.0f);
    restore(p, blobWithMix(-7));
    EXPECT_EQ(p.apvts.getParameter("mMix")->getValue(), 0.0f);
    // Text that reads as no number also ends at 0.0 here, just as -7 does.
    restore(p, blobWithMix("not a number"));
    EXPECT_EQ(p.apvts.getParameter("mMix")->getValue(), 0.0f);
}

TEST(MalformedState, NonFiniteNumbersAndNumbersForTextChangeNothing)
{
    TemporaryHome home;
    Processor p;
    moveAwayFromDefaults(p, home);
    const auto savedBefore = savedState(p);
    const auto before = observe(p);

    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const auto mixNode = [](juce::ValueTree& tree) { return tree.getChildWithProperty("id", "mMix"); };
    const auto presetsNode = [](juce::ValueTree& tree) { return tree.getChildWithName("presets"); };
    // ValueTree copies share one node, so setting a property on the handle returned by any of
    // these lambdas changes the tree itself.
    const auto root = [](juce::ValueTree& tree) { return tree; };
    juce::Array<juce::var> arrayWithInfinity{1, juce::var(-inf)};

    struct Case
    {
        const char* what;
        std::function<juce::ValueTree(juce::ValueTree&)> node;
        const char* property;
        juce::var value;
    };
    // Each case puts a non-finite number, or a number where text is read, into one property; a NaN
    // in an unread property or an infinity inside a list is refused all the same.
    const std::vector<Case> cases{
        {"NaN as the name", root, "userPresetString", nan},
        {"+Inf as the name", root, "userPresetString", inf},
        {"-Inf as the name", root, "userPresetString", -inf},
        {"a whole number as the name", root, "userPresetString", 7},
        {"a number as the current preset", presetsNode, "currentPreset", 1.5},
        {"a number as a parameter's id", mixNode, "id", 3},
        {"a list as a parameter's id", mixNode, "id", juce::Array<juce::var>{"mMix"}},
        {"+Inf as a parameter's value", mixNode, "value", inf},
        {"-Inf as a parameter's value", mixNode, "value", -inf},
        {"NaN in a property nobody reads", presetsNode, "note", nan},
        {"-Inf inside a list", root, "extra", arrayWithInfinity},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto tree = juce::ValueTree::readFromData(savedBefore.getData(), savedBefore.getSize());
        c.node(tree).setProperty(c.property, c.value, nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream(out);

        // The parser rejects the tree outright, and the restore must then leave both the observed
        // state and the saved bytes as they were.
        EXPECT_FALSE(presets::readStateTree(out.getData(), out.getDataSize(), "Parameters").isValid());
        restore(p, out.getMemoryBlock());
        EXPECT_TRUE(observe(p) == before);
        EXPECT_EQ(savedState(p), savedBefore);
    }

    // Text and finite numbers in the same places are a state like any other.
    auto tree = juce::ValueTree::readFromData(savedBefore.getData(), savedBefore.getSize());
    tree.setProperty("userPresetString", "Renamed", nullptr);
    tree.getChildWithName("presets").setProperty("note", 1.0e300, nullptr);
    tree.setProperty("extra", juce::Array<juce::var>{1, -2.5}, nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    restore(p, out.getMemoryBlock());
    EXPECT_EQ(p.getPresetDisplayName(), "Renamed");
}

TEST(MalformedState, RandomAndBitFlippedBlobsLeaveUsableParameters)
{
    TemporaryHome home;
    Processor p;
    moveAwayFromDefaults(p, home);
    const auto good = savedState(p);
    const auto before = observe(p);

    // The fixed seed makes the 2000 random blobs the same on every run; the sizes range from 0 to
    // 299 bytes, so the empty blob is included.
    std::mt19937 random(1234);
    for (int i = 0; i < 2000; ++i)
    {
        juce::MemoryBlock blob(static_cast<size_t>(random() % 300));
        for (size_t b = 0; b < blob.getSize(); ++b)
            blob[b] = static_cast<char>(random());
        restore(p, blob);
    }
    EXPECT_TRUE(observe(p) == before) << "random bytes were taken for a state";

    // A flipped bit may land in a value and legitimately change it; it must never break the instance.
    for (size_t bit = 0; bit < good.getSize() * 8; ++bit)
    {
        auto flipped = good;
        // Bit n flips bit n % 8 of byte n / 8; for example, bit 13 XORs byte 1 with 32.
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        restore(p, flipped);
        expectParametersUsable(p);
    }

    restore(p, good);
    // Only the parameters part of the snapshot is compared, since flipped bits may have been
    // accepted and changed other state that the good blob does not reset.
    EXPECT_EQ(observe(p).parameters, before.parameters);
    juce::MemoryBlock again;
    p.getStateInformation(again);
    // The re-saved state must still have a root of type "Parameters", the type readStateTree is
    // asked for elsewhere.
    EXPECT_EQ(juce::ValueTree::readFromData(again.getData(), again.getSize()).getType().toString(), "Parameters");
}
