/*
 * Tests for the preset library. They cover the first-run installation of folders, settings and
 * embedded factory presets, the parsing of setting values, the lookup of embedded resources, and
 * the scanning and ordering of the preset list. They also cover host state round trips, the rules
 * for reading and writing preset documents, and how typed names become user preset files. Each
 * test creates a TemporaryHome before it constructs a processor and takes its folders from that
 * home's locations, because the tests expect construction itself to create folders, settings and
 * factory presets there. The helpers in the anonymous namespace read files and state back, so the
 * assertions compare against what is actually on disk or in the state tree.
 */
#include <gtest/gtest.h>

#include "tests/unit/PresetTestSupport.h"

#include <BinaryData.h>

#include <limits>
#include <map>
#include <set>

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace presets = zundrel::presets;

// Reduces full paths to bare file names, so an order check does not depend on where the temporary
// home lives; for example "/tmp/…/Presets/Drums glow.xml" becomes "Drums glow.xml".
std::vector<std::string> fileNames(const std::vector<std::string>& paths)
{
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back(juce::File(juce::String(path)).getFileName().toStdString());
    return names;
}

// Collects the value strings of the first Parameters element's children, keyed by their id
// attribute; the values stay as text so tests can compare exact digits.
std::map<juce::String, juce::String> parameterValues(const juce::File& presetFile)
{
    std::map<juce::String, juce::String> values;
    const auto document = juce::parseXML(presetFile);
    // A file that does not parse yields an empty map; a test then fails on a size check or a
    // throwing at() instead of dereferencing null.
    if (document == nullptr)
        return values;
    // getChildByName takes only the first Parameters child; a child without an id lands under the
    // empty key.
    if (const auto* parameters = document->getChildByName("Parameters"))
        for (const auto* element : parameters->getChildIterator())
            values[element->getStringAttribute("id")] = element->getStringAttribute("value");
    return values;
}

// Every regular file below a folder with its contents, to prove that an operation wrote nothing.
std::map<juce::String, juce::MemoryBlock> snapshot(const juce::File& folder)
{
    // Keyed by full path; the recursive findFiles search skips directories, so creating an empty
    // folder leaves the snapshot unchanged.
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        files[file.getFullPathName()] = bytes;
    }
    return files;
}

// Reads the currentPreset property of the state's "presets" child; when the child or the property
// is absent the void var gives an empty string.
juce::String currentPresetInState(Processor& p)
{
    return p.apvts.state.getChildWithName("presets").getProperty("currentPreset").toString();
}

// Dereferences the list position only when hasCurrentPreset says it is valid, and returns an empty
// string otherwise.
juce::String currentEntry(Processor& p)
{
    return p.hasCurrentPreset() ? juce::String(*p.currentPresetPosition) : juce::String();
}

// Writes a minimal preset that names only mMix, so any other parameter keeps its value when the
// preset is loaded.
void writeUserPreset(const presets::Locations& locations, const juce::String& fileName, float mix)
{
    const auto text = "<QmSaturationPlugin><Parameters><PARAM id=\"mMix\" value=\"" + juce::String(mix) +
                      "\"/></Parameters></QmSaturationPlugin>";
    locations.userPresetFolder.getChildFile(fileName).replaceWithText(text);
}
} // namespace

// On a fresh home, construction creates the four folders, writes settings with their first-run
// values, and installs every factory preset from the table. It selects the first entry of the list
// without applying it to the parameters.
TEST(FirstRun, PreparesFoldersSettingsAndFactoryPresetsWithoutLoadingOne)
{
    TemporaryHome home;
    const auto locations = home.locations();
    Processor p;

    for (const auto& folder :
         {locations.companyFolder, locations.productFolder, locations.presetFolder, locations.userPresetFolder})
        EXPECT_TRUE(folder.isDirectory()) << folder.getFullPathName();
    EXPECT_TRUE(p.presetFoldersReady.load());

    const auto settings = juce::parseXML(locations.settingsFile);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getTagName(), "PROPERTIES");
    std::vector<std::pair<juce::String, juce::String>> keys;
    for (const auto* value : settings->getChildIterator())
        keys.emplace_back(value->getStringAttribute("name"), value->getStringAttribute("val"));
    // Exactly two settings, in this order: guiSize "2" and Oversampling "1"; the processor's
    // atomics hold the same numbers.
    EXPECT_EQ(keys, (std::vector<std::pair<juce::String, juce::String>>{{"guiSize", "2"}, {"Oversampling", "1"}}));
    EXPECT_EQ(p.guiSize.load(), 2);
    EXPECT_EQ(p.oversamplingFactor.load(), 1);

    for (const auto& row : factoryPresetTable)
    {
        SCOPED_TRACE(row.name);
        const auto values = parameterValues(locations.presetFolder.getChildFile(juce::String(row.name) + ".xml"));
        // Twelve values per installed preset: bypass, checked on its own as the text "1.0", plus
        // one for each table column.
        ASSERT_EQ(values.size(), 12u);
        EXPECT_EQ(values.at("bypassButtonParameterID"), "1.0");
        for (size_t c = 0; c < factoryPresetColumns.size(); ++c)
            EXPECT_EQ(values.at(factoryPresetColumns[c]), row.values[c]) << factoryPresetColumns[c];
    }

    std::vector<std::string> expectedOrder;
    for (const auto& row : factoryPresetTable)
        expectedOrder.push_back(std::string(row.name) + ".xml");
    // The list holds only the factory files, in table order, because the user folder is still
    // empty.
    EXPECT_EQ(fileNames(p.presetFilePaths), expectedOrder);
    ASSERT_TRUE(p.hasCurrentPreset());
    EXPECT_EQ(p.currentPresetPosition, p.presetFilePaths.begin());
    EXPECT_EQ(p.getPresetDisplayName(), "Default preset");
    EXPECT_EQ(p.getUserPresetString(), "Default preset");
    // Construction raises presetNameChanged even though nothing was loaded, so the selected name
    // counts as new.
    EXPECT_TRUE(p.presetNameChanged.load());
    // The state records the first-run marker's path for "Default preset", so the marker file
    // doubles as the first factory preset.
    EXPECT_EQ(currentPresetInState(p), locations.firstRunMarker.getFullPathName());

    // Selected, not loaded: every parameter keeps its default.
    for (auto* parameter : p.getParameters())
        EXPECT_EQ(parameter->getValue(), parameter->getDefaultValue()) << parameter->getName(64);
}

