// Loads the built LV2 bundle and VST3 through JUCE's own plug-in hosting, as a host application would, and checks
// what a host sees: the parameters, the audio, the saved state and the editor window.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/host/TestSignal.h"
#include "tests/host/WindowCapture.h"
#include "tests/support/TemporaryHome.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include <execinfo.h>
#include <unistd.h>

namespace
{
juce::File lv2Bundle, vst3Bundle, vst3PresetFolder, presetSourceFolder, referenceTool, tempHome;

struct ExpectedParameter
{
    const char* id;
    const char* name;
    float defaultNormalised;
};

const std::vector<ExpectedParameter> expectedParameters{
    {"mFrequency", "Frequency", 0.0f},
    {"mHPResonance", "Resonance", 11.0f / 127.0f},
    {"mBandwidth", "Bandwidth", 1.0f},
    {"mMix", "Mix", 84.0f / 127.0f},
    {"mInputGain", "Drive", 105.0f / 127.0f},
    {"mOutputGain", "Output Gain", (1.91f + 6.0f) / 12.0f},
    {"mPrePostFilter", "Pre or Post Filter", 1.0f},
    {"saturationColorChoiceID", "Saturation Style", 0.0f},
    {"bypassButtonParameterID", "Power Button", 1.0f},
    {"toggleSwitchLeftParameterID", "Pre-Post Filter", 1.0f},
    {"toggleSwitchRightParameterID", "Hard-Soft Clip", 0.0f},
    {"mClippingFlag", "Clipping On-Off", 0.0f},
};

bool isWrapperBypass(juce::AudioProcessorParameter* parameter)
{
    return parameter->getName(100) == "Bypass";
}

// The plug-in's parameters as the host lists them, without the bypass that a format wrapper adds of its own.
// VST3 keeps the plug-in's order; JUCE's LV2 host lists them by URI (the plug-in's order is in its dsp.ttl).
juce::Array<juce::AudioProcessorParameter*> pluginParameters(juce::AudioPluginInstance& plugin)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : plugin.getParameters())
        if (!isWrapperBypass(parameter))
            result.add(parameter);
    return result;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin, const juce::String& id)
{
    for (const auto& expected : expectedParameters)
        if (id == expected.id)
            for (auto* parameter : pluginParameters(plugin))
                if (parameter->getName(100) == expected.name)
                    return parameter;
    return nullptr;
}

struct Hosted
{
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

juce::PluginDescription describe(juce::AudioPluginFormatManager& formats, const juce::String& formatName,
                                 const juce::String& fileOrIdentifier)
{
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != formatName)
            continue;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, fileOrIdentifier);
        if (!found.isEmpty())
            return *found.getFirst();
    }
    return {};
}

std::unique_ptr<Hosted> load(const juce::String& formatName)
{
    auto hosted = std::make_unique<Hosted>();
    hosted->formats.addDefaultFormats();
    const auto identifier = formatName == "LV2" ? juce::String(ZUNDREL_LV2_URI) : vst3Bundle.getFullPathName();
    const auto description = describe(hosted->formats, formatName, identifier);
    if (description.name.isEmpty())
    {
        hosted->error = "not found: " + identifier;
        return hosted;
    }
    hosted->instance = hosted->formats.createPluginInstance(description, zundrel::hosttest::sampleRate,
                                                            zundrel::hosttest::blockSize, hosted->error);
    return hosted;
}

juce::AudioBuffer<float> render(juce::AudioPluginInstance& plugin, const zundrel::hosttest::Settings& settings)
{
    using namespace zundrel::hosttest;
    plugin.setPlayConfigDetails(numChannels, numChannels, sampleRate, blockSize);
    plugin.prepareToPlay(sampleRate, blockSize);

    for (const auto& [id, text] : settings)
    {
        auto* parameter = findParameter(plugin, id);
        if (parameter == nullptr)
            ADD_FAILURE() << "no parameter " << id;
        else
            parameter->setValueNotifyingHost(parameter->getValueForText(text));
    }

    auto all = processFixedInput(plugin);
    plugin.releaseResources();
    return all;
}

bool bytesContain(const juce::MemoryBlock& block, const std::string& text)
{
    const auto* bytes = static_cast<const char*>(block.getData());
    return std::search(bytes, bytes + block.getSize(), text.begin(), text.end()) != bytes + block.getSize();
}

// Whether the plug-in's own state, inside the host's wrapping of it, contains the text. JUCE's LV2 host keeps the
// plug-in's blob as base64 text in the saved Turtle; its VST3 host keeps it as base64 in an XML document.
bool pluginStateContains(const juce::MemoryBlock& hostState, const std::string& text)
{
    juce::StringArray encoded;
    const auto turtle = hostState.toString();
    if (turtle.contains(":StateString>"))
        encoded.add(
            turtle.fromFirstOccurrenceOf(":StateString> \"", false, false).upToFirstOccurrenceOf("\"", false, false));
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize())))
        for (auto* element : xml->getChildIterator())
            encoded.add(element->getAllSubText().trim());

    for (const auto& text64 : encoded)
    {
        juce::MemoryBlock decoded;
        if (decoded.fromBase64Encoding(text64) && bytesContain(decoded, text))
            return true;
    }
    return false;
}

