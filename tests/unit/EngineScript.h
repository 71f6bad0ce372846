#pragma once

#include "processor/PluginProcessor.h"

#include <functional>
#include <string>
#include <vector>

// A script of host blocks that takes the whole engine through everything it does: every kind of crossfade (style,
// mix topology, bypass off and on, restarted mid-fade and run to its end), glides with and without filter reset,
// resonance, loud and silent passages, a non-finite burst, odd host block sizes, single samples and blocks larger
// than the prepared size. The recorded engine output (EngineFixtureTests) and the comparison of the engine's kernel
// sets (EngineToleranceTests) both run it.

namespace zundrel::test
{
enum class ScriptLayout
{
    Stereo,
    MonoToStereo,
    Mono
};

struct ScriptCase
{
    int factor;
    int style;
    bool toggleLeft;
    int clipMode; // 0 off, 1 hard, 2 soft
    ScriptLayout layout;
    double sampleRate = 48000.0;

    // For example "x4-style3-off-soft-mono" (the rate is not part of the name).
    std::string name() const;
};

// Per host block: its output samples, channel after channel, and the two levels published after it.
struct ScriptOutput
{
    std::vector<std::vector<float>> blocks;
    std::vector<float> levels;
};

// Runs the script on a new processor; `setUp` is called before the processor is prepared.
ScriptOutput renderScript(const ScriptCase& c,
                          const std::function<void(QmSaturationPluginAudioProcessor&)>& setUp = nullptr);

// Every style with both topologies and the three clip modes in stereo, and the two mono layouts, at every factor.
std::vector<ScriptCase> scriptCases(double sampleRate = 48000.0);
} // namespace zundrel::test
