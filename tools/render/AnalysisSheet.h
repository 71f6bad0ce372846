#pragma once

#include "tools/render/AnalysisReport.h"
#include "tools/render/Measurement.h"

#include <juce_graphics/juce_graphics.h>

// The analysis sheet: one image in the plug-in's look (dark panel, the dotted display typeface) with the harmonic
// spectrum per level, the level curve, the small-signal response, the aliasing picture and a title block. Its
// geometry is plain data here so that tests can find where a value is drawn.
namespace zundrel::render::sheet
{
inline constexpr int width = 1200;
inline constexpr int height = 860;

inline constexpr double harmonicsFloorDbc = -120.0;
inline constexpr double aliasingFloorDbc = -160.0;

inline constexpr juce::uint32 backgroundColour = 0xFF1B1B1D;
inline constexpr juce::uint32 panelColour = 0xFF242427;
inline constexpr juce::uint32 borderColour = 0xFF323232; // the skin's border colour
inline constexpr juce::uint32 textColour = 0xB2FFFFFF;   // the skin's menu and dialog text colour
inline constexpr std::array<juce::uint32, 4> levelColours{0xFF3FB8AF, 0xFF4A90D9, 0xFFF0A030, 0xFFE0483A};

// Plot areas (inside the axes) of the four panels.
juce::Rectangle<float> harmonicsPlot();
juce::Rectangle<float> levelCurvePlot();
juce::Rectangle<float> responsePlot();
juce::Rectangle<float> aliasingPlot();

// The bar of harmonic `order` (2..10) at level `levelIndex` (into sheetLevelsDbfs); empty below the plot's floor.
juce::Rectangle<float> harmonicBar(std::size_t levelIndex, int order, double dbc);

juce::Image draw(const AnalysisResult& result, const SheetSettings& settings);
} // namespace zundrel::render::sheet
