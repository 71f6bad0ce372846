/*
 * Turns a decibel level into a frame of a needle filmstrip whose frames are stacked vertically,
 * and draws that frame at the component's top-left corner. showLevels picks the louder channel,
 * stores the frame index from needleFrameForLevels and repaints. paint cuts the stored frame out
 * of the strip and rescales it by the current scale on every paint.
 */
#include "editor/VolumeMeter.h"

#include <algorithm>
#include <cmath>

namespace zundrel
{

int needleFrameForLevel(float decibels) noexcept
{
    float level = decibels;

    // The negated comparison also catches NaN, which fails every comparison and so lands on the
    // floor.
    if (!(level >= skin::meterFloorDecibels))
        level = skin::meterFloorDecibels;
    else
        level = std::min(level, skin::meterCeilingDecibels);

    float k = 0.69f;

    if (level >= -1.0f)
        k = 0.95f;
    else if (level >= -3.0f)
        k = 0.89f;
    else if (level >= -5.5f)
        k = 0.87f;
    else if (level >= -9.0f)
        k = 0.83f;
    else if (level >= -12.0f)
        k = 0.80f;
    else if (level >= -24.0f)
        k = 0.68f;

    // Worked through: at -48 dB the base is 0, so the frame is 0; at 5 dB the base is 53/53 = 1,
    // so the frame is the last one.
    const float exponent = (k + -0.01f * level) + -0.01f * level;
    const float base = (48.0f + level) / 53.0f;
    const auto lastFrame = static_cast<float>(skin::meterNeedleStrip.frames - 1);

    // The cast truncates toward zero, so a frame is reached only once the curve fully gets there.
    return static_cast<int>(std::pow(base, exponent) * lastFrame);
}

int needleFrameForLevels(float leftDecibels, float rightDecibels) noexcept
{
    // Ties go to the left level; a NaN on the right is ignored, and a NaN on the left wins and
    // rests the needle at the floor.
    return needleFrameForLevel(rightDecibels > leftDecibels ? rightDecibels : leftDecibels);
}

} // namespace zundrel

VolumeMeter::VolumeMeter(const juce::Image& needleStripToUse, int initialFrameIndex, int numFramesInStrip,
                         float initialScale)
    : frameIndex(initialFrameIndex), needleStrip(&needleStripToUse), numFrames(numFramesInStrip), scale(initialScale)
{
    setOpaque(false);
}

void VolumeMeter::showLevels(float leftDecibels, float rightDecibels)
{
    frameIndex = zundrel::needleFrameForLevels(leftDecibels, rightDecibels);
    repaint();
}

void VolumeMeter::paint(juce::Graphics& g)
{
    // With zero frames the height is 0; the validity check below then skips drawing.
    const auto frameHeight = numFrames > 0 ? needleStrip->getHeight() / numFrames : 0;
    const auto frameWidth = zundrel::skin::meterNeedleStrip.frameWidth;
    // Frame i starts at i × frameHeight; a 1000 px strip of 50 frames gives 20 px frames, so frame
    // 3 starts at y = 60.
    const auto frame = needleStrip->getClippedImage({0, frameIndex * frameHeight, frameWidth, frameHeight});
    const auto drawn = frame.rescaled(static_cast<int>(static_cast<float>(frameWidth) * scale),
                                      static_cast<int>(static_cast<float>(frameHeight) * scale),
                                      juce::Graphics::highResamplingQuality);

    if (drawn.isValid() && !g.isClipEmpty())
        g.drawImageAt(drawn, 0, 0);
}
