#include "processor/StateBlobValidation.h"

#include "processor/StateTree.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zundrel::presets
{
namespace
{
// Walks a binary value tree exactly as the framework's reader consumes it, refusing anything the reader would
// read past the end, treat as corrupt, or that could make it allocate or recurse far beyond the blob's size.
class ValueTreeBlobChecker
{
public:
    ValueTreeBlobChecker(const void* data, std::size_t size) : next(static_cast<const std::uint8_t*>(data)), left(size)
    {
    }

    bool isWholeTree() { return tree(0); }

private:
    // Deep enough for any state this plug-in writes (three levels), shallow enough for any thread's stack.
    static constexpr int maxDepth = 32;

    static constexpr std::uint8_t intMarker = 1, boolTrueMarker = 2, boolFalseMarker = 3, doubleMarker = 4,
                                  stringMarker = 5, int64Marker = 6, arrayMarker = 7, binaryMarker = 8;

    bool skip(std::size_t bytes)
    {
        if (bytes > left)
            return false;
        next += bytes;
        left -= bytes;
        return true;
    }

    // A compressed int that the reader accepts and that is a usable count: 0 to the bytes still unread.
    bool count(std::size_t& result)
    {
        if (left == 0)
            return false;
        const auto sizeByte = *next;
        skip(1);

        const auto numBytes = static_cast<std::size_t>(sizeByte & 0x7f);
        if (numBytes > 4 || numBytes > left)
            return false;

        std::uint32_t value = 0;
        for (std::size_t i = 0; i < numBytes; ++i)
            value |= static_cast<std::uint32_t>(next[i]) << (8 * i);
        skip(numBytes);

        const bool negative = (sizeByte & 0x80) != 0;
        if (value > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) || (negative && value != 0))
            return false;

        result = value;
        return result <= left;
    }

    // Well-formed UTF-8 without zero bytes. The framework's strings keep malformed bytes, and writing such a string
    // back produces a blob that no longer parses, so a state holding one would be lost at the next save.
    static bool isValidUtf8(const std::uint8_t* text, std::size_t length)
    {
        for (std::size_t i = 0; i < length;)
        {
            const auto lead = text[i];
            if (lead == 0)
                return false;
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            std::size_t size = 0;
            std::uint32_t codePoint = 0;
            if ((lead & 0xe0) == 0xc0)
                size = 2, codePoint = lead & 0x1fu;
            else if ((lead & 0xf0) == 0xe0)
                size = 3, codePoint = lead & 0x0fu;
            else if ((lead & 0xf8) == 0xf0)
                size = 4, codePoint = lead & 0x07u;
            else
                return false;
            if (size > length - i)
                return false;

            for (std::size_t k = 1; k < size; ++k)
            {
                if ((text[i + k] & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
            }

            constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (codePoint < smallest[size] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;
            i += size;
        }
        return true;
    }

    // A zero-terminated, non-empty UTF-8 string (a type or a property name).
    bool name()
    {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(next, 0, left));
        if (end == nullptr || end == next)
            return false;
        const auto length = static_cast<std::size_t>(end - next);
        const bool valid = isValidUtf8(next, length);
        skip(length + 1);
        return valid;
    }

    bool var(int depth)
    {
        std::size_t numBytes = 0;
        if (!count(numBytes))
            return false;
        if (numBytes == 0)
            return true;

        if (left == 0)
            return false;
        const auto marker = *next;
        skip(1);

        switch (marker)
        {
        case intMarker:
            return skip(4);
        case int64Marker:
        case doubleMarker:
            return skip(8);
        case boolTrueMarker:
        case boolFalseMarker:
            return true;
        case arrayMarker:
        {
            std::size_t elements = 0;
            if (depth >= maxDepth || !count(elements))
                return false;
            for (std::size_t i = 0; i < elements; ++i)
                if (!var(depth + 1))
                    return false;
            return true;
        }
        case stringMarker:
        {
            // UTF-8 text followed by its terminating zero, as the writer stores it.
            const auto size = numBytes - 1;
            if (size == 0 || size > left || next[size - 1] != 0 || !isValidUtf8(next, size - 1))
                return false;
            return skip(size);
        }
        case binaryMarker:
        default:
            return skip(numBytes - 1);
        }
    }

    bool tree(int depth)
    {
        if (depth > maxDepth || !name())
            return false;

        std::size_t properties = 0;
        if (!count(properties))
            return false;
        for (std::size_t i = 0; i < properties; ++i)
            if (!name() || !var(depth))
                return false;

        std::size_t children = 0;
        if (!count(children))
            return false;
        for (std::size_t i = 0; i < children; ++i)
            if (!tree(depth + 1))
                return false;
        return true;
    }

    const std::uint8_t* next;
    std::size_t left;
};
} // namespace

namespace
{
// NaN or an infinity, also inside an array. The framework's conversion of such a double to text is undefined.
bool isNonFiniteNumber(const juce::var& value)
{
    if (value.isDouble())
        return !std::isfinite(static_cast<double>(value));
    if (const auto* elements = value.getArray())
        for (const auto& element : *elements)
            if (isNonFiniteNumber(element))
                return true;
    return false;
}

bool holdsOnlyFiniteNumbers(const juce::ValueTree& tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (isNonFiniteNumber(tree.getProperty(tree.getPropertyName(i))))
            return false;
    for (const auto& child : tree)
        if (!holdsOnlyFiniteNumbers(child))
            return false;
    return true;
}

bool isTextIfPresent(const juce::ValueTree& node, const char* property)
{
    const auto* value = node.getPropertyPointer(property);
    return value == nullptr || value->isString();
}

// The properties the plug-in and the framework read as text: the preset name, every node's parameter ID and the
// current preset's path.
bool holdsTextWhereTextIsRead(const juce::ValueTree& root)
{
    if (!isTextIfPresent(root, userPresetStringProperty))
        return false;
    for (const auto& child : root)
        if (!isTextIfPresent(child, idProperty) ||
            (child.hasType(presetsNodeType) && !isTextIfPresent(child, currentPresetProperty)))
            return false;
    return true;
}
} // namespace

juce::ValueTree readStateTree(const void* data, std::size_t sizeInBytes, const juce::Identifier& expectedType)
{
    if (data == nullptr || sizeInBytes == 0 || !ValueTreeBlobChecker(data, sizeInBytes).isWholeTree())
        return {};

    juce::MemoryInputStream in(data, sizeInBytes, false);
    auto tree = juce::ValueTree::readFromStream(in);
    if (!tree.hasType(expectedType) || !holdsOnlyFiniteNumbers(tree) || !holdsTextWhereTextIsRead(tree))
        return {};
    return tree;
}

bool holdsNaNParameterValue(const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    for (const auto& child : tree)
    {
        const auto* value = child.getPropertyPointer(valueProperty);
        if (value != nullptr && state.getParameter(child.getProperty(idProperty).toString()) &&
            std::isnan(static_cast<float>(*value)))
            return true;
    }
    return false;
}
} // namespace zundrel::presets