// The plug-in's own blob, as the start of the bytes the host keeps in base64, changed by `change`. Whatever a
// format wrapper appends after the blob is kept.
juce::String withChangedPluginTree(const juce::String& base64, const std::function<void(juce::ValueTree&)>& change)
{
    juce::MemoryBlock decoded;
    if (!decoded.fromBase64Encoding(base64))
        return base64;
    auto tree = juce::ValueTree::readFromData(decoded.getData(), decoded.getSize());
    juce::MemoryOutputStream original;
    tree.writeToStream(original);
    if (!tree.isValid() || original.getDataSize() > decoded.getSize() ||
        std::memcmp(original.getData(), decoded.getData(), original.getDataSize()) != 0)
    {
        ADD_FAILURE() << "the host's state does not begin with the plug-in's tree";
        return base64;
    }

    change(tree);
    juce::MemoryOutputStream changed;
    tree.writeToStream(changed);
    changed.write(static_cast<const char*>(decoded.getData()) + original.getDataSize(),
                  decoded.getSize() - original.getDataSize());
    return changed.getMemoryBlock().toBase64Encoding();
}

// The host state with the plug-in's tree changed, in the host's own wrapping (see pluginStateContains).
juce::MemoryBlock withChangedPluginState(const juce::MemoryBlock& hostState,
                                         const std::function<void(juce::ValueTree&)>& change)
{
    const auto turtle = hostState.toString();
    if (turtle.contains(":StateString>"))
    {
        const auto head = turtle.upToFirstOccurrenceOf(":StateString> \"", true, false);
        const auto rest = turtle.fromFirstOccurrenceOf(":StateString> \"", false, false);
        const auto text = head + withChangedPluginTree(rest.upToFirstOccurrenceOf("\"", false, false), change) +
                          rest.fromFirstOccurrenceOf("\"", true, false);
        return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
    }

    auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
    {
        ADD_FAILURE() << "no plug-in state found in the host's state";
        return hostState;
    }
    auto* component = xml->getChildByName("IComponent");
    const auto text = withChangedPluginTree(component->getAllSubText().trim(), change);
    component->deleteAllChildElements();
    component->addTextElement(text);
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary(*xml, result);
    return result;
}

// The library's render of a setting case; `restored` renders it as an instance whose state was restored before its
// first block.
juce::AudioBuffer<float> referenceRender(const std::string& caseName, bool restored)
{
    using namespace zundrel::hosttest;
    const auto output = tempHome.getChildFile("reference-" + juce::String(caseName) + ".raw");
    juce::ChildProcess child;
    juce::StringArray command{referenceTool.getFullPathName(), juce::String(caseName), output.getFullPathName()};
    if (restored)
        command.add("--restored");
    juce::AudioBuffer<float> result(numChannels, blockSize * numBlocks);
    result.clear();
    if (!child.start(command) || !child.waitForProcessToFinish(60000) || child.getExitCode() != 0)
    {
        ADD_FAILURE() << "reference render failed: " << child.readAllProcessOutput();
        return result;
    }
    juce::MemoryBlock data;
    output.loadFileAsData(data);
    if (data.getSize() != sizeof(float) * static_cast<size_t>(numChannels * blockSize * numBlocks))
    {
        ADD_FAILURE() << "reference render has the wrong size";
        return result;
    }
    for (int c = 0; c < numChannels; ++c)
        std::memcpy(result.getWritePointer(c),
                    static_cast<const float*>(data.getData()) + static_cast<size_t>(c * blockSize * numBlocks),
                    sizeof(float) * static_cast<size_t>(blockSize * numBlocks));
    return result;
}

class HostedBinary : public ::testing::TestWithParam<const char*>
{
};

TEST_P(HostedBinary, ShowsTheTwelveParametersInOrder)
{
    auto hosted = load(GetParam());
    ASSERT_NE(hosted->instance, nullptr) << hosted->error;
    auto& plugin = *hosted->instance;
    EXPECT_EQ(plugin.getName(), "Zundrel");

    const auto parameters = pluginParameters(plugin);
    ASSERT_EQ(parameters.size(), static_cast<int>(expectedParameters.size()));
    EXPECT_LE(plugin.getParameters().size(), parameters.size() + 1) << "at most one wrapper bypass";

    // Both formats give the parameters in the table's order: the VST3 as its parameter list, the LV2 as its control
    // ports.
    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE(expected.id);
        auto* parameter = findParameter(plugin, expected.id);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameters.indexOf(parameter), &expected - expectedParameters.data());
        EXPECT_NEAR(parameter->getDefaultValue(), expected.defaultNormalised, 1e-5);
        EXPECT_NEAR(parameter->getValue(), expected.defaultNormalised, 1e-5);
    }
}

