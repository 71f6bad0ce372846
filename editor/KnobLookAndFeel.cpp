#include "editor/KnobLookAndFeel.h"

#include <algorithm>

namespace zundrel
{

int knobFrameIndex(int imageHeight, int frameHeight, float sliderPos) noexcept
{
    if (frameHeight <= 0)
        return -1;

    const auto frame = static_cast<float>(imageHeight - frameHeight) * sliderPos / static_cast<float>(frameHeight);
    const auto frames = imageHeight / frameHeight;

    // Checked before the conversion, which would be undefined for a frame far outside the int range.
    if (!(frame > -1.0f && frame < static_cast<float>(frames)))
        return -1;

    return static_cast<int>(frame);
}

template <typename Owner>
void FilmstripKnobLookAndFeel<Owner>::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height,
                                                       float sliderPos, float, float, juce::Slider&)
{
    const auto entry = std::find_if(images.begin(), images.end(),
                                    [&](const ImageData& e) { return e.width == width && e.height == height; });

    if (entry == images.end() || !entry->image.isValid())
        return;

    const auto imageHeight = entry->image.getHeight();
    const auto frameHeight = imageHeight / numFrames;
    const auto frameIndex = knobFrameIndex(imageHeight, frameHeight, sliderPos);

    if (frameIndex < 0)
        return;

    // A view into the decoded strip; the strip was chosen by exact size, so the frame is drawn 1:1 without scaling.
    const auto frame =
        entry->image.getClippedImage({0, frameIndex * frameHeight, entry->image.getWidth(), frameHeight});

    if (frame.isValid() && !g.isClipEmpty())
        g.drawImageAt(frame, x, y);
}

template class FilmstripKnobLookAndFeel<myLookAndFeel>;
template class FilmstripKnobLookAndFeel<myLookAndFeel_SmallKnob>;

} // namespace zundrel
