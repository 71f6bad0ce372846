#pragma once

#include "standalone/FilePlayback.h"
#include "standalone/PlayerAudio.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace zundrel::standalone
{
// Everything the Standalone app plays with: the processor, the audio device, the file player and the app's own
// settings file, which remembers the device, the processor's state, the file and the source between runs.
class PlayerSession
{
public:
    PlayerSession(std::unique_ptr<juce::AudioProcessor> processor, juce::PropertySet& settings);
    ~PlayerSession();

    // Opens the device as last used (or the default one) and restores the processor, the file and the source.
    void start();
    // Writes the device setup and the processor's state into the settings.
    void saveState();

    // Opens a file for playing; on failure the previous file stays loaded and error says why.
    bool openFile(const juce::File& file, juce::String& error);
    const juce::File& getFile() const noexcept { return file; }

    void setSource(Source source);
    Source getSource() const noexcept { return audio.getSource(); }
    void setInputMuted(bool muted);

    juce::AudioProcessor& getProcessor() noexcept { return *processor; }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    FilePlayback& getPlayback() noexcept { return playback; }
    PlayerAudio& getAudio() noexcept { return audio; }

private:
    juce::PropertySet& settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::TimeSliceThread readingThread{"Zundrel file reader"};
    FilePlayback playback{readingThread};
    PlayerAudio audio{*processor, playback};
    juce::AudioDeviceManager deviceManager;
    juce::File file;
};
} // namespace zundrel::standalone