TEST_P(HostedBinary, OutputEqualsTheLibraryRender)
{
    for (const auto& [caseName, settings] : zundrel::hosttest::settingCases())
    {
        SCOPED_TRACE(caseName);
        auto hosted = load(GetParam());
        ASSERT_NE(hosted->instance, nullptr) << hosted->error;
        const auto hostedOutput = render(*hosted->instance, settings);
        // JUCE's LV2 host makes a new instance at every prepareToPlay and restores the old one's state into it, so
        // the hosted LV2 starts as a restored state does: settled, without a new instance's fade into its style.
        const auto reference = referenceRender(caseName, juce::String(GetParam()) == "LV2");

        double maxDifference = 0.0, energy = 0.0;
        for (int c = 0; c < hostedOutput.getNumChannels(); ++c)
            for (int i = 0; i < hostedOutput.getNumSamples(); ++i)
            {
                maxDifference =
                    std::max(maxDifference,
                             static_cast<double>(std::abs(hostedOutput.getSample(c, i) - reference.getSample(c, i))));
                energy += static_cast<double>(reference.getSample(c, i)) * reference.getSample(c, i);
            }
        EXPECT_LE(maxDifference, 1e-6);
        EXPECT_GT(energy, 1.0) << "the render must not be silent";
    }
}

TEST_P(HostedBinary, StateRoundTripsIntoASecondInstance)
{
    auto first = load(GetParam());
    ASSERT_NE(first->instance, nullptr) << first->error;
    const std::vector<float> values{0.4f, 0.5f, 0.3f, 0.25f, 0.75f, 0.2f, 0.0f, 3.0f / 6.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    // Prepared first, as a host plays: JUCE's LV2 host makes a new instance at every prepareToPlay from a state
    // that holds its control ports as they were at the last processed block, so values set before it are lost.
    juce::AudioBuffer<float> block(2, zundrel::hosttest::blockSize);
    block.clear();
    juce::MidiBuffer midi;
    first->instance->prepareToPlay(zundrel::hosttest::sampleRate, zundrel::hosttest::blockSize);
    for (size_t i = 0; i < values.size(); ++i)
        findParameter(*first->instance, expectedParameters[i].id)->setValueNotifyingHost(values[i]);

    // Parameter changes reach a hosted plug-in with the next processed block.
    first->instance->processBlock(block, midi);

    juce::MemoryBlock state;
    first->instance->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);
    EXPECT_TRUE(pluginStateContains(state, "Default preset")) << "the state carries the current preset's name";

    auto second = load(GetParam());
    ASSERT_NE(second->instance, nullptr) << second->error;
    second->instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // An LV2 plug-in reports its restored values to the host from its next block.
    second->instance->prepareToPlay(zundrel::hosttest::sampleRate, zundrel::hosttest::blockSize);
    block.clear();
    second->instance->processBlock(block, midi);
    for (size_t i = 0; i < values.size(); ++i)
    {
        // Restored values are the sent ones snapped to the parameter's interval (1/127 for the knob steps).
        const float restored = findParameter(*second->instance, expectedParameters[i].id)->getValue();
        EXPECT_NEAR(restored, values[i], 0.5 / 127.0 + 1e-6) << expectedParameters[i].id;
    }

    juce::MemoryBlock restoredState;
    second->instance->getStateInformation(restoredState);
    EXPECT_EQ(restoredState, state) << "the second instance saves what the first one saved";
}

