// Draws the pictures of the user's manual with the plug-in's own code, so that they always show what the code draws:
// the editor at 100 % as it opens with the default preset, each of its controls cut out of that picture by the skin's
// geometry, and the signal flow, drawn here with the editor's typeface and colours. tools/docs/check_pictures.sh
// compares the committed pictures with a fresh run.
//
// Usage: zundrel_doc_pictures OUT_DIR. Linked with tools/build/Lv2HelperHome.cpp, so the processor installs its
// first-run preset library inside the build tree.

#include "editor/PluginEditor.h"
#include "editor/SkinGeometry.h"
#include "processor/PluginProcessor.h"
#include "resources/ResourceNames.h"

#include <iostream>

namespace
{
namespace skin = zundrel::skin;

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

juce::Rectangle<int> area(skin::Rect r)
{
    return {r.x, r.y, r.width, r.height};
}

// The editor's controls as the manual shows them, named after the control, with a margin of the background.
struct ControlPicture
{
    const char* name;
    juce::Rectangle<int> bounds;
};

std::vector<ControlPicture> controlPictures()
{
    const int styleRowWidth = (skin::styleButtonCount - 1) * skin::styleRowPitch + skin::styleButtonSide;
    const juce::Rectangle<int> presetBar =
        area(skin::presetsLeftButtonBounds).getUnion(area(skin::presetsRightButtonBounds));
    return {{"knob-frequency", area(skin::frequencyKnobBounds)},
            {"knob-bandwidth", area(skin::bandwidthKnobBounds)},
            {"knob-drive", area(skin::driveKnobBounds)},
            {"knob-output-gain", area(skin::outputGainKnobBounds)},
            {"knob-resonance", area(skin::resonanceKnobBounds)},
            {"knob-mix", area(skin::mixKnobBounds)},
            {"power-button", area(skin::bypassButtonBounds)},
            {"switch-filter", area(skin::toggleSwitchLeftBounds)},
            {"switch-clip", area(skin::toggleSwitchRightBounds)},
            {"style-buttons", {skin::styleRowLeft, skin::styleRowTop, styleRowWidth, skin::styleButtonSide}},
            {"preset-bar", presetBar},
            {"settings-button", area(skin::resizerButtonBounds)},
            {"meter", area(skin::meterBounds)},
            {"message-display", area(skin::messageDisplayWindow)}};
}

juce::Font displayFont(float height)
{
    const auto& file = BinaryData::displayTypeface;
    return juce::Font(juce::Typeface::createSystemTypefaceFor(file.data(), static_cast<size_t>(file.size)))
        .withHeight(height);
}

// The signal flow: the band cut out, saturated, mixed, gained, clipped and crossfaded against the dry input, all at
// the oversampled rate between the up- and the downsampler, and the meter on the output.
juce::Image signalFlow()
{
    constexpr int width = 1140, height = 250;
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xFF1E1E1E));

    const juce::Colour text(0xB2FFFFFF), border(0xFF8A8A8A), accent(0xFFE0663C);
    struct Stage
    {
        const char* top;
        const char* bottom;
    };
    const std::vector<Stage> stages{{"INPUT", ""},           {"UPSAMPLE", "x1 TO x16"}, {"BAND", "LOW AND HIGH PASS"},
                                    {"STYLE", "1 OF 7"},     {"MIX", "2 TOPOLOGIES"},   {"OUTPUT", "GAIN"},
                                    {"CLIP", "HARD / SOFT"}, {"POWER", "CROSSFADE"},    {"DOWNSAMPLE", ""},
                                    {"OUTPUT", "AND METER"}};
    const int boxWidth = 96, boxHeight = 70,
              gap = (width - 40 - boxWidth * static_cast<int>(stages.size())) / (static_cast<int>(stages.size()) - 1);
    const int boxTop = 70;
    const auto boxAt = [&](int index)
    { return juce::Rectangle<int>(20 + index * (boxWidth + gap), boxTop, boxWidth, boxHeight); };

    // The oversampled part: everything between the up- and the downsampler.
    const auto oversampled = boxAt(1).getUnion(boxAt(8)).expanded(8, 40).withTrimmedBottom(-30);
    g.setColour(accent.withAlpha(0.8f));
    g.drawRoundedRectangle(oversampled.toFloat(), 10.0f, 2.0f);
    g.setFont(displayFont(18.0f));
    g.drawText("AT THE OVERSAMPLED RATE", oversampled.withHeight(32), juce::Justification::centred);

    g.setFont(displayFont(15.0f));
    for (std::size_t i = 0; i < stages.size(); ++i)
    {
        const auto box = boxAt(static_cast<int>(i));
        g.setColour(juce::Colour(0xFF323232));
        g.fillRoundedRectangle(box.toFloat(), 6.0f);
        g.setColour(border);
        g.drawRoundedRectangle(box.toFloat(), 6.0f, 1.5f);
        g.setColour(text);
        g.drawText(stages[i].top, box.withTrimmedBottom(box.getHeight() / 2), juce::Justification::centredBottom);
        g.drawFittedText(stages[i].bottom, box.withTrimmedTop(box.getHeight() / 2).reduced(4, 2),
                         juce::Justification::centredTop, 2);
        if (i + 1 < stages.size())
        {
            const auto from = juce::Point<float>(static_cast<float>(box.getRight()), box.getCentreY());
            const auto to =
                juce::Point<float>(static_cast<float>(boxAt(static_cast<int>(i) + 1).getX()), box.getCentreY());
            g.drawArrow({from, to}, 1.5f, 8.0f, 8.0f);
        }
    }

    // The dry signal from the upsampler to the mix (both topologies use it) and to the power crossfade.
    const float dryY = static_cast<float>(boxTop + boxHeight + 28);
    const auto below = [&](int index) { return static_cast<float>(boxAt(index).getCentreX()); };
    g.setColour(text);
    g.drawLine(below(1), static_cast<float>(boxTop + boxHeight), below(1), dryY, 1.5f);
    g.drawLine(below(1), dryY, below(7), dryY, 1.5f);
    for (int index : {4, 7})
        g.drawArrow({{below(index), dryY}, {below(index), static_cast<float>(boxTop + boxHeight)}}, 1.5f, 8.0f, 8.0f);
    g.drawText("DRY", juce::Rectangle<float>(below(2), dryY, below(3) - below(2), 24.0f), juce::Justification::centred);
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zundrel_doc_pictures OUT_DIR\n";
        return 2;
    }
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    if (!out.createDirectory())
    {
        std::cerr << "zundrel_doc_pictures: cannot create " << out.getFullPathName() << "\n";
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    bool written = true;
    {
        QmSaturationPluginAudioProcessor processor;
        processor.guiSize.store(1);
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
        const auto picture =
            editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::RGB);
        written = writePng(picture, out.getChildFile("editor-100.png"));
        for (const auto& control : controlPictures())
            written = writePng(picture.getClippedImage(control.bounds.expanded(6).getIntersection(picture.getBounds())),
                               out.getChildFile(juce::String(control.name) + ".png")) &&
                      written;
        editor.reset();
    }
    written = writePng(signalFlow(), out.getChildFile("signal-flow.png")) && written;
    if (!written)
    {
        std::cerr << "zundrel_doc_pictures: cannot write into " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
