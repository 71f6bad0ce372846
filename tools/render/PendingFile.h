#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// An output file that only appears when it is complete: it is written under a hidden temporary name in the
// target's folder and renamed over the target at the end, so an error or an interruption never leaves a
// half-written target behind (and never touches an existing one).
namespace zundrel::render
{
class PendingFile
{
public:
    // Creates the temporary file exclusively (never following or reusing an existing name). Returns null and
    // sets error when the folder is missing or not writable.
    static std::unique_ptr<PendingFile> create(const juce::File& target, std::string& error);

    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const juce::File& temporary() const { return temporaryFile; }

    // Renames the temporary file over the target; afterwards the destructor leaves it alone.
    bool commit(std::string& error);

private:
    PendingFile(juce::File target, juce::File temporary);

    juce::File targetFile;
    juce::File temporaryFile;
    bool committed = false;
};

// Whether both paths name the same existing file (also through links or different spellings).
bool isSameFile(const juce::File& a, const juce::File& b);
} // namespace zundrel::render