// What the host reads back settles once the plug-in has processed a block (an LV2 plug-in reports values from its
// blocks) and its message-thread timers have run (a switch announces the value it settled on).
void settleHostValues(juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> block(2, zundrel::hosttest::blockSize);
    juce::MidiBuffer midi;
    for (int round = 0; round < 3; ++round)
    {
        block.clear();
        plugin.processBlock(block, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(150);
    }
}

TEST_P(HostedBinary, SwitchesReadBackTheValueTheyActOn)
{
    const std::vector<const char*> switches{"mPrePostFilter", "bypassButtonParameterID", "toggleSwitchLeftParameterID",
                                            "toggleSwitchRightParameterID", "mClippingFlag"};
    auto hosted = load(GetParam());
    ASSERT_NE(hosted->instance, nullptr) << hosted->error;
    auto& plugin = *hosted->instance;
    plugin.prepareToPlay(zundrel::hosttest::sampleRate, zundrel::hosttest::blockSize);

    const auto writeAll = [&](const std::vector<float>& values)
    {
        for (size_t i = 0; i < switches.size(); ++i)
            findParameter(plugin, switches[i])->setValueNotifyingHost(values[i]);
        settleHostValues(plugin);
    };
    const auto expectAll = [&](const std::vector<float>& expected, const char* when)
    {
        for (size_t i = 0; i < switches.size(); ++i)
            EXPECT_EQ(findParameter(plugin, switches[i])->getValue(), expected[i]) << switches[i] << " " << when;
    };

    // An LV2 host owns its control ports: it reads back what it wrote and saves that beside the plug-in's state, and
    // the plug-in acts on the snapped value (0.157 is off). A VST3 host reads back the value the plug-in settled on.
    const bool hostReadsBackSettledWrites = juce::String(GetParam()) == "VST3";

    writeAll({0.157f, 0.157f, 0.157f, 0.157f, 0.157f});
    if (hostReadsBackSettledWrites)
        expectAll({0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, "after a write of 0.157");
    writeAll({0.58f, 0.58f, 0.58f, 0.58f, 0.58f});
    if (hostReadsBackSettledWrites)
        expectAll({1.0f, 1.0f, 1.0f, 1.0f, 1.0f}, "after a write of 0.58");

    writeAll({0.157f, 0.58f, 0.916f, 0.3f, 0.7f});
    juce::MemoryBlock state;
    plugin.getStateInformation(state);
    writeAll({0.916f, 0.3f, 0.157f, 0.58f, 0.2f});
    if (hostReadsBackSettledWrites)
        expectAll({1.0f, 0.0f, 0.0f, 1.0f, 0.0f}, "after the second writes");

    plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    settleHostValues(plugin);
    if (hostReadsBackSettledWrites)
        expectAll({0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, "after the restore");
    else
        expectAll({0.157f, 0.58f, 0.916f, 0.3f, 0.7f}, "after the restore");
    plugin.releaseResources();
}

TEST_P(HostedBinary, MalformedStateChangesNothing)
{
    auto hosted = load(GetParam());
    ASSERT_NE(hosted->instance, nullptr) << hosted->error;
    auto& plugin = *hosted->instance;
    juce::AudioBuffer<float> block(2, zundrel::hosttest::blockSize);
    juce::MidiBuffer midi;
    plugin.prepareToPlay(zundrel::hosttest::sampleRate, zundrel::hosttest::blockSize);

    findParameter(plugin, "mMix")->setValueNotifyingHost(32.0f / 127.0f); // on the knob's grid
    findParameter(plugin, "saturationColorChoiceID")->setValueNotifyingHost(4.0f / 6.0f);
    block.clear();
    plugin.processBlock(block, midi);

    juce::MemoryBlock before;
    plugin.getStateInformation(before);
    ASSERT_TRUE(pluginStateContains(before, "Default preset"));
    std::vector<float> valuesBefore;
    for (auto* parameter : pluginParameters(plugin))
        valuesBefore.push_back(parameter->getValue());

    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<const char*, std::function<void(juce::ValueTree&)>>> cases{
        {"NaN as the name", [](juce::ValueTree& t) { t.setProperty("userPresetString", nan, nullptr); }},
        {"+Inf as the name", [](juce::ValueTree& t) { t.setProperty("userPresetString", inf, nullptr); }},
        {"-Inf as the name", [](juce::ValueTree& t) { t.setProperty("userPresetString", -inf, nullptr); }},
        {"a number as the current preset", [](juce::ValueTree& t)
         { t.getOrCreateChildWithName("presets", nullptr).setProperty("currentPreset", 2, nullptr); }},
        {"a number as a parameter's id",
         [](juce::ValueTree& t) { t.getChildWithProperty("id", "mMix").setProperty("id", 0, nullptr); }},
    };

    for (const auto& [what, change] : cases)
    {
        SCOPED_TRACE(what);
        const auto malformed = withChangedPluginState(before, change);
        ASSERT_NE(malformed, before);
        plugin.setStateInformation(malformed.getData(), static_cast<int>(malformed.getSize()));
        block.clear();
        plugin.processBlock(block, midi);

        std::vector<float> values;
        for (auto* parameter : pluginParameters(plugin))
            values.push_back(parameter->getValue());
        EXPECT_EQ(values, valuesBefore);
        juce::MemoryBlock after;
        plugin.getStateInformation(after);
        EXPECT_EQ(after, before) << "the restore was refused and changed nothing";
    }

    // The same change with text in place of the number is taken, so the cases above fail for their numbers alone.
    const auto renamed = withChangedPluginState(before, [](juce::ValueTree& t)
                                                { t.setProperty("userPresetString", "Renamed", nullptr); });
    plugin.setStateInformation(renamed.getData(), static_cast<int>(renamed.getSize()));
    block.clear();
    plugin.processBlock(block, midi);
    juce::MemoryBlock after;
    plugin.getStateInformation(after);
    EXPECT_TRUE(pluginStateContains(after, "Renamed"));
    plugin.releaseResources();
}

// Closes a hosted editor's window and deletes the editor. JUCE's embedding of a plug-in's window (XEmbedComponent, in
// its LV2 and VST3 hosting) posts callbacks to itself from window-system events and does not cancel them when it is
// deleted, so a host that deletes the editor while one is queued runs it on freed memory. The events of the closing
// window arrive within a few milliseconds, also from the plug-in's side; they are handled first, and the callbacks
// they posted run, in two rounds, while the editor still exists.
void closeEditor(juce::DocumentWindow& window, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    window.setVisible(false);
    window.clearContentComponent();
    auto& messages = *juce::MessageManager::getInstance();
    messages.runDispatchLoopUntil(50);
    for (int round = 0; round < 2; ++round)
    {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        juce::MessageManager::callAsync([reached] { reached->store(true); });
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (!reached->load() && juce::Time::getMillisecondCounter() < deadline)
            messages.runDispatchLoopUntil(5);
    }
    editor.reset();
}

// Opens the plug-in's editor in a window as a host does, lets it run for a while, hands it to check, and closes it.
void showEditor(juce::AudioPluginInstance& plugin, int milliseconds,
                const std::function<void(juce::AudioProcessorEditor&, juce::DocumentWindow&)>& check)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    juce::DocumentWindow window("Zundrel", juce::Colours::black, juce::DocumentWindow::closeButton, true);
    window.setUsingNativeTitleBar(true);
    window.setContentNonOwned(editor.get(), true);
    window.setVisible(true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
    check(*editor, window);
    closeEditor(window, editor);
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

TEST_P(HostedBinary, EditorOpensInAWindow)
{
    if (!hasDisplay())
        GTEST_FAIL() << "needs a display: run under tests/with-xvfb.sh";

    auto hosted = load(GetParam());
    ASSERT_NE(hosted->instance, nullptr) << hosted->error;
    ASSERT_TRUE(hosted->instance->hasEditor());
    showEditor(*hosted->instance, 500,
               [](juce::AudioProcessorEditor& editor, juce::DocumentWindow& window)
               {
                   EXPECT_TRUE(window.isShowing());
                   EXPECT_GT(editor.getWidth(), 0);
                   EXPECT_GT(editor.getHeight(), 0);
               });
}

juce::Image toImage(const zundrel::hosttest::WindowPicture& picture)
{
    juce::Image image(juce::Image::RGB, std::max(picture.width, 1), std::max(picture.height, 1), true);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            image.setPixelAt(x, y, juce::Colour(picture.argb[static_cast<std::size_t>(y * picture.width + x)]));
    return image;
}

std::size_t distinctColours(const zundrel::hosttest::WindowPicture& picture)
{
    return std::set<std::uint32_t>(picture.argb.begin(), picture.argb.end()).size();
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

// A picture of the editor shows its artwork: far more than a flat fill's colours.
constexpr std::size_t artworkColours = 1000;

// Runs the plug-in's audio on a thread of its own, block after block, as a host's audio callback does.
class AudioRunner
{
public:
    explicit AudioRunner(juce::AudioPluginInstance& pluginToRun) : plugin(pluginToRun)
    {
        using namespace zundrel::hosttest;
        plugin.setPlayConfigDetails(numChannels, numChannels, sampleRate, blockSize);
        plugin.prepareToPlay(sampleRate, blockSize);
        thread = std::thread([this] { run(); });
    }

    ~AudioRunner()
    {
        stop.store(true);
        thread.join();
        plugin.releaseResources();
    }

    int blocksProcessed() const { return blocks.load(); }

private:
    void run()
    {
        using namespace zundrel::hosttest;
        juce::AudioBuffer<float> buffer(numChannels, blockSize);
        juce::MidiBuffer midi;
        int position = 0;
        while (!stop.load())
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(c, i, inputSample(c, position + i));
            position += blockSize;
            plugin.processBlock(buffer, midi);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread thread;
};

TEST_P(HostedBinary, EditorOpensAndClosesTwentyTimesWhileAudioRuns)
{
    if (!hasDisplay())
        GTEST_FAIL() << "needs a display: run under tests/with-xvfb.sh";
    auto hosted = load(GetParam());
    ASSERT_NE(hosted->instance, nullptr) << hosted->error;
    AudioRunner audio(*hosted->instance);

    int previousBlocks = -1;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        showEditor(*hosted->instance, 120,
                   [](juce::AudioProcessorEditor& editor, juce::DocumentWindow& window)
                   {
                       EXPECT_TRUE(window.isShowing());
                       EXPECT_GT(editor.getWidth(), 0);
                   });
        EXPECT_GT(audio.blocksProcessed(), previousBlocks) << "the audio keeps running";
        previousBlocks = audio.blocksProcessed();
    }
}

// The editor opens at the size the settings file holds, and the host's window follows it. A picture of each size is
// saved into the build folder (editor-screenshots/).
TEST_P(HostedBinary, EditorShowsEachOfItsThreeSizes)
{
    if (!hasDisplay())
        GTEST_FAIL() << "needs a display: run under tests/with-xvfb.sh";
    const auto folder = juce::File(ZUNDREL_BINARY_DIR).getChildFile("editor-screenshots");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto settingsFile = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                                  .getChildFile("Quellmoor/Zundrel/Settings.ini");

    struct Size
    {
        int guiSize;
        int width;
        int height;
        const char* name;
    };
    for (const auto& size : {Size{1, 1140, 400, "100"}, Size{2, 855, 300, "75"}, Size{3, 570, 200, "50"}})
    {
        SCOPED_TRACE(size.name);
        {
            // A new instance reads the size from its settings file.
            settingsFile.getParentDirectory().createDirectory();
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            options.millisecondsBeforeSaving = -1;
            juce::PropertiesFile settings(settingsFile, options);
            settings.setValue("guiSize", size.guiSize);
            ASSERT_TRUE(settings.save());
        }
        auto hosted = load(GetParam());
        ASSERT_NE(hosted->instance, nullptr) << hosted->error;
        AudioRunner audio(*hosted->instance);

        showEditor(*hosted->instance, 500,
                   [&](juce::AudioProcessorEditor& editor, juce::DocumentWindow& window)
                   {
                       EXPECT_EQ(editor.getWidth(), size.width);
                       EXPECT_EQ(editor.getHeight(), size.height);

                       // The embedded editor may take a moment to reach the screen; look again for a few seconds.
                       const auto windowId =
                           static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(window.getWindowHandle()));
                       zundrel::hosttest::WindowPicture picture;
                       for (int attempt = 0; attempt < 15 && distinctColours(picture) <= artworkColours; ++attempt)
                       {
                           juce::MessageManager::getInstance()->runDispatchLoopUntil(attempt == 0 ? 0 : 200);
                           picture = zundrel::hosttest::captureWindow(windowId);
                       }
                       ASSERT_EQ(picture.width, size.width) << "a picture of the window";
                       ASSERT_EQ(picture.height, size.height);

                       // JUCE 7.0.5's LV2 host embeds a plug-in's window through a second top-level window, which
                       // often stays off screen after the first editor of a process (the plug-in paints, the
                       // host shows black). jalv shows the LV2 editor: see tests/host/jalv_editor.sh.
                       if (juce::String(GetParam()) == "VST3")
                       {
                           EXPECT_GT(distinctColours(picture), artworkColours) << "the editor draws its artwork";
                       }
                       EXPECT_TRUE(writePng(toImage(picture), folder.getChildFile(juce::String("host-") + GetParam() +
                                                                                  "-" + size.name + ".png")));
                   });
    }
}

// Applies the bytes of a .vstpreset file to a hosted VST3, as a host's preset browser does.
bool applyVst3PresetFile(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& bytes)
{
    struct PresetSetter : juce::ExtensionsVisitor
    {
        explicit PresetSetter(const juce::MemoryBlock& presetBytes) : bytes(presetBytes) {}
        void visitVST3Client(const VST3Client& client) override { applied = client.setPreset(bytes); }

        const juce::MemoryBlock& bytes;
        bool applied = false;
    };
    PresetSetter setter{bytes};
    plugin.getExtensions(setter);
    return setter.applied;
}

// The factory presets as VST3 preset files: applied through JUCE's VST3 hosting as a host applies a .vstpreset (the
// file's class ID must be the component's, or the host refuses it), each gives its factory preset's parameter values
// and the preset's name in the plug-in's state.
TEST(Vst3PresetFiles, GiveTheFactoryPresetsValuesAndNames)
{
    const auto files = vst3PresetFolder.findChildFiles(juce::File::findFiles, false, "*.vstpreset");
    EXPECT_EQ(files.size(), 19);
    auto hosted = load("VST3");
    ASSERT_NE(hosted->instance, nullptr) << hosted->error;
    auto& plugin = *hosted->instance;
    plugin.prepareToPlay(zundrel::hosttest::sampleRate, zundrel::hosttest::blockSize);

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();
        SCOPED_TRACE(name);
        const auto factory = juce::XmlDocument::parse(
            presetSourceFolder.getChildFile(name.replace(" ", "_").removeCharacters("()") + ".xml"));
        ASSERT_NE(factory, nullptr) << "no factory preset of this name";

        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        ASSERT_TRUE(applyVst3PresetFile(plugin, bytes));
        settleHostValues(plugin);

        int checked = 0;
        for (const auto* element : factory->getChildByName("Parameters")->getChildIterator())
            if (auto* parameter = findParameter(plugin, element->getStringAttribute("id")))
            {
                EXPECT_NEAR(parameter->getValue(), element->getDoubleAttribute("value"), 1e-6)
                    << element->getStringAttribute("id");
                ++checked;
            }
        EXPECT_EQ(checked, static_cast<int>(expectedParameters.size()));

        juce::MemoryBlock state;
        plugin.getStateInformation(state);
        EXPECT_TRUE(pluginStateContains(state, name.toStdString())) << "the state carries the preset's name";
    }
    plugin.releaseResources();
}

// Writes a value that new instances read (the GUI size they open at, the oversampling factor they run at) into the
// plug-in's settings file.
void storeSetting(const char* key, int value)
{
    const auto settingsFile = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                                  .getChildFile("Quellmoor/Zundrel/Settings.ini");
    settingsFile.getParentDirectory().createDirectory();
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings(settingsFile, options);
    settings.setValue(key, value);
    settings.save();
}

// Runs xdotool (input through the X server, as a user's) while the message loop keeps running, so that the
// plug-in's windows react in between; false when it cannot run.
bool xdotool(const juce::StringArray& arguments)
{
    juce::StringArray command{"xdotool"};
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command, 0))
        return false;
    while (process.isRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return process.getExitCode() == 0;
}

// The GUI size chosen from the editor's own settings menu while the host shows it, as a user chooses it: a click on
// the gear, then "GUI Size" and the entry from the keyboard. The host's window follows every change.
TEST_P(HostedBinary, EditorChangesSizeFromItsSettingsMenu)
{
    if (!hasDisplay())
        GTEST_FAIL() << "needs a display: run under tests/with-xvfb.sh";
    if (!xdotool({"version"}))
        GTEST_SKIP() << "needs xdotool";
    // The clicks go where the host shows the editor; JUCE 7.0.5's LV2 host embeds it through a second top-level
    // window that often stays elsewhere after the first editor of a process. jalv_resize.sh checks the LV2 in jalv.
    if (juce::String(GetParam()) == "LV2")
        GTEST_SKIP() << "JUCE's LV2 host does not keep the editor where it shows it; see tests/host/jalv_resize.sh";
    storeSetting("guiSize", 1);
    auto hosted = load(GetParam());
    ASSERT_NE(hosted->instance, nullptr) << hosted->error;
    AudioRunner audio(*hosted->instance);

    struct Size
    {
        int guiSize;
        int width;
        int height;
    };
    showEditor(*hosted->instance, 800,
               [&](juce::AudioProcessorEditor& editor, juce::DocumentWindow& window)
               {
                   ASSERT_EQ(editor.getWidth(), 1140);
                   for (const auto& size : {Size{3, 570, 200}, Size{2, 855, 300}, Size{1, 1140, 400}})
                   {
                       SCOPED_TRACE(size.width);
                       // The gear's middle: its native rectangle (302, 15, 32, 32) at the current scale.
                       const double s = editor.getWidth() / 1140.0;
                       const auto gear = editor.getScreenPosition() +
                                         juce::Point<int>(static_cast<int>(302 * s) + static_cast<int>(32 * s) / 2,
                                                          static_cast<int>(15 * s) + static_cast<int>(32 * s) / 2);
                       ASSERT_TRUE(xdotool({"mousemove", juce::String(gear.x), juce::String(gear.y), "click", "1"}));
                       juce::MessageManager::getInstance()->runDispatchLoopUntil(600);
                       juce::StringArray keys{"key", "--delay", "150", "Down", "Right"};
                       for (int i = 1; i < size.guiSize; ++i)
                           keys.add("Down");
                       keys.add("Return");
                       ASSERT_TRUE(xdotool(keys));
                       for (int i = 0; i < 100 && editor.getWidth() != size.width; ++i)
                           juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
                       juce::MessageManager::getInstance()->runDispatchLoopUntil(300);

                       EXPECT_EQ(editor.getWidth(), size.width);
                       EXPECT_EQ(editor.getHeight(), size.height);
                       EXPECT_EQ(window.getContentComponent()->getWidth(), size.width) << "the host's window follows";
                       EXPECT_EQ(window.getContentComponent()->getHeight(), size.height);
                   }
               });
}

// Unusable input from the host (NaN, infinities, absurd magnitudes) at every oversampling factor and in both mix
// topologies: every output sample is finite, and every block, the ones that hold such samples included, is bit for
// bit what a second instance gives for the same input with silence in their places.
TEST_P(HostedBinary, UnusableInputSoundsAsSilence)
{
    using namespace zundrel::hosttest;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float unusable[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e38f, -3e38f, 2e7f};
    // (block, channel, first sample, count); the values above are cycled through.
    const int placements[][4] = {{1, 0, 0, 1},    {2, 1, blockSize - 1, 1}, {3, 0, 40, 200},
                                 {3, 1, 300, 50}, {4, 0, 0, blockSize},     {4, 1, 0, blockSize}};
    constexpr int blocks = 10;

    const auto run = [&](bool withUnusable, const char* topology)
    {
        auto hosted = load(GetParam());
        juce::AudioBuffer<float> all(numChannels, blockSize * blocks);
        if (hosted->instance == nullptr)
        {
            ADD_FAILURE() << hosted->error;
            return all;
        }
        auto& plugin = *hosted->instance;
        plugin.setPlayConfigDetails(numChannels, numChannels, sampleRate, blockSize);
        plugin.prepareToPlay(sampleRate, blockSize);
        findParameter(plugin, "toggleSwitchLeftParameterID")
            ->setValueNotifyingHost(findParameter(plugin, "toggleSwitchLeftParameterID")->getValueForText(topology));

        juce::AudioBuffer<float> block(numChannels, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample(c, i, 2.0f * inputSample(c, b * blockSize + i));
            for (const auto& [placedBlock, channel, start, count] : placements)
                if (placedBlock == b)
                    for (int i = 0; i < count; ++i)
                        block.setSample(channel, start + i, withUnusable ? unusable[i % 6] : 0.0f);
            plugin.processBlock(block, midi);
            for (int c = 0; c < numChannels; ++c)
                all.copyFrom(c, b * blockSize, block, c, 0, blockSize);
        }
        plugin.releaseResources();
        return all;
    };

    std::map<std::string, juce::AudioBuffer<float>> baseRateOutput;
    for (int factor : {1, 2, 4, 8, 16})
        for (const char* topology : {"On", "Off"})
        {
            SCOPED_TRACE(::testing::Message() << "x" << factor << ", Pre-Post Filter " << topology);
            storeSetting("Oversampling", factor);
            const auto withUnusable = run(true, topology);
            const auto withSilence = run(false, topology);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < blockSize * blocks; ++i)
                {
                    const float y = withUnusable.getSample(c, i);
                    ASSERT_TRUE(std::isfinite(y)) << "channel " << c << ", sample " << i;
                    std::uint32_t bits, expectedBits;
                    std::memcpy(&bits, &y, sizeof bits);
                    const float expected = withSilence.getSample(c, i);
                    std::memcpy(&expectedBits, &expected, sizeof expectedBits);
                    ASSERT_EQ(bits, expectedBits) << "channel " << c << ", sample " << i;
                }
            EXPECT_GT(withSilence.getMagnitude(0, blockSize * blocks), 0.1f) << "the comparison is not of silence";

            // The instances run at the factor of their settings file: their output differs from the base rate's.
            auto& atBaseRate = baseRateOutput[topology];
            if (factor == 1)
                atBaseRate = withSilence;
            else
                EXPECT_NE(std::memcmp(atBaseRate.getReadPointer(0), withSilence.getReadPointer(0),
                                      sizeof(float) * static_cast<size_t>(blockSize * blocks)),
                          0);
        }
    storeSetting("Oversampling", 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedBinary, ::testing::Values("LV2", "VST3"),
                         [](const auto& info) { return std::string(info.param); });

// A crash prints the crashing thread's stack (module and offset of each frame) before the signal ends the run as it
// would have, so that a log tells the plug-in's code from a host library's.
void printStackAndDie(int signal)
{
    constexpr char header[] = "zundrel_host_tests: fatal signal; the crashing thread's stack:\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, header, sizeof header - 1);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::raise(signal); // the handler was reset on entry
}

void printStackOnCrash()
{
    void* warmUp[1];
    backtrace(warmUp, 1); // loads the unwinder now rather than inside the handler
    struct sigaction action = {};
    action.sa_handler = printStackAndDie;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal, &action, nullptr);
}

juce::String argumentAfter(const juce::StringArray& args, const juce::String& flag)
{
    const int index = args.indexOf(flag);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
}
} // namespace

