/*
 * Tests that malformed, oversized or hostile preset files leave every parameter unchanged, and
 * that preset and settings writes replace the target file as a whole. The preset tests run each
 * broken file through the processor's normal listing and loading path, then load a valid file of
 * the same name to show that the content alone is the cause. The parser tests probe the nesting
 * limit on a thread with a small stack. The write tests use POSIX hard links and folder
 * permissions to show that old files survive replacement and failed writes.
 */
#include <gtest/gtest.h>

#include "tests/unit/PresetTestSupport.h"

#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Processor = QmSaturationPluginAudioProcessor;
namespace presets = zundrel::presets;
} // namespace

TEST(MalformedPresetFiles, ChangeNoParameter)
{
    TemporaryHome home;
    Processor p;
    moveAwayFromDefaults(p, home);
    const auto userFolder = home.locations().userPresetFolder;

    // A fixed seed makes the random bytes the same on every run, so a failure can be reproduced.
    std::mt19937 random(99);
    juce::MemoryBlock binary(4096);
    for (size_t b = 0; b < binary.getSize(); ++b)
        binary[b] = static_cast<char>(random());

    // Copies only the UTF-8 bytes with no terminator, so the file holds exactly the text and
    // nothing after it.
    const auto text = [](const juce::String& t) { return juce::MemoryBlock(t.toRawUTF8(), t.getNumBytesAsUTF8()); };
    // A minimal preset that sets mMix to 0.0. Several cases below are built by cutting or padding
    // this text.
    const juce::String applies = "<QmSaturationPlugin><Parameters><PARAM id='mMix' value='0.0'/></Parameters>"
                                 "</QmSaturationPlugin>";
    // Each case pairs a trace label with the raw bytes written to Broken.xml. The "huge" case pads
    // a valid preset with 2 << 20, that is 2,097,152, spaces inside a comment.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases{
        {"empty", {}},
        {"binary", binary},
        {"deeply nested", text(juce::String::repeatedString("<QmSaturationPlugin>", 200000))},
        {"nested inside a preset",
         text("<QmSaturationPlugin><Parameters><PARAM id='mMix' value='0.0'>" +
              juce::String::repeatedString("<a>", 100000) + "</PARAM></Parameters></QmSaturationPlugin>")},
        {"huge", text(applies + "<!--" + juce::String::repeatedString(" ", 2 << 20) + "-->")},
        {"entity expansion", text("<!DOCTYPE d [<!ENTITY e \"<PARAM id='mMix' value='0.0'/>\">]>"
                                  "<QmSaturationPlugin><Parameters>&e;</Parameters></QmSaturationPlugin>")},
        {"the settings file", text("<PROPERTIES><VALUE name=\"mMix\" val=\"0\"/></PROPERTIES>")},
        {"truncated", text(applies.substring(0, 60))},
        {"root only", text("<QmSaturationPlugin currentPreset='x'/>")},
        // The framework's parser would apply the markup inside the unknown entity.
        {"markup as an entity name", text("<QmSaturationPlugin><Parameters>&<PARAM id='mMix' value='0.0'/>;"
                                          "</Parameters></QmSaturationPlugin>")},
        {"character reference cut off at the end", text(applies.substring(0, 60) + "&#x41")},
        {"reference to no character", text("<QmSaturationPlugin><Parameters><PARAM id='mMix' value='0.0'/>&#0;"
                                           "</Parameters></QmSaturationPlugin>")},
        // The framework's parser would loop forever on this one.
        {"processing instruction before text", text("<QmSaturationPlugin><Parameters><PARAM id='mMix' value='0.0'/>"
                                                    "<?pi?>text</Parameters></QmSaturationPlugin>")},
    };

    for (const auto& [what, content] : cases)
    {
        SCOPED_TRACE(what);
        // Every case reuses the same file name, so the expected display name is the same for all
        // of them.
        const auto file = userFolder.getChildFile("Broken.xml");
        // The file is deleted before create() so the appended bytes are never added to the
        // previous case's content.
        file.deleteFile();
        ASSERT_TRUE(file.create().wasOk());
        ASSERT_TRUE(file.appendData(content.getData(), content.getSize()));
        // Rescans the folder so Broken.xml is a listed preset when it is loaded.
        p.refreshPresetsVectorWithoutUpdatingAPVTS();

        // Parameters are snapshotted just before the load, so the check covers only what loading
        // this file changes.
        const auto before = observe(p).parameters;
        p.loadPreset(file);
        EXPECT_EQ(observe(p).parameters, before);
        // Listed, so it still becomes the current preset under its file name.
        EXPECT_EQ(p.getPresetDisplayName(), "Broken");
    }

    // The same file with the real content applies, so the cases above fail for their content alone.
    userFolder.getChildFile("Broken.xml").replaceWithText(applies);
    p.loadPreset(userFolder.getChildFile("Broken.xml"));
    // The valid content does apply and sets mMix, so the failures above come from the broken
    // content and not from the path or listing.
    EXPECT_EQ(p.apvts.getParameter("mMix")->getValue(), 0.0f);
}

