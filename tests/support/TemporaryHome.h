#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zundrel::test
{
// Points HOME (and with it the framework's documents folder) at a fresh empty folder for the lifetime of the
// object, then restores the previous HOME and deletes the folder. Processes started meanwhile inherit it.
class TemporaryHome
{
public:
    explicit TemporaryHome(const char* prefix = "zundrel-test-home") : folder(juce::File::createTempFile(prefix))
    {
        if (const char* previous = std::getenv("HOME"))
            previousHome = previous;
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome)
            setenv("HOME", previousHome->c_str(), 1);
        else
            unsetenv("HOME");
        folder.deleteRecursively();
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File& path() const { return folder; }

private:
    juce::File folder;
    std::optional<std::string> previousHome;
};
} // namespace zundrel::test