// Each installed factory file must match its embedded resource byte for byte; the MemoryBlock
// comparison covers both size and contents.
TEST(FirstRun, InstalledPresetsAreByteForByteTheEmbeddedDocuments)
{
    TemporaryHome home;
    Processor p;

    for (const auto* stem : presets::factoryPresetStems)
    {
        SCOPED_TRACE(stem);
        int size = 0;
        // Resource names are the stem plus "_xml"; fileNameForStem gives the file name on disk, as
        // the resource test below shows for two stems.
        const auto* data = BinaryData::findResource((juce::String(stem) + "_xml").toRawUTF8(), size);
        ASSERT_NE(data, nullptr);

        juce::MemoryBlock installed;
        ASSERT_TRUE(
            home.locations().presetFolder.getChildFile(presets::fileNameForStem(stem)).loadFileAsData(installed));
        EXPECT_EQ(installed, juce::MemoryBlock(data, static_cast<size_t>(size)));
    }
}

// Once the marker exists, a second construction writes nothing. A user edit to a factory preset
// survives, and the list again has 19 entries, the factory set with no user presets.
TEST(FirstRun, SecondConstructionWritesNothingAndSelectsDefaultAgain)
{
    TemporaryHome home;
    const auto locations = home.locations();
    {
        Processor first;
    }
    // An edited factory preset must survive: only a missing marker triggers the installation.
    locations.presetFolder.getChildFile("Drums glow.xml").replaceWithText("edited");
    // Taken after the first instance is gone and the edit is made, so any write by the second
    // construction shows up as a difference.
    const auto before = snapshot(home.path());

    Processor second;
    EXPECT_EQ(snapshot(home.path()), before);
    EXPECT_EQ(second.presetFilePaths.size(), 19u);
    EXPECT_EQ(second.getPresetDisplayName(), "Default preset");
}

// Deleting the marker triggers a reinstall. The edited factory file gets its embedded contents
// back, the user preset is left alone, and the deleted settings file is written again.
TEST(FirstRun, MissingMarkerReinstallsFactoryPresetsAndMissingSettingsAreRewritten)
{
    TemporaryHome home;
    const auto locations = home.locations();
    {
        Processor first;
    }
    locations.firstRunMarker.deleteFile();
    locations.settingsFile.deleteFile();
    locations.presetFolder.getChildFile("Drums glow.xml").replaceWithText("edited");
    writeUserPreset(locations, "Mine.xml", 0.25f);
    const auto userPreset = locations.userPresetFolder.getChildFile("Mine.xml").loadFileAsString();

    Processor second;
    EXPECT_TRUE(locations.firstRunMarker.existsAsFile());
    // Compared as text, so the reinstalled document must carry the embedded value with all its
    // digits, not merely an equal float.
    EXPECT_EQ(parameterValues(locations.presetFolder.getChildFile("Drums glow.xml")).at("mMix"), "0.8031495809555054");
    EXPECT_EQ(locations.userPresetFolder.getChildFile("Mine.xml").loadFileAsString(), userPreset);
    EXPECT_EQ(presets::readSettings(locations.settingsFile).guiSize, 2);
}

