/*
 * Creates an empty temporary file beside the target under a random hidden name and leaves it to
 * the caller to write through temporary(). commit() renames it over the target; otherwise the
 * destructor deletes it. The committed flag is the only state the two ends share.
 */
#include "tools/render/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace zundrel::render
{
namespace
{
constexpr int maxNameAttempts = 100;

std::string describeErrno(int error)
{
    return std::strerror(error);
}
} // namespace

PendingFile::PendingFile(juce::File target, juce::File temporary)
    : targetFile(std::move(target)), temporaryFile(std::move(temporary))
{
}

std::unique_ptr<PendingFile> PendingFile::create(const juce::File& target, std::string& error)
{
    const auto folder = target.getParentDirectory();
    juce::Random random;
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        // Names look like ".out.wav.part-" plus the hex of a random 64-bit number, kept in the
        // target's folder so the later rename stays within one file system.
        const auto name = "." + target.getFileName() + ".part-" + juce::String::toHexString(random.nextInt64());
        const auto candidate = folder.getChildFile(name);
        // With O_EXCL the call fails with EEXIST instead of opening an existing file or link, so a
        // collision just draws another name. The descriptor is closed at once because the file is
        // written later through its path.
        const int descriptor =
            ::open(candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            ::close(descriptor);
            return std::unique_ptr<PendingFile>(new PendingFile(target, candidate));
        }
        // Any other error, such as a missing or read-only folder, ends the search instead of
        // retrying.
        if (errno != EEXIST)
        {
            error = "cannot write into " + folder.getFullPathName().toStdString() + ": " + describeErrno(errno);
            return nullptr;
        }
    }
    error = "cannot find a free temporary name in " + folder.getFullPathName().toStdString();
    return nullptr;
}

PendingFile::~PendingFile()
{
    // An uncommitted temporary is removed on every exit, including early error returns.
    if (!committed)
        ::unlink(temporaryFile.getFullPathName().toRawUTF8());
}

bool PendingFile::commit(std::string& error)
{
    // rename replaces an existing target in one step, so the target is either the old file or the
    // complete new one.
    if (::rename(temporaryFile.getFullPathName().toRawUTF8(), targetFile.getFullPathName().toRawUTF8()) != 0)
    {
        error = "cannot rename the finished output to " + targetFile.getFullPathName().toStdString() + ": " +
                describeErrno(errno);
        return false;
    }
    committed = true;
    return true;
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    std::error_code error;
    const bool same =
        std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
    // An error, for example when either path does not exist, counts as not the same file.
    return !error && same;
}
} // namespace zundrel::render
