// The Standalone app: the plug-in's processor and editor in a window of their own, with a file player, so that the
// effect can be heard without a host.

#include "audiofiles/AudioFileReading.h"
#include "standalone/DisplayCheck.h"
#include "standalone/PlayerSession.h"
#include "standalone/PlayerWindow.h"

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <iostream>
#include <optional>

namespace zundrel::standalone
{
namespace
{
// The file named on the command line: the first argument that is not an option.
std::optional<juce::File> fileArgument(const juce::StringArray& arguments)
{
    for (const auto& argument : arguments)
        if (argument.isNotEmpty() && !argument.startsWith("-"))
            return juce::File::getCurrentWorkingDirectory().getChildFile(argument.unquoted());
    return std::nullopt;
}

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // The same settings file as JUCE's own Standalone app, so that a device chosen before is kept.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.folderName = "~/.config";
        properties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        auto& settings = *properties.getUserSettings();
        session = std::make_unique<PlayerSession>(
            juce::createPluginFilterOfType(juce::AudioProcessor::wrapperType_Standalone), settings);
        session->start();
        window = std::make_unique<PlayerWindow>(*session, settings);
        window->setVisible(true);

        // The strip's messages go to stderr too, where a terminal or a log sees them.
        window->getStrip().onMessage = [](const juce::String& text) { std::cerr << "Zundrel: " << text << "\n"; };

        // A file named on the command line plays at once, looping. One that cannot be read leaves its message in the
        // strip and on stderr, and the file remembered from the last run plays instead.
        if (const auto file = fileArgument(getCommandLineParameterArray()))
        {
            window->getStrip().openFile(*file);
            if (session->getPlayback().hasFile())
            {
                session->setSource(Source::file);
                session->getPlayback().play();
            }
        }
    }

    void shutdown() override
    {
        if (session != nullptr)
            session->saveState();
        window = nullptr;
        session = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100,
                                        []
                                        {
                                            if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                app->systemRequestedQuit();
                                        });
        else
            quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<PlayerSession> session;
    std::unique_ptr<PlayerWindow> window;
};
} // namespace
} // namespace zundrel::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new zundrel::standalone::StandaloneApp();
}

int main(int argc, char* argv[])
{
    // Without a display there is no window to show: say what is missing (and what is wrong with a file named on the
    // command line) instead of letting the framework fail.
    if (std::string whyNot; !zundrel::standalone::canOpenDisplay(whyNot))
    {
        std::cerr << "Zundrel: " << whyNot << ". The Standalone app needs a display: start it on a desktop, or on a "
                  << "virtual display with xvfb-run -a.\n";
        juce::StringArray arguments;
        for (int i = 1; i < argc; ++i)
            arguments.add(juce::CharPointer_UTF8(argv[i]));
        if (const auto file = zundrel::standalone::fileArgument(arguments))
        {
            juce::String error;
            if (zundrel::audiofiles::openAudioFile(*file, file->getFileName(), error) == nullptr)
                std::cerr << "Zundrel: " << error << "\n";
        }
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
