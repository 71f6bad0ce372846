/*
 * Opens a fresh properties file for every read and write and keeps none between calls. Each read
 * therefore sees the disk, and each store rewrites the file with its other keys intact.
 */
#include "processor/SettingsFile.h"

#include "processor/PresetLocations.h"

#include <cstdint>
#include <limits>

namespace zundrel::presets
{
std::unique_ptr<juce::PropertiesFile> openSettings(const juce::File& settingsFile)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.ignoreCaseOfKeyNames = false;
    // A negative delay turns off timed saving, so nothing reaches the disk until save() is called.
    options.millisecondsBeforeSaving = -1;
    return std::make_unique<juce::PropertiesFile>(settingsFile, options);
}

void writeFirstRunSettings(const juce::File& settingsFile)
{
    const auto settings = openSettings(settingsFile);
    settings->setValue(guiSizeKey, 2);
    settings->setValue(oversamplingKey, 1);
    settings->save();
}

int parseSettingValue(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    // limit is 2^31, the magnitude of the smallest int. Checking after each digit keeps magnitude
    // below 10 × limit + 9, well inside int64.
    constexpr auto limit = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        magnitude = magnitude * 10 + static_cast<std::int64_t>(*p - '0');
        if (magnitude > limit)
            return 0;
    }

    // Traces: "-2147483648" gives the smallest int, "2147483648" gives 0, "  -12abc" gives -12,
    // and "-" gives 0.
    if (!negative && magnitude == limit)
        return 0;
    return static_cast<int>(negative ? -magnitude : magnitude);
}

Settings readSettings(const juce::File& settingsFile)
{
    const auto settings = openSettings(settingsFile);
    const auto read = [&settings](const char* key)
    { return settings->containsKey(key) ? parseSettingValue(settings->getValue(key)) : 1; };
    return {read(guiSizeKey), read(oversamplingKey)};
}

void storeSetting(const char* key, int value)
{
    const auto settings = openSettings(currentLocations().settingsFile);
    settings->setValue(key, value);
    settings->save();
}
} // namespace zundrel::presets
