#include "processor/PresetDocument.h"

#include "processor/StateTree.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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
        const auto id = child.getProperty(idProperty).toString();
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
} // namespace zundrel::presets
