#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/support/TestSignal.h"

#include <string>
#include <utility>
#include <vector>

// The fixed input and settings that the host tests feed both to the built plug-in binaries and to the library's
// own processor, so the two renders can be compared sample for sample.
namespace zundrel::hosttest
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 24;
constexpr int numChannels = 2;

// A sine pair with a little deterministic noise, loud enough to drive the saturation.
inline float inputSample(int channel, int index)
{
    return static_cast<float>(test::toneAndNoise({220.0, 331.0, 0.6, 3150.0, 0.2, 0.05}, channel, index, sampleRate));
}

// Parameter settings as (ID, value text in the parameter's real units or choice name), applied before the first
// block. Text, because hosts normalise differently: an LV2 host knows only a parameter's real range, not its skew.
using Settings = std::vector<std::pair<std::string, std::string>>;

inline const std::vector<std::pair<std::string, Settings>>& settingCases()
{
    static const std::vector<std::pair<std::string, Settings>> cases{
        {"defaults", {}},
        {"sizzle", {{"saturationColorChoiceID", "Sizzle"}, {"mInputGain", "1"}, {"mMix", "0.8"}}},
        {"parallel-soft-clip",
         {{"saturationColorChoiceID", "Sunset Haze"},
          {"toggleSwitchLeftParameterID", "Off"},
          {"mClippingFlag", "On"},
          {"mOutputGain", "6"},
          {"mFrequency", "182"},
          {"mBandwidth", "5000"},
          {"mHPResonance", "0.7"}}},
    };
    return cases;
}
// Feeds the fixed input through a prepared processor block by block and returns the whole output.
inline juce::AudioBuffer<float> processFixedInput(juce::AudioProcessor& processor)
{
    juce::AudioBuffer<float> all(numChannels, blockSize * numBlocks);
    juce::AudioBuffer<float> block(numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(c, i, inputSample(c, b * blockSize + i));
        processor.processBlock(block, midi);
        for (int c = 0; c < numChannels; ++c)
            all.copyFrom(c, b * blockSize, block, c, 0, blockSize);
    }
    return all;
}
} // namespace zundrel::hosttest
