#include "processor/PluginProcessor_PresetHandling.h"

#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_FirstTimeRun.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace zundrel::presets
{
juce::XmlElement::TextFormat documentFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    return format;
}

std::unique_ptr<juce::XmlElement> createPresetDocument(juce::AudioProcessorValueTreeState& state,
                                                       const juce::String& currentPresetPath)
{
    auto document = std::make_unique<juce::XmlElement>(documentTag);
    auto* parameters = document->createNewChildElement(parametersTag);

    for (const auto& child : state.state)
    {
        const auto id = child.getProperty(idAttribute).toString();
        if (auto* parameter = state.getParameter(id))
        {
            auto* element = parameters->createNewChildElement(parameterTag);
            element->setAttribute(idAttribute, parameter->paramID);
            element->setAttribute(valueAttribute, static_cast<double>(parameter->getValue()));
        }
    }

    document->setAttribute(currentPresetAttribute, currentPresetPath);
    return document;
}

bool writeDocumentReplacing(const juce::XmlElement& document, const juce::File& target, const juce::File& scratchFolder)
{
    if (target == juce::File() || !scratchFolder.isDirectory())
        return false;

    // A hidden name without the preset extension: even a file left behind by a crash is never taken for a preset.
    const juce::TemporaryFile scratch(
        target, scratchFolder.getNonexistentChildFile("." + target.getFileName() + ".saving", ".tmp", false));
    {
        juce::FileOutputStream out(scratch.getFile());
        if (!out.openedOk())
            return false;

        document.writeTo(out, documentFormat());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return scratch.overwriteTargetFileWithTemporary();
}

namespace
{
// The five predefined entities and numeric character references of a valid character, each closed by ';'. The
// framework's parser takes the name of any other entity, up to the next ';', as markup and parses it again, and a
// numeric reference cut off by the end of the text makes it step past the end.
bool isWellFormedReference(juce::CharPointer_UTF8 p)
{
    for (const auto* name : {"amp;", "quot;", "apos;", "lt;", "gt;"})
        if (p.compareIgnoreCaseUpTo(juce::CharPointer_ASCII(name), static_cast<int>(std::strlen(name))) == 0)
            return true;

    if (*p != '#')
        return false;
    ++p;
    const bool hex = *p == 'x' || *p == 'X';
    if (hex)
        ++p;

    std::uint32_t code = 0;
    int digits = 0;
    for (; *p != ';'; ++p)
    {
        const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue(*p)
                               : (juce::CharacterFunctions::isDigit(*p) ? static_cast<int>(*p - '0') : -1);
        if (digit < 0 || ++digits > 8)
            return false;
        code = code * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
    }
    return digits > 0 && code > 0 && code <= 0x10ffff;
}
} // namespace

std::unique_ptr<juce::XmlElement> parsePresetText(const juce::String& text)
{
    if (static_cast<juce::int64>(text.getNumBytesAsUTF8()) > maxPresetFileBytes)
        return nullptr;

    // The framework's parser recurses once per nested element, and an element needs a '<' of its own (entities
    // only expand to markup through a DOCTYPE or a malformed reference, both refused), so the tag count bounds the
    // recursion. It also loops forever on a processing instruction followed by text inside an element, so only
    // the declaration before the root may be one.
    if (text.containsIgnoreCase("<!DOCTYPE"))
        return nullptr;

    int tags = 0;
    bool insideRoot = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p == '&' && !isWellFormedReference(p + 1))
            return nullptr;
        if (*p != '<')
            continue;
        if (++tags > maxPresetTags)
            return nullptr;

        const auto next = p[1];
        if (next == '?' && insideRoot)
            return nullptr;
        insideRoot = insideRoot || (next != '?' && next != '!');
    }

    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> readPresetFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return nullptr;

    juce::MemoryBlock bytes;
    if (in.readIntoMemoryBlock(bytes, maxPresetFileBytes + 1) > static_cast<size_t>(maxPresetFileBytes))
        return nullptr;

    return parsePresetText(juce::String::createStringFromData(bytes.getData(), static_cast<int>(bytes.getSize())));
}