// Each case builds its own home. Setting names are case-sensitive ("GUISIZE" is ignored),
// non-numeric text reads as 0, a value outside 32-bit range reads as 0, and the 32-bit minimum is
// kept. A document that is not a properties file, or a settings file that cannot exist, leaves
// both values at 1.
TEST(FirstRun, SettingsValuesAndFallbacks)
{
    struct Case
    {
        const char* settingsXml; // nullptr: no settings file, and a folder in the way keeps it from being written
        int guiSize;
        int oversampling;
    };
    const std::vector<Case> cases{
        {"<PROPERTIES><VALUE name=\"Oversampling\" val=\"4\"/></PROPERTIES>", 1, 4},
        {"<PROPERTIES><VALUE name=\"guiSize\" val=\"-1\"/></PROPERTIES>", 2, 1},
        {"<PROPERTIES><VALUE name=\"guiSize\" val=\"3\"/><VALUE name=\"Oversampling\" val=\"3\"/></PROPERTIES>", 3, 3},
        {"<PROPERTIES><VALUE name=\"guiSize\" val=\"large\"/><VALUE name=\"Oversampling\" val=\"x\"/></PROPERTIES>", 0,
         0},
        {"<PROPERTIES><VALUE name=\"GUISIZE\" val=\"3\"/></PROPERTIES>", 1, 1},
        {"<PROPERTIES><VALUE name=\"guiSize\" val=\"4294967298\"/><VALUE name=\"Oversampling\" "
         "val=\"-2147483648\"/></PROPERTIES>",
         0, std::numeric_limits<int>::min()},
        {"not a properties file", 1, 1},
        {nullptr, 1, 1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settingsXml == nullptr ? "missing" : c.settingsXml);
        TemporaryHome home;
        const auto locations = home.locations();
        // With text, the settings file is written before construction. Without it, a plain file
        // stands where the preset folder belongs, so first-run setup fails and no settings file
        // can appear.
        if (c.settingsXml != nullptr)
        {
            locations.productFolder.createDirectory();
            locations.settingsFile.replaceWithText(c.settingsXml);
        }
        else
        {
            locations.productFolder.createDirectory();
            locations.presetFolder.replaceWithText("a file where the preset folder belongs");
        }

        // The values are read during construction; nothing else is called before the check.
        Processor p;
        EXPECT_EQ(p.guiSize.load(), c.guiSize);
        EXPECT_EQ(p.oversamplingFactor.load(), c.oversampling);
    }
}