int main(int argc, char** argv)
{
    printStackOnCrash();
    ::testing::InitGoogleTest(&argc, argv);
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);

    // Also the tool that saves a picture of another host's window: --capture-window ID OUT.png.
    if (args.contains("--capture-window"))
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        const auto picture = zundrel::hosttest::captureWindow(
            static_cast<unsigned long>(argumentAfter(args, "--capture-window").getHexValue64()));
        const auto out =
            juce::File::getCurrentWorkingDirectory().getChildFile(args[args.indexOf("--capture-window") + 2]);
        const auto colours = distinctColours(picture);
        std::printf("window %d x %d, %d colours, saved to %s\n", picture.width, picture.height,
                    static_cast<int>(colours), out.getFullPathName().toRawUTF8());
        return writePng(toImage(picture), out) && colours > artworkColours ? 0 : 1;
    }

    lv2Bundle = juce::File(argumentAfter(args, "--lv2"));
    vst3Bundle = juce::File(argumentAfter(args, "--vst3"));
    referenceTool = juce::File(argumentAfter(args, "--reference"));
    vst3PresetFolder = juce::File(argumentAfter(args, "--vst3-presets"));
    presetSourceFolder = juce::File(argumentAfter(args, "--factory-presets"));
    if (!lv2Bundle.isDirectory() || !vst3Bundle.exists() || !referenceTool.existsAsFile() ||
        !vst3PresetFolder.isDirectory() || !presetSourceFolder.isDirectory())
    {
        std::fprintf(stderr, "usage: zundrel_host_tests --lv2 BUNDLE --vst3 BUNDLE --vst3-presets FOLDER "
                             "--factory-presets FOLDER --reference TOOL\n");
        return 2;
    }

    // JUCE's LV2 host only searches ~/.lv2 and the system folders, so the bundle goes into a temporary HOME,
    // which also keeps the plug-in's preset folder away from the real documents folder.
    const zundrel::test::TemporaryHome home("zundrel-host-home");
    tempHome = home.path();
    tempHome.getChildFile(".lv2").createDirectory();
    lv2Bundle.copyDirectoryTo(tempHome.getChildFile(".lv2").getChildFile(lv2Bundle.getFileName()));

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