bool applyPresetDocument(const juce::XmlElement& document, juce::AudioProcessorValueTreeState& state)
{
    if (!document.getTagName().equalsIgnoreCase(documentTag))
        return false;

    const juce::XmlElement* parameters = nullptr;
    for (auto* child : document.getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase(parametersTag))
        {
            parameters = child;
            break;
        }
    }
    if (parameters == nullptr)
        return false;

    for (auto* element : parameters->getChildIterator())
    {
        const auto id = element->getStringAttribute(idAttribute);
        if (id == guiSizeId)
            continue;

        auto* parameter = state.getParameter(id);
        const auto value = element->getDoubleAttribute(valueAttribute, 0.0);

        // NaN or an infinity ("nan", "inf", "1e999") is no value: a NaN would pass through the parameter's own
        // range limits. A finite out-of-range value is limited here so that the host is notified of the value the
        // parameter really takes.
        if (parameter != nullptr && std::isfinite(value))
            parameter->setValueNotifyingHost(static_cast<float>(juce::jlimit(0.0, 1.0, value)));
    }
    return true;
}

int compareNaturally(const juce::String& a, const juce::String& b)
{
    return a.compareNatural(b, false);
}

bool isUserPreset(const juce::File& presetFile)
{
    return presetFile.getParentDirectory().getFileName() == userFolderName;
}

std::vector<std::string> scanPresetFolder(const juce::File& presetFolder)
{
    std::vector<juce::File> factory;
    std::vector<juce::File> user;

    for (const auto& file : presetFolder.findChildFiles(juce::File::findFiles, true, presetWildcard))
        (isUserPreset(file) ? user : factory).push_back(file);

    const auto byNaturalPath = [](const juce::File& a, const juce::File& b)
    { return compareNaturally(a.getFullPathName(), b.getFullPathName()) < 0; };
    std::sort(factory.begin(), factory.end(), byNaturalPath);
    std::sort(user.begin(), user.end(), byNaturalPath);

    std::vector<std::string> paths;
    paths.reserve(factory.size() + user.size());
    for (const auto* group : {&factory, &user})
        for (const auto& file : *group)
            paths.push_back(file.getFullPathName().toStdString());
    return paths;
}

juce::File userPresetTarget(const juce::File& userPresetFolder, const juce::String& typedName)
{
    const auto legalName = juce::File::createLegalFileName(typedName);
    if (legalName.isEmpty())
        return {};

    // Joined by hand: File::getChildFile would treat a name beginning with '~' as a path of its own.
    const juce::File target(userPresetFolder.getFullPathName() + juce::File::getSeparatorString() + legalName +
                            presetExtension);

    if (target.getParentDirectory() != userPresetFolder || !target.isAChildOf(userPresetFolder))
        return {};
    return target;
}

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
        if (!isTextIfPresent(child, idAttribute) ||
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
} // namespace zundrel::presets

namespace
{
// A stored parameter value that would reach a parameter as NaN (its range limits do not catch NaN).
bool holdsNaNParameterValue(const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    for (const auto& child : tree)
    {
        const auto* value = child.getPropertyPointer(zundrel::presets::valueAttribute);
        if (value != nullptr && state.getParameter(child.getProperty(zundrel::presets::idAttribute).toString()) &&
            std::isnan(static_cast<float>(*value)))
            return true;
    }
    return false;
}

// The framework gives a parameter without a node in a restored tree a new node and, with it, its default value.
// A restore must leave such a parameter as it is, so its node is added beforehand with the present value (in the
// byte-wise ID order in which the framework would have appended it).
void addNodesForMissingParameters(juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state)
{
    std::vector<std::string> ids;
    for (auto* parameter : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ids.push_back(ranged->paramID.toStdString());
    std::sort(ids.begin(), ids.end());

    for (const auto& id : ids)
    {
        if (tree.getChildWithProperty(zundrel::presets::idAttribute, juce::String(id)).isValid())
            continue;
        juce::ValueTree node(zundrel::presets::parameterTag);
        node.setProperty(zundrel::presets::idAttribute, juce::String(id), nullptr);
        node.setProperty(zundrel::presets::valueAttribute, state.getRawParameterValue(id)->load(), nullptr);
        tree.appendChild(node, nullptr);
    }
}
} // namespace

void QmSaturationPluginAudioProcessor::setPresetNames(const juce::String& name)
{
    {
        const std::scoped_lock lock(presetNameLock);
        userPresetString = name;
        presetDisplayName = name;
    }
    presetNameChanged.store(true);
}

juce::String QmSaturationPluginAudioProcessor::getPresetDisplayName() const
{
    const std::scoped_lock lock(presetNameLock);
    return presetDisplayName;
}

juce::String QmSaturationPluginAudioProcessor::getUserPresetString() const
{
    const std::scoped_lock lock(presetNameLock);
    return userPresetString;
}

bool QmSaturationPluginAudioProcessor::hasCurrentPreset() const
{
    return currentPresetPosition != presetFilePaths.end();
}

void QmSaturationPluginAudioProcessor::putCurrentPresetIntoAPVTS(const juce::String& presetPath)
{
    apvts.state.getOrCreateChildWithName(zundrel::presets::presetsNodeType, nullptr)
        .setProperty(zundrel::presets::currentPresetProperty, presetPath, nullptr);
}

void QmSaturationPluginAudioProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    using namespace zundrel::presets;