// parseSettingValue skips leading spaces, stops at the first non-digit ("8x" gives 8), and rejects
// a leading '+', an empty string and anything outside int range with 0. For example, "4294967298"
// gives 0 rather than the 2 it would wrap to.
TEST(FirstRun, SettingValuesReadAsDecimalIntegers)
{
    const std::vector<std::pair<const char*, int>> cases{
        {"16", 16},
        {"  -3", -3},
        {"8x", 8},
        {"", 0},
        {"+4", 0},
        {"x4", 0},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"4294967298", 0},
        {"99999999999999999999999", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(presets::parseSettingValue(text), expected) << '"' << text << '"';
}

// When the preset folder cannot be created, no setting is written and no list is built. The
// display name stays empty while the stored user preset string keeps its sentinel, the flag stays
// down, and the state gains no currentPreset property.
TEST(FirstRun, FolderThatCannotBeCreatedWritesNothingAndKeepsTheSentinelName)
{
    TemporaryHome home;
    const auto locations = home.locations();
    locations.productFolder.createDirectory();
    locations.presetFolder.replaceWithText("a file where the preset folder belongs");

    Processor p;
    EXPECT_FALSE(p.presetFoldersReady.load());
    EXPECT_FALSE(locations.settingsFile.exists());
    EXPECT_FALSE(p.hasCurrentPreset());
    EXPECT_TRUE(p.presetFilePaths.empty());
    EXPECT_EQ(p.getPresetDisplayName(), "");
    EXPECT_EQ(p.getUserPresetString(), "NoAPVTSStateRestored");
    EXPECT_FALSE(p.presetNameChanged.load());
    EXPECT_FALSE(p.apvts.state.getChildWithName("presets").hasProperty("currentPreset"));

    // The sentinel travels with the state like any other name.
    juce::MemoryBlock blob;
    // The blob saved from the failed instance still carries the sentinel, and restoring it into
    // another instance makes the sentinel that instance's display name.
    p.getStateInformation(blob);
    TemporaryHome otherHome;
    Processor other;
    other.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(other.getPresetDisplayName(), "NoAPVTSStateRestored");
}

// Each factory stem with "_xml" appended finds its resource, whose size equals the source file
// under the resources/presets folder of the source tree.
TEST(FactoryResources, FindResourceMatchesExactNamesOnly)
{
    for (const auto* stem : presets::factoryPresetStems)
    {
        SCOPED_TRACE(stem);
        // Starts at -1 so the check proves that the lookup wrote the size.
        int size = -1;
        const auto* data = BinaryData::findResource((juce::String(stem) + "_xml").toRawUTF8(), size);
        ASSERT_NE(data, nullptr);
        const auto source =
            juce::File(ZUNDREL_SOURCE_DIR).getChildFile("resources/presets").getChildFile(juce::String(stem) + ".xml");
        EXPECT_EQ(size, source.getSize());
    }

    // Near misses fail: the file name, other letter case, a missing or extra suffix, a trailing
    // space and the empty name. Each returns null and sets the size to 0.
    for (const char* name : {"Vocal poke (send).xml", "vocal_poke_send_xml", "Vocal_poke_send", "VOCAL_FIZZ_XML",
                             "Vocal_poke_send_xml ", "", "Default_preset_xml_"})
    {
        SCOPED_TRACE(name);
        int size = -1;
        EXPECT_EQ(BinaryData::findResource(name, size), nullptr);
        EXPECT_EQ(size, 0);
    }
    int size = -1;
    // A null name behaves like an unknown one: null result and a size of 0.
    EXPECT_EQ(BinaryData::findResource(nullptr, size), nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_EQ(presets::fileNameForStem("Vocal_poke_send"), "Vocal poke (send).xml");
    EXPECT_EQ(presets::fileNameForStem("Full_mix_enhance"), "Full mix enhance.xml");
}

// The scan keeps only files ending in lower-case ".xml", so "Upper.XML", "notes.txt" and a folder
// named "Folder.xml" are dropped, while hidden files stay. Entries are sorted case-insensitively
// in natural order ("bass 2" before "Bass 10"). Files directly in "User" come last, and "User/Old"
// and the lower-case "user" folder sort with the others.
TEST(PresetList, NaturalOrderFactoryBeforeUserAndOnlyTheUserFolderCounts)
{
    TemporaryHome home;
    const auto folder = home.documents().getChildFile("Presets");
    for (const auto* relative :
         {"User/Bass 10.xml", "User/Bass 9.xml", "User/a user.xml", "Bass 10.xml", "bass 2.xml", "Drums/Kick.xml",
          "User/Old/Archived.xml", ".hidden.xml", "notes.txt", "Upper.XML", "user/lower case folder.xml"})
    {
        folder.getChildFile(relative).getParentDirectory().createDirectory();
        folder.getChildFile(relative).replaceWithText("x");
    }
    // A directory with a preset-like name, which the scan must not list.
    folder.getChildFile("Folder.xml").createDirectory();

    std::vector<std::string> relative;
    for (const auto& path : presets::scanPresetFolder(folder))
        relative.push_back(juce::File(juce::String(path)).getRelativePathFrom(folder).toStdString());

    EXPECT_EQ(relative, (std::vector<std::string>{".hidden.xml", "bass 2.xml", "Bass 10.xml", "Drums/Kick.xml",
                                                  "user/lower case folder.xml", "User/Old/Archived.xml",
                                                  "User/a user.xml", "User/Bass 9.xml", "User/Bass 10.xml"}));
}

// refreshPresetsVectorWithoutUpdatingAPVTS rebuilds the list by path. It keeps the current entry
// while its file exists, falls back to the first entry when the file is gone, and reports no
// current preset when the list is empty.
TEST(PresetList, RefreshWithoutUpdatingKeepsTheCurrentPresetOrFallsBackToTheFirst)
{
    TemporaryHome home;
    const auto locations = home.locations();
    Processor p;
    const auto drumsGlow = locations.presetFolder.getChildFile("Drums glow.xml");
    p.loadPreset(drumsGlow);
    ASSERT_EQ(currentEntry(p), drumsGlow.getFullPathName());

    writeUserPreset(locations, "Added.xml", 0.5f);
    p.refreshPresetsVectorWithoutUpdatingAPVTS();
    // 19 factory presets plus the added user file.
    EXPECT_EQ(p.presetFilePaths.size(), 20u);
    EXPECT_EQ(currentEntry(p), drumsGlow.getFullPathName());

    drumsGlow.deleteFile();
    p.presetNameChanged.store(false);
    p.refreshPresetsVectorWithoutUpdatingAPVTS();
    EXPECT_EQ(p.presetFilePaths.size(), 19u);
    // The fallback is the first entry, which is the marker; the display name, the flag and the
    // state still describe the deleted preset.
    EXPECT_EQ(currentEntry(p), locations.firstRunMarker.getFullPathName());
    // Neither the names nor the state record move.
    EXPECT_EQ(p.getPresetDisplayName(), "Drums glow");
    EXPECT_FALSE(p.presetNameChanged.load());
    EXPECT_EQ(currentPresetInState(p), drumsGlow.getFullPathName());

    locations.presetFolder.deleteRecursively();
    p.refreshPresetsVectorWithoutUpdatingAPVTS();
    EXPECT_FALSE(p.hasCurrentPreset());

    // refreshPresets on an empty folder: no current preset, names kept.
    p.refreshPresets();
    // refreshPresets on an empty folder also leaves no current preset and keeps the last display
    // name.
    EXPECT_FALSE(p.hasCurrentPreset());
    EXPECT_EQ(p.getPresetDisplayName(), "Drums glow");
}

// After all twelve parameters are set, a saved blob restored into a new instance reproduces every
// normalised value and the name. The restore raises presetNameChanged and updates cachedMix and
// cachedSaturationStyle.
TEST(HostState, RoundTripsEveryParameterAndTheName)
{
    TemporaryHome home;
    Processor source;
    source.loadPreset(home.locations().presetFolder.getChildFile("Drums glow.xml"));
    const std::vector<float> normalised{0.37f, 0.75f, 0.2f, 0.9f, 0.1f, 0.3f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
    const auto& parameters = source.getParameters();
    ASSERT_EQ(parameters.size(), static_cast<int>(normalised.size()));
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValueNotifyingHost(normalised[static_cast<size_t>(i)]);

    juce::MemoryBlock blob;
    source.getStateInformation(blob);

    Processor restored;
    // Recorded before the restore to show that the restore leaves the instance's own currentPreset
    // record alone.
    const auto ownPreset = currentPresetInState(restored);
    restored.presetNameChanged.store(false);
    restored.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));

    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ(restored.getParameters()[i]->getValue(), parameters[i]->getValue()) << i;
    EXPECT_EQ(restored.getPresetDisplayName(), "Drums glow");
    EXPECT_EQ(restored.getUserPresetString(), "Drums glow");
    EXPECT_TRUE(restored.presetNameChanged.load());
    EXPECT_EQ(restored.cachedMix.load(), source.apvts.getRawParameterValue("mMix")->load());
    EXPECT_EQ(restored.cachedSaturationStyle.load(), 6.0f);

    // The instance keeps its own current preset and list position; only the name came with the blob.
    EXPECT_EQ(currentPresetInState(restored), ownPreset);
    // The list position also stays at the first entry; only the parameters and the name come from
    // the blob.
    EXPECT_EQ(restored.currentPresetPosition, restored.presetFilePaths.begin());
}

TEST(HostState, BlobShapes)
{
    TemporaryHome home;
    Processor source;
    Processor target;
    target.loadPreset(home.locations().presetFolder.getChildFile("Vocal fizz.xml"));
    const auto mixBefore = target.apvts.getParameter("mMix")->getValue();

    // Serialises a tree in the binary ValueTree form that setStateInformation reads here; the
    // false flag makes the stream write from the start of the block.
    const auto blobOf = [](const juce::ValueTree& tree)
    {
        juce::MemoryBlock blob;
        juce::MemoryOutputStream out(blob, false);
        tree.writeToStream(out);
        out.flush();
        return blob;
    };

    // Without a name, or with an empty one, the displayed name stays; the parameters still come across.
    source.apvts.getParameter("mInputGain")->setValueNotifyingHost(0.25f);
    juce::MemoryBlock withName;
    source.getStateInformation(withName);
    // A void var removes userPresetString and an empty var sets it to ""; in both cases the target
    // keeps "Vocal fizz" as its display name.
    for (const juce::var& name : {juce::var(), juce::var("")})
    {
        auto tree = juce::ValueTree::readFromData(withName.getData(), withName.getSize());
        if (name.isVoid())
            tree.removeProperty("userPresetString", nullptr);
        else
            tree.setProperty("userPresetString", name, nullptr);
        // Removing mMix's node shows that a parameter absent from the blob keeps its value; the
        // unknown node appended next tests that extra children are carried along.
        tree.removeChild(tree.getChildWithProperty("id", "mMix"), nullptr);
        tree.appendChild(juce::ValueTree("UnknownNode").setProperty("kept", 42, nullptr), nullptr);
        const auto blob = blobOf(tree);

        target.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_EQ(target.getPresetDisplayName(), "Vocal fizz");
        EXPECT_NEAR(target.apvts.getParameter("mInputGain")->getValue(), 0.25f, 1.0f / 254.0f);
        // A parameter without a node keeps its value.
        EXPECT_EQ(target.apvts.getParameter("mMix")->getValue(), mixBefore);
    }

    // An unknown node survives the restore and the next save.
    juce::MemoryBlock resaved;
    target.getStateInformation(resaved);
    const auto reread = juce::ValueTree::readFromData(resaved.getData(), resaved.getSize());
    EXPECT_EQ(reread.getChildWithName("UnknownNode").getProperty("kept"), juce::var(42));
    // The re-saved state holds an empty userPresetString on the userPresetsNode child and the
    // displayed name on the root.
    EXPECT_EQ(reread.getChildWithName("userPresetsNode").getProperty("userPresetString"), juce::var(""));
    EXPECT_EQ(reread.getProperty("userPresetString"), juce::var("Vocal fizz"));

    // Two saves into one block append.
    juce::MemoryBlock twice;
    // getStateInformation appends to the block's existing contents rather than replacing them, so
    // two saves give twice the size with identical halves.
    target.getStateInformation(twice);
    const auto single = twice.getSize();
    target.getStateInformation(twice);
    ASSERT_EQ(twice.getSize(), 2 * single);
    EXPECT_EQ(juce::MemoryBlock(twice.getData(), single),
              juce::MemoryBlock(static_cast<const char*>(twice.getData()) + single, single));
}

// Each case parses a document, applies it, and checks mMix: an expected mix of -1 means it must
// stay unchanged. The cases show that tag names match in any letter case while attribute names and
// ids do not, that only the first Parameters directly under the root is read, that the later of
// two elements with one id wins, and that missing or non-numeric values read as 0. Finite values
// are limited to 0..1, and NaN, infinities and numbers too large for a double are skipped.
TEST(PresetDocuments, ReadingRules)
{
    struct Case
    {
        const char* what;
        const char* document;
        float expectedMix; // normalised; -1 means unchanged
    };
    const std::vector<Case> cases{
        {"character references",
         "<QmSaturationPlugin><Parameters><PARAM id='&#x6d;M&#105;x' value='0.25'/>&amp;&LT;</Parameters>"
         "</QmSaturationPlugin>",
         0.25f},
        {"exact tags",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='0.25'/></Parameters></QmSaturationPlugin>", 0.25f},
        {"tags in other letter case",
         "<qmsaturationplugin><PARAMETERS><PARAM id='mMix' value='0.25'/></PARAMETERS></qmsaturationplugin>", 0.25f},
        {"any element tag",
         "<QmSaturationPlugin><Parameters><Knob id='mMix' value='0.25'/></Parameters></QmSaturationPlugin>", 0.25f},
        {"Parameters after another element",
         "<QmSaturationPlugin><Other/><Parameters><PARAM id='mMix' value='0.25'/></Parameters></QmSaturationPlugin>",
         0.25f},
        {"only the first Parameters",
         "<QmSaturationPlugin><Parameters/><Parameters><PARAM id='mMix' "
         "value='0.25'/></Parameters></QmSaturationPlugin>",
         -1.0f},
        {"missing value reads as 0",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix'/></Parameters></QmSaturationPlugin>", 0.0f},
        {"non-numeric value reads as 0",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='loud'/></Parameters></QmSaturationPlugin>", 0.0f},
        {"above the range",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='7.5'/></Parameters></QmSaturationPlugin>", 1.0f},
        {"below the range",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='-2'/></Parameters></QmSaturationPlugin>", 0.0f},
        {"NaN is ignored",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='nan'/></Parameters></QmSaturationPlugin>", -1.0f},
        {"infinity is ignored",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='inf'/></Parameters></QmSaturationPlugin>", -1.0f},
        {"minus infinity is ignored",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='-inf'/></Parameters></QmSaturationPlugin>", -1.0f},
        {"a number too large for a double is ignored",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='1e999'/></Parameters></QmSaturationPlugin>", -1.0f},
        {"a double too large for a float is limited",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='1e39'/></Parameters></QmSaturationPlugin>", 1.0f},
        {"ID instead of id",
         "<QmSaturationPlugin><Parameters><PARAM ID='mMix' value='0.25'/></Parameters></QmSaturationPlugin>", -1.0f},
        {"id in other letter case",
         "<QmSaturationPlugin><Parameters><PARAM id='MMIX' value='0.25'/></Parameters></QmSaturationPlugin>", -1.0f},
        {"guiSize and unknown ids",
         "<QmSaturationPlugin><Parameters><PARAM id='guiSize' value='0.25'/><PARAM id='x' "
         "value='1'/></Parameters></QmSaturationPlugin>",
         -1.0f},
        {"later element wins",
         "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='0.9'/><PARAM id='mMix' "
         "value='0.25'/></Parameters></QmSaturationPlugin>",
         0.25f},
        {"wrong root", "<PROPERTIES><Parameters><PARAM id='mMix' value='0.25'/></Parameters></PROPERTIES>", -1.0f},
        {"no Parameters element", "<QmSaturationPlugin><PARAM id='mMix' value='0.25'/></QmSaturationPlugin>", -1.0f},
        {"Parameters nested deeper",
         "<QmSaturationPlugin><Wrap><Parameters><PARAM id='mMix' "
         "value='0.25'/></Parameters></Wrap></QmSaturationPlugin>",
         -1.0f},
    };

    TemporaryHome home;
    Processor p;
    auto* mix = p.apvts.getParameter("mMix");
    auto* drive = p.apvts.getParameter("mInputGain");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both parameters are reset to 0.5 before every case, so "unchanged" is a known value and
        // the drive check catches any write to a parameter the document does not name.
        mix->setValueNotifyingHost(0.5f);
        const auto mixBefore = mix->getValue();
        drive->setValueNotifyingHost(0.5f);
        const auto driveBefore = drive->getValue();

        // Every document must parse; the rules under test are those of applying it.
        const auto document = presets::parsePresetText(c.document);
        ASSERT_NE(document, nullptr);
        presets::applyPresetDocument(*document, p.apvts);

        if (c.expectedMix < 0.0f)
            EXPECT_EQ(mix->getValue(), mixBefore);
        else
            EXPECT_NEAR(mix->getValue(), c.expectedMix, 1.0f / 254.0f);
        EXPECT_EQ(drive->getValue(), driveBefore) << "a parameter the document does not name keeps its value";
    }
}

// Saving a loaded factory preset under a new name reproduces the factory file's Parameters section
// exactly. The header is an XML declaration with CRLF line ends, a blank line, and the root tag
// carrying the saved file's own path as currentPreset.
TEST(PresetDocuments, SavedDocumentFollowsTheStateTreeAndTheWriterFormat)
{
    TemporaryHome home;
    Processor p;
    // Full mix enhance was written from a freshly built state, so its elements are in the tree's order and its
    // values are what the parameters hold after loading it: saving it again must give the same lines.
    const auto factory = home.locations().presetFolder.getChildFile("Full mix enhance.xml");
    p.loadPreset(factory);
    p.savePresetToDisc("Copy");

    const auto saved = home.locations().userPresetFolder.getChildFile("Copy.xml");
    // Comparing from "  <Parameters>" onward leaves out the root tag, whose currentPreset path
    // differs between the two files.
    const auto bodyOf = [](const juce::String& text)
    { return text.fromFirstOccurrenceOf("  <Parameters>", true, false); };
    EXPECT_EQ(bodyOf(saved.loadFileAsString()), bodyOf(factory.loadFileAsString()));
    EXPECT_TRUE(saved.loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                                    "<QmSaturationPlugin currentPreset=\"" +
                                                    saved.getFullPathName() + "\">\r\n  <Parameters>\r\n"));

    // After a restore that lacked the mMix node, mMix comes last in the tree and in the document; the presets and
    // userPresetsNode children are not parameters and are left out.
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    auto tree = juce::ValueTree::readFromData(blob.getData(), blob.getSize());
    // After a restore from a tree that lacks mMix, mMix is re-added at the end of the state tree.
    // createPresetDocument follows tree order, so mMix is written last and the non-parameter
    // children are left out.
    tree.removeChild(tree.getChildWithProperty("id", "mMix"), nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream(out);
    p.setStateInformation(out.getData(), static_cast<int>(out.getDataSize()));

    const auto document = presets::createPresetDocument(p.apvts, "/x.xml");
    std::vector<juce::String> ids;
    for (const auto* element : document->getChildByName("Parameters")->getChildIterator())
        ids.push_back(element->getStringAttribute("id"));
    EXPECT_EQ(ids, (std::vector<juce::String>{"bypassButtonParameterID", "mBandwidth", "mClippingFlag", "mFrequency",
                                              "mHPResonance", "mInputGain", "mOutputGain", "mPrePostFilter",
                                              "saturationColorChoiceID", "toggleSwitchLeftParameterID",
                                              "toggleSwitchRightParameterID", "mMix"}));
    EXPECT_EQ(document->getStringAttribute("currentPreset"), "/x.xml");
}

// Loading each factory file sets every column's raw value, bypass to 1, the display name, the list
// entry and the state record to that file. cachedMix follows the raw mMix value.
TEST(PresetDocuments, LoadingEachFactoryPresetSetsTheTableValues)
{
    TemporaryHome home;
    Processor p;
    for (const auto& row : factoryPresetTable)
    {
        SCOPED_TRACE(row.name);
        const auto file = home.locations().presetFolder.getChildFile(juce::String(row.name) + ".xml");
        p.loadPreset(file);

        for (size_t c = 0; c < factoryPresetColumns.size(); ++c)
        {
            auto* parameter = p.apvts.getParameter(factoryPresetColumns[c]);
            // Table values are normalised text, so they are converted to the parameter's range
            // before the comparison with the raw value.
            const auto expected = parameter->convertFrom0to1(juce::String(row.values[c]).getFloatValue());
            EXPECT_EQ(p.apvts.getRawParameterValue(factoryPresetColumns[c])->load(), expected)
                << factoryPresetColumns[c];
        }
        EXPECT_EQ(p.apvts.getRawParameterValue("bypassButtonParameterID")->load(), 1.0f);
        EXPECT_EQ(p.getPresetDisplayName(), row.name);
        EXPECT_EQ(currentEntry(p), file.getFullPathName());
        EXPECT_EQ(currentPresetInState(p), file.getFullPathName());
        EXPECT_EQ(p.cachedMix.load(), p.apvts.getRawParameterValue("mMix")->load());
    }
}

// A file outside the list still applies its parameters and cachedMix, but the name, the flag and
// the list position stay where they were.
TEST(PresetDocuments, LoadingAFileOutsideTheListAppliesItButKeepsNameAndPosition)
{
    TemporaryHome home;
    Processor p;
    const auto outside = home.path().getChildFile("elsewhere.xml");
    outside.replaceWithText(
        "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='0.0'/></Parameters></QmSaturationPlugin>");

    p.presetNameChanged.store(false);
    p.loadPreset(outside);
    EXPECT_EQ(p.apvts.getParameter("mMix")->getValue(), 0.0f);
    EXPECT_EQ(p.cachedMix.load(), 0.0f);
    EXPECT_EQ(p.getPresetDisplayName(), "Default preset");
    EXPECT_FALSE(p.presetNameChanged.load());
    EXPECT_EQ(p.currentPresetPosition, p.presetFilePaths.begin());
}

// Saving under a typed name writes into the user folder, makes the file current in the list and in
// the state, sets both names and raises the flag. The new entry is last because user files sort
// after the factory ones.
TEST(SavingPresets, TypedNamesBecomeUserPresetFiles)
{
    TemporaryHome home;
    const auto user = home.locations().userPresetFolder;
    Processor p;

    p.apvts.getParameter("mMix")->setValueNotifyingHost(0.2f);
    p.presetNameChanged.store(false);
    p.savePresetToDisc("Warm");
    const auto warm = user.getChildFile("Warm.xml");
    ASSERT_TRUE(warm.existsAsFile());
    EXPECT_EQ(currentEntry(p), warm.getFullPathName());
    EXPECT_EQ(currentPresetInState(p), warm.getFullPathName());
    EXPECT_EQ(p.getPresetDisplayName(), "Warm");
    EXPECT_EQ(p.getUserPresetString(), "Warm");
    EXPECT_TRUE(p.presetNameChanged.load());
    EXPECT_EQ(p.currentPresetPosition, p.presetFilePaths.end() - 1);

    // Legalised file name, but the name as typed on display.
    p.savePresetToDisc("Mix#1");
    const auto mix1 = user.getChildFile("Mix1.xml");
    ASSERT_TRUE(mix1.existsAsFile());
    EXPECT_EQ(currentEntry(p), mix1.getFullPathName());
    EXPECT_EQ(p.getPresetDisplayName(), "Mix#1");

    // Saving over an existing name replaces the file and keeps one entry.
    p.apvts.getParameter("mMix")->setValueNotifyingHost(0.7f);
    p.savePresetToDisc("Warm");
    // The file stores the normalised value as text, so the check reads it back as a float.
    EXPECT_FLOAT_EQ(parameterValues(warm).at("mMix").getFloatValue(), p.apvts.getParameter("mMix")->getValue());
    EXPECT_EQ(std::count(p.presetFilePaths.begin(), p.presetFilePaths.end(), warm.getFullPathName().toStdString()), 1);
    // 19 factory presets plus Warm and Mix1; saving Warm a second time added no entry.
    EXPECT_EQ(p.presetFilePaths.size(), 21u);

    // Loading the marker first changes mMix, so the reload of Warm proves the value comes from the
    // replaced file.
    p.loadPreset(home.locations().firstRunMarker);
    p.loadPreset(warm);
    EXPECT_NEAR(p.apvts.getParameter("mMix")->getValue(), 0.7f, 1.0f / 254.0f);
}

// For each typed name, a fresh home is compared before and after the save. The legaliser removes
// separators and reserved characters, so "../x" becomes "..x.xml" inside the user folder, and
// "Default preset" lands there rather than over the factory file. A 200-character name is cut to
// 128, non-ASCII text is kept, and a name made only of removed characters writes nothing and keeps
// the old display name.
TEST(SavingPresets, NoTypedNameWritesOutsideTheUserFolderOrOverAFactoryPreset)
{
    struct Case
    {
        juce::String typed;
        juce::String expectedFile; // empty: nothing is written
    };
    const std::vector<Case> cases{
        {"..", "...xml"},
        {"../x", "..x.xml"},
        {"../../Presets/Default preset", "....PresetsDefault preset.xml"},
        {"/etc/x", "etcx.xml"},
        {"~", "~.xml"},
        {"~root", "~root.xml"},
        {"Default preset", "Default preset.xml"},
        {"\\..\\..\\x", "....x.xml"},
        {"#@,;:<>*^|?\\/\"", ""},
        {juce::String::repeatedString("a", 200), juce::String::repeatedString("a", 128) + ".xml"},
        {juce::String::fromUTF8("W\xc3\xa4rme \xe2\x98\x80"), juce::String::fromUTF8("W\xc3\xa4rme \xe2\x98\x80.xml")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        TemporaryHome home;
        const auto locations = home.locations();
        Processor p;
        p.loadPreset(locations.presetFolder.getChildFile("Drums glow.xml"));
        // Every file present before must be byte-identical afterwards and none may vanish; the
        // only allowed change is the expected file being added.
        const auto before = snapshot(home.path());

        p.savePresetToDisc(c.typed);
        const auto after = snapshot(home.path());

        std::set<juce::String> added;
        for (const auto& [path, bytes] : after)
        {
            const auto old = before.find(path);
            if (old == before.end())
                added.insert(path);
            else
                EXPECT_EQ(old->second, bytes) << "changed: " << path;
        }
        EXPECT_EQ(after.size() - added.size(), before.size()) << "a file vanished";

        if (c.expectedFile.isEmpty())
        {
            EXPECT_TRUE(added.empty());
            EXPECT_EQ(p.getPresetDisplayName(), "Drums glow");
        }
        else
        {
            // Joined by hand: getChildFile would read a leading '~' as a home folder.
            const auto expected = locations.userPresetFolder.getFullPathName() + "/" + c.expectedFile;
            EXPECT_EQ(added, std::set<juce::String>{expected});
            EXPECT_EQ(p.getPresetDisplayName(), c.typed);
        }
    }
}