TEST(MalformedPresetFiles, TheLargestAcceptedNestingParsesOnASmallStack)
{
    // Half of maxPresetTags opening tags, each closed again, gives a well-formed document that the
    // parser must accept.
    const auto depth = presets::maxPresetTags / 2;
    const auto text = juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth);
    ASSERT_NE(presets::parsePresetText(text), nullptr);

    struct Parser : juce::Thread
    {
        // The thread gets a 256 * 1024 = 262,144 byte stack, so the deepest accepted nesting must
        // parse without overflowing it.
        explicit Parser(juce::String t) : juce::Thread("parser", 256 * 1024), text(std::move(t)) {}
        void run() override { parsed = presets::parsePresetText(text) != nullptr; }
        juce::String text;
        std::atomic<bool> parsed{false};
    };

    // Twice the stack the deepest accepted document needs in a release build.
    Parser parser(juce::String::repeatedString("<a>", presets::maxPresetTags));
    ASSERT_TRUE(parser.startThread());
    // Waits up to 10,000 ms so that a parser hang fails the test instead of blocking it.
    ASSERT_TRUE(parser.waitForThreadToExit(10000));
    // Unclosed tags are a parse error, but the parser got through all of them on a 256 kB stack.
    EXPECT_FALSE(parser.parsed.load());

    // One tag more than maxPresetTags is refused, even though the trailing text would otherwise be
    // reached.
    EXPECT_EQ(presets::parsePresetText(juce::String::repeatedString("<a>", presets::maxPresetTags + 1) + "x"), nullptr);
}

TEST(AtomicWrites, PresetsAndSettingsReplaceTheFileInsteadOfRewritingIt)
{
    // A hard link to the old file sees in-place writes. After a temporary-file-and-rename replacement it still
    // holds the complete old content, so at no moment was the target half written.
    TemporaryHome home;
    const auto locations = home.locations();
    Processor p;

    const auto linkTo = [](const juce::File& file)
    {
        const auto link = file.getSiblingFile(file.getFileName() + ".link");
        // POSIX link() returns 0 on success. The link shares the file's inode, so it shows any
        // write made in place.
        EXPECT_EQ(::link(file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        return link;
    };

    p.savePresetToDisc("Warm");
    const auto warm = locations.userPresetFolder.getChildFile("Warm.xml");
    const auto oldPreset = warm.loadFileAsString();
    const auto presetLink = linkTo(warm);
    // Changing mMix makes the second save differ from the first, so the content checks below can
    // tell the two files apart.
    p.apvts.getParameter("mMix")->setValueNotifyingHost(0.0f);
    p.savePresetToDisc("Warm");
    EXPECT_EQ(presetLink.loadFileAsString(), oldPreset);
    EXPECT_NE(warm.loadFileAsString(), oldPreset);
    presetLink.deleteFile();

    const auto oldSettings = locations.settingsFile.loadFileAsString();
    const auto settingsLink = linkTo(locations.settingsFile);
    presets::storeSetting(presets::guiSizeKey, 3);
    EXPECT_EQ(settingsLink.loadFileAsString(), oldSettings);
    EXPECT_EQ(presets::readSettings(locations.settingsFile).guiSize, 3);
    // A key that was not written reads back as 1, so storing one setting keeps the other values in
    // the file.
    EXPECT_EQ(presets::readSettings(locations.settingsFile).oversamplingFactor, 1);
    settingsLink.deleteFile();

    // Nothing is left behind: only the settings file and the preset folder remain in the product folder.
    EXPECT_EQ(locations.productFolder.findChildFiles(juce::File::findFilesAndDirectories, false, "*").size(), 2);
    // Searches the preset folder recursively, so temporary files left in subfolders would also
    // change this count.
    EXPECT_EQ(locations.presetFolder.findChildFiles(juce::File::findFiles, true, "*").size(), 20);
}

TEST(AtomicWrites, AFailedWriteLeavesTheOldFile)
{
    TemporaryHome home;
    const auto folder = home.path().getChildFile("target");
    folder.createDirectory();
    const auto target = folder.getChildFile("Kept.xml");
    target.replaceWithText("old");

    juce::XmlElement document("QmSaturationPlugin");
    // With a folder that does not exist as the third argument, the write must fail and leave the
    // target's old text as it was.
    EXPECT_FALSE(presets::writeDocumentReplacing(document, target, home.path().getChildFile("missing")));
    EXPECT_EQ(target.loadFileAsString(), "old");

    const auto readOnly = home.path().getChildFile("readonly");
    readOnly.createDirectory();
    ::chmod(readOnly.getFullPathName().toRawUTF8(), 0500);
    // The probe file checks whether permissions are enforced. When they are not, the read-only
    // case would prove nothing and is skipped.
    if (!readOnly.getChildFile("probe").create().wasOk()) // root ignores permissions
    {
        EXPECT_FALSE(presets::writeDocumentReplacing(document, target, readOnly));
        EXPECT_EQ(target.loadFileAsString(), "old");
    }
    ::chmod(readOnly.getFullPathName().toRawUTF8(), 0700);
}