    auto userNode = apvts.state.getOrCreateChildWithName(userPresetsNodeType, nullptr);
    if (!userNode.hasProperty(userPresetStringProperty))
        userNode.setProperty(userPresetStringProperty, juce::String(), nullptr);

    apvts.state.setProperty(userPresetStringProperty, getUserPresetString(), nullptr);

    // copyState first moves the parameters' latest values into their tree nodes.
    juce::MemoryOutputStream stream(destData, true);
    apvts.copyState().writeToStream(stream);
}

void QmSaturationPluginAudioProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    using namespace zundrel::presets;

    if (sizeInBytes <= 0)
        return;

    auto restored = readStateTree(data, static_cast<std::size_t>(sizeInBytes), apvts.state.getType());
    if (!restored.isValid() || holdsNaNParameterValue(restored, apvts))
        return;
    addNodesForMissingParameters(restored, apvts);

    const auto currentPreset =
        apvts.state.getOrCreateChildWithName(presetsNodeType, nullptr).getProperty(currentPresetProperty);

    apvts.replaceState(restored);

    if (const auto name = restored.getProperty(userPresetStringProperty).toString(); name.isNotEmpty())
        setPresetNames(name);

    refreshMirrors();

    // The instance keeps its own current preset; only the name travels with the blob.
    auto presetsNode = apvts.state.getOrCreateChildWithName(presetsNodeType, nullptr);
    if (currentPreset.isVoid())
        presetsNode.removeProperty(currentPresetProperty, nullptr);
    else
        presetsNode.setProperty(currentPresetProperty, currentPreset, nullptr);
}

void QmSaturationPluginAudioProcessor::refreshPresetsVectorWithoutUpdatingAPVTS()
{
    const auto remembered = hasCurrentPreset() ? std::optional<std::string>(*currentPresetPosition) : std::nullopt;

    presetFilePaths = zundrel::presets::scanPresetFolder(zundrel::presets::currentLocations().presetFolder);

    auto found =
        remembered ? std::find(presetFilePaths.begin(), presetFilePaths.end(), *remembered) : presetFilePaths.end();
    currentPresetPosition = found != presetFilePaths.end() ? found : presetFilePaths.begin();
}

void QmSaturationPluginAudioProcessor::refreshPresets()
{
    presetFilePaths = zundrel::presets::scanPresetFolder(zundrel::presets::currentLocations().presetFolder);
    currentPresetPosition = presetFilePaths.begin();
    if (!hasCurrentPreset())
        return;

    const juce::File first{juce::String(*currentPresetPosition)};
    putCurrentPresetIntoAPVTS(first.getFullPathName());
    setPresetNames(first.getFileNameWithoutExtension());
}

void QmSaturationPluginAudioProcessor::selectPresetIfListed(const juce::File& presetFile,
                                                            const juce::String& displayName)
{
    const auto path = presetFile.getFullPathName().toStdString();
    const auto found = std::find(presetFilePaths.begin(), presetFilePaths.end(), path);
    if (found == presetFilePaths.end())
        return;

    currentPresetPosition = found;
    putCurrentPresetIntoAPVTS(presetFile.getFullPathName());
    setPresetNames(displayName);
}

void QmSaturationPluginAudioProcessor::loadPreset(const juce::File& presetFile)
{
    if (const auto document = zundrel::presets::readPresetFile(presetFile))
        zundrel::presets::applyPresetDocument(*document, apvts);

    refreshMirrors();
    selectPresetIfListed(presetFile, presetFile.getFileNameWithoutExtension());
}

bool QmSaturationPluginAudioProcessor::savePresetToDisc(const juce::String& typedName)
{
    const auto locations = zundrel::presets::currentLocations();
    locations.userPresetFolder.createDirectory();

    const auto target = zundrel::presets::userPresetTarget(locations.userPresetFolder, typedName);
    if (target == juce::File())
        return false;

    const auto document = zundrel::presets::createPresetDocument(apvts, target.getFullPathName());
    if (document == nullptr || !zundrel::presets::writeDocumentReplacing(*document, target, locations.productFolder))
        return false;

    refreshPresets();
    selectPresetIfListed(target, typedName);
    return true;
}
