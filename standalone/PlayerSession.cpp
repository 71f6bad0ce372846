/*
 * Owns a player's session: the processor, the file playback, its reading thread, the audio
 * callback and the device manager. The constructor starts the reading thread; start restores the
 * processor state, input mute, source and last file from the settings, then opens the device and
 * adds the callback. Each setter stores its value in the settings as it changes it, and saveState
 * writes the device setup and processor state. The destructor removes the callback and closes the
 * device before stopping the reading thread.
 */
#include "standalone/PlayerSession.h"

#include "audiofiles/AudioFileReading.h"

namespace zundrel::standalone
{
namespace
{
// The keys of the JUCE Standalone app's own settings, so that a device chosen before is kept.
constexpr const char* audioSetupKey = "audioSetup";
constexpr const char* processorStateKey = "filterState";
constexpr const char* muteInputKey = "shouldMuteInput";
constexpr const char* fileKey = "playerFile";
constexpr const char* sourceKey = "playerSource";
// Two inputs and two outputs are asked of the device.
constexpr int channels = 2;
} // namespace

PlayerSession::PlayerSession(std::unique_ptr<juce::AudioProcessor> processorToPlay, juce::PropertySet& settingsToUse)
    : settings(settingsToUse), processor(std::move(processorToPlay))
{
    // A high priority helps the reading thread keep the queue ahead of the audio thread.
    readingThread.startThread(juce::Thread::Priority::high);
}

PlayerSession::~PlayerSession()
{
    // The callback is removed and the device closed first, so no callback runs while the reading
    // thread stops.
    deviceManager.removeAudioCallback(&audio);
    deviceManager.closeAudioDevice();
    readingThread.stopThread(2000);
}

void PlayerSession::start()
{
    juce::MemoryBlock state;
    // An empty or undecodable saved state leaves the processor as it was.
    if (state.fromBase64Encoding(settings.getValue(processorStateKey)) && state.getSize() > 0)
        processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    audio.setInputMuted(settings.getBoolValue(muteInputKey, true));
    audio.setSource(settings.getValue(sourceKey) == "input" ? Source::input : Source::file);
    // Only an absolute remembered path is tried; if the file no longer opens, its message is
    // dropped and no file is set.
    if (const auto remembered = settings.getValue(fileKey); juce::File::isAbsolutePath(remembered))
    {
        juce::String ignored;
        openFile(juce::File(remembered), ignored);
    }

    const auto saved = settings.getXmlValue(audioSetupKey);
    // Passing true lets the device manager fall back to the default device when the saved setup
    // cannot be opened.
    deviceManager.initialise(channels, channels, saved.get(), true);
    deviceManager.addAudioCallback(&audio);
}

void PlayerSession::saveState()
{
    if (const auto xml = deviceManager.createStateXml())
        settings.setValue(audioSetupKey, xml.get());
    juce::MemoryBlock state;
    processor->getStateInformation(state);
    settings.setValue(processorStateKey, state.toBase64Encoding());
}

bool PlayerSession::openFile(const juce::File& newFile, juce::String& error)
{
    auto reader = audiofiles::openAudioFile(newFile, newFile.getFileName(), error);
    if (reader == nullptr)
        return false;
    playback.setFile(std::move(reader));
    file = newFile;
    // The path is remembered only after the file opened.
    settings.setValue(fileKey, file.getFullPathName());
    return true;
}

void PlayerSession::setSource(Source source)
{
    audio.setSource(source);
    settings.setValue(sourceKey, source == Source::input ? "input" : "file");
}

void PlayerSession::setInputMuted(bool muted)
{
    audio.setInputMuted(muted);
    settings.setValue(muteInputKey, muted);
}
} // namespace zundrel::standalone
