/*
 * Draws buttons from artwork. ImagePairButtonLookAndFeel picks one of two images by the button's
 * toggle state and fits it into the button with imageFitTransform, keeping its proportions and
 * centring it. Captions are suppressed, and the invisible variant draws no background at all.
 */
#include "editor/ButtonLookAndFeels.h"

#include <algorithm>

namespace zundrel
{

juce::AffineTransform imageFitTransform(int imageWidth, int imageHeight, int boxWidth, int boxHeight) noexcept
{
    // A zero or negative image size would divide by zero below, so the identity transform is
    // returned instead.
    if (imageWidth <= 0 || imageHeight <= 0)
        return {};

    const auto imageW = static_cast<float>(imageWidth);
    const auto imageH = static_cast<float>(imageHeight);
    const auto boxW = static_cast<float>(boxWidth);
    const auto boxH = static_cast<float>(boxHeight);
    // The smaller ratio fits both axes. For example, a 100×50 image in a 60×60 box gets scale
    // min(0.6, 1.2) = 0.6, giving 60×30, offset by (0, 15).
    const auto scale = std::min(boxW / imageW, boxH / imageH);

    return juce::AffineTransform::scale(scale).translated((boxW - imageW * scale) / 2.0f,
                                                          (boxH - imageH * scale) / 2.0f);
}

ImagePairButtonLookAndFeel::ImagePairButtonLookAndFeel(juce::Image onImageToUse, juce::Image offImageToUse)
    : onImage(std::move(onImageToUse)), offImage(std::move(offImageToUse))
{
}

void ImagePairButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                      bool, bool)
{
    // Only the toggle state chooses the image; the highlight and pressed flags are ignored.
    const auto& image = button.getToggleState() ? onImage : offImage;

    // Nothing is drawn for a null image or when no area is left to paint.
    if (!image.isValid() || g.isClipEmpty())
        return;

    g.drawImageTransformed(
        image, imageFitTransform(image.getWidth(), image.getHeight(), button.getWidth(), button.getHeight()));
}

// Left empty so that no caption is ever painted over the artwork.
void ImagePairButtonLookAndFeel::drawButtonText(juce::Graphics&, juce::TextButton&, bool, bool) {}

} // namespace zundrel

// Left empty so that a text button with transparent text paints nothing.
void vexoCustomInvisibleTextButton::drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&, bool,
                                                         bool)
{
}
