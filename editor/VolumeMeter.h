#pragma once

// The needle of the output level meter: one frame of the needle filmstrip over the dial printed on the background.
// The component is not opaque, so the dial shows through everywhere but the needle.

#include "editor/SkinGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zundrel
{

// The needle frame for a level in dB: a shaped curve, clamped to -48 ... +5 dB, computed in single precision in
// exactly this order so that the dial marks printed on the background match the frames the meter shows. A NaN level
// rests the needle at the floor.
int needleFrameForLevel(float decibels) noexcept;

// The needle frame for the louder of the two channel levels (the left one unless the right is greater).
int needleFrameForLevels(float leftDecibels, float rightDecibels) noexcept;

} // namespace zundrel

class VolumeMeter : public juce::Component
{
public:
    // The strip is the editor's image, which outlives the meter.
    VolumeMeter(const juce::Image& needleStripToUse, int initialFrameIndex, int numFramesInStrip, float initialScale);

    // Shows the needle for the louder channel, and repaints every time.
    void showLevels(float leftDecibels, float rightDecibels);
    // The editor's GUI scale (1.0, 0.75 or 0.5), at which the 100 % frame is drawn.
    void setScale(float newScale) { scale = newScale; }

    int getFrameIndex() const noexcept { return frameIndex; }
    float getScale() const noexcept { return scale; }

    void paint(juce::Graphics&) override;

private:
    int frameIndex;
    const juce::Image* needleStrip;
    int numFrames;
    float scale;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VolumeMeter)
};
