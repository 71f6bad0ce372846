/*
 * Draws the analysis as one image: a title block above a two-by-two grid of panels for harmonics,
 * level curve, small-signal response and aliasing spectrum. draw fills the background, then calls
 * drawTitle and the four panel functions in turn, each painting through a Painter that wraps
 * juce::Graphics with a single typeface loaded from embedded data. Panel and plot rectangles come
 * from panel() and plotOf(); the public harmonicsPlot, levelCurvePlot, responsePlot, aliasingPlot
 * and harmonicBar return the same geometry. Every value-to-pixel conversion goes through
 * mapLinear, which clamps, so values outside an axis land on the plot's edge.
 */
#include "tools/render/AnalysisSheet.h"

#include "resources/ResourceNames.h"

#include <algorithm>
#include <cmath>

namespace zundrel::render::sheet
{
namespace
{
// Layout in pixels. The title block holds the heading, two info lines and parameter rows starting
// 96 px below the margin, 20 px apart; rows at 96, 116 and 136 end by 154, inside the 160 px
// title, while a fourth row would reach 174 and run into the panels, so twelve parameters fit in
// four columns.
constexpr float margin = 20.0f;
constexpr float titleHeight = 160.0f;
constexpr float gap = 12.0f;
constexpr float panelHeaderHeight = 66.0f;
// Offsets within a panel's 66 px header: firstRow for legends or a summary line, secondRow for the
// explanatory note.
constexpr float firstRow = 28.0f;
constexpr float secondRow = 46.0f;
// Space cut from each panel around its plot, for the y labels on the left and the x labels below.
constexpr float axisLeft = 58.0f;
constexpr float axisBottom = 34.0f;
constexpr float plotRight = 16.0f;

constexpr float headingSize = 30.0f;
constexpr float panelTitleSize = 18.0f;
constexpr float textSize = 15.0f;
constexpr float labelSize = 13.0f;

// ARGB colours as juce::Colour reads them; dimTextColour is white at about half opacity.
constexpr juce::uint32 gridColour = 0xFF34343A;
constexpr juce::uint32 dimTextColour = 0x80FFFFFF;
constexpr juce::uint32 spectrumColour = 0xFFB8B8C0;
constexpr juce::uint32 harmonicColour = 0xFF6CC04A;
constexpr juce::uint32 productColour = 0xFFE0483A;
// These curves reuse the per-level colours, so each keeps a colour distinct from the others on the
// sheet.
constexpr juce::uint32 fundamentalColour = levelColours[2];
constexpr juce::uint32 totalColour = levelColours[0];
constexpr juce::uint32 responseColour = levelColours[1];
constexpr juce::uint32 unityColour = 0xFF54545A;

constexpr std::array<double, 10> responseGridHz{20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

// Splits the area below the title into two columns and two rows of equal panels separated by
// `gap`; column 1 starts at margin + panelWidth + gap, and row 1 one panel height plus gap below
// row 0.
juce::Rectangle<float> panel(int column, int row)
{
    const float panelWidth = (width - 2.0f * margin - gap) / 2.0f;
    const float panelHeight = (height - 2.0f * margin - titleHeight - 2.0f * gap) / 2.0f;
    return {margin + static_cast<float>(column) * (panelWidth + gap),
            margin + titleHeight + gap + static_cast<float>(row) * (panelHeight + gap), panelWidth, panelHeight};
}

juce::Rectangle<float> plotOf(juce::Rectangle<float> area)
{
    return area.withTrimmedLeft(axisLeft)
        .withTrimmedTop(panelHeaderHeight)
        .withTrimmedRight(plotRight)
        .withTrimmedBottom(axisBottom);
}

float mapLinear(double value, double low, double high, float from, float to)
{
    const double clamped = std::clamp(value, low, high);
    return from + static_cast<float>((clamped - low) / (high - low)) * (to - from);
}

// Screen y grows downward, so low maps to the plot's bottom and high to its top.
float yOf(juce::Rectangle<float> plot, double value, double low, double high)
{
    return mapLinear(value, low, high, plot.getBottom(), plot.getY());
}

float xOfLog(juce::Rectangle<float> plot, double frequency)
{
    return mapLinear(std::log10(frequency), std::log10(20.0), std::log10(20000.0), plot.getX(), plot.getRight());
}

// The shortest text of a number with at most `decimals` decimals (trailing zeros dropped).
std::string shortText(double value, int decimals)
{
    // Zeros are stripped only when a decimal point exists, so 48000 at zero decimals stays "48000"
    // while 2.50 becomes "2.5" and 3.00 becomes "3".
    auto text = fixedText(value, decimals);
    if (text.find('.') != std::string::npos)
    {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// THD in percent to three significant digits; values too small to matter read as a bound.
std::string percentText(double value)
{
    // Below 0.001 percent the text is "<0.001" instead of a tiny number.
    constexpr double smallest = 0.001;
    if (value < smallest)
        return "<" + shortText(smallest, 3);
    return significantText(value, 3);
}

std::string frequencyText(double hz)
{
    // 1500 reads "1.5 kHz", 997 reads "997 Hz".
    return hz >= 1000.0 ? shortText(hz / 1000.0, 2) + " kHz" : shortText(hz, 1) + " Hz";
}

class Painter
{
public:
    // The typeface is created once per Painter from embedded font data and used by every text
    // call.
    explicit Painter(juce::Graphics& graphics)
        : g(graphics), typeface(juce::Typeface::createSystemTypefaceFor(
                           BinaryData::displayTypeface.data(), static_cast<size_t>(BinaryData::displayTypeface.size)))
    {
    }

    void text(const std::string& content, juce::Rectangle<float> area, float size, juce::uint32 colour,
              juce::Justification justification = juce::Justification::centredLeft)
    {
        g.setColour(juce::Colour(colour));
        g.setFont(juce::Font(typeface).withHeight(size));
        // The text is read as UTF-8, so non-ASCII characters in names and units draw correctly.
        g.drawText(juce::String(juce::CharPointer_UTF8(content.c_str())), area, justification, false);
    }

    float textWidth(const std::string& content, float size) const
    {
        return juce::Font(typeface).withHeight(size).getStringWidthFloat(juce::String(content));
    }

    void swatch(juce::Rectangle<float> area, juce::uint32 colour)
    {
        g.setColour(juce::Colour(colour));
        g.fillRect(area);
    }

    // A coloured square followed by its text; returns the x after it.
    float legend(float x, float y, juce::uint32 colour, const std::string& content)
    {
        // Swatch and text share one line; the returned x adds an 18 px gap after the text, so
        // successive legend calls chain across a row.
        swatch({x, y + 4.0f, 10.0f, 10.0f}, colour);
        text(content, {x + 15.0f, y, textWidth(content, labelSize) + 4.0f, 18.0f}, labelSize, textColour);
        return x + 15.0f + textWidth(content, labelSize) + 18.0f;
    }

    void panelFrame(juce::Rectangle<float> area, const std::string& title)
    {
        g.setColour(juce::Colour(panelColour));
        g.fillRoundedRectangle(area, 6.0f);
        g.setColour(juce::Colour(borderColour));
        g.drawRoundedRectangle(area.reduced(0.5f), 6.0f, 1.0f);
        text(title, {area.getX() + 14.0f, area.getY() + 6.0f, area.getWidth() - 28.0f, 22.0f}, panelTitleSize,
             textColour);
    }

    void horizontalGrid(juce::Rectangle<float> plot, double low, double high, double step, const std::string& unit)
    {
        // The small tolerance keeps the top line when repeated additions of step land a hair above
        // high.
        for (double value = low; value <= high + 1.0e-9; value += step)
        {
            const float y = yOf(plot, value, low, high);
            g.setColour(juce::Colour(gridColour));
            g.drawHorizontalLine(static_cast<int>(std::lround(y)), plot.getX(), plot.getRight());
            // Labels sit right-aligned in the axisLeft strip left of the plot, rounded to whole
            // numbers.
            text(shortText(value, 0) + unit, {plot.getX() - axisLeft, y - 8.0f, axisLeft - 6.0f, 16.0f}, labelSize,
                 dimTextColour, juce::Justification::centredRight);
        }
    }

    void verticalLine(juce::Rectangle<float> plot, float x, const std::string& label)
    {
        g.setColour(juce::Colour(gridColour));
        g.drawVerticalLine(static_cast<int>(std::lround(x)), plot.getY(), plot.getBottom());
        text(label, {x - 40.0f, plot.getBottom() + 6.0f, 80.0f, 16.0f}, labelSize, dimTextColour,
             juce::Justification::centred);
    }

    void plotBorder(juce::Rectangle<float> plot)
    {
        g.setColour(juce::Colour(borderColour).brighter(0.3f));
        g.drawRect(plot, 1.0f);
    }

    void polyline(const std::vector<juce::Point<float>>& points, juce::uint32 colour, float thickness,
                  bool dashed = false)
    {
        // Fewer than two points give no path, so nothing is drawn.
        if (points.size() < 2)
            return;
        juce::Path path;
        path.startNewSubPath(points.front());
        for (std::size_t i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        g.setColour(juce::Colour(colour));
        if (dashed)
        {
            juce::Path dashes;
            // Dashes of 6 px separated by 5 px gaps.
            const float pattern[] = {6.0f, 5.0f};
            juce::PathStrokeType(thickness).createDashedStroke(dashes, path, pattern, 2);
            g.fillPath(dashes);
        }
        else
            g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved));
    }

    void dot(juce::Point<float> centre, float radius, juce::uint32 colour)
    {
        g.setColour(juce::Colour(colour));
        g.fillEllipse(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    }

    void marker(juce::Point<float> tip, juce::uint32 colour)
    {
        juce::Path triangle;
        // A downward triangle whose point sits 1 px above tip, so it points at the value.
        triangle.addTriangle(tip.x - 5.0f, tip.y - 9.0f, tip.x + 5.0f, tip.y - 9.0f, tip.x, tip.y - 1.0f);
        g.setColour(juce::Colour(colour));
        g.fillPath(triangle);
    }

private:
    juce::Graphics& g;
    juce::Typeface::Ptr typeface;
};

void drawTitle(Painter& painter, const AnalysisResult& result, const SheetSettings& settings)
{
    const float x = margin + 6.0f;
    const float lineWidth = width - 2.0f * margin;
    painter.text("ZUNDREL  HARMONIC ANALYSIS", {x, margin, lineWidth, 34.0f}, headingSize, 0xFFFFFFFF);

    const std::string preset =
        settings.preset.empty() ? "none" : settings.preset + (settings.presetChanged ? " (changed)" : "");
    painter.text("Preset: " + preset + "    Style: " + settings.style + "    Oversampling: x" +
                     std::to_string(settings.oversampling) + "    Rate: " + shortText(settings.sampleRate, 0) + " Hz",
                 {x, margin + 42.0f, lineWidth, 20.0f}, textSize, textColour);
    painter.text("Test sine " + shortText(result.sineFrequency, 2) + " Hz, the band " + shortText(result.bandLow, 0) +
                     " to " + shortText(result.bandHigh, 0) + " Hz; FFT of whole periods, " +
                     std::to_string(result.length) + " points",
                 {x, margin + 66.0f, lineWidth, 20.0f}, textSize, dimTextColour);

    constexpr int columns = 4;
    const float columnWidth = lineWidth / columns;
    for (std::size_t i = 0; i < settings.parameters.size(); ++i)
    {
        const auto& line = settings.parameters[i];
        // Parameters fill four columns left to right, then wrap to a new row; within a column the
        // name takes 55 percent of the width and the value with its unit the rest.
        const float left = x + static_cast<float>(i % columns) * columnWidth;
        const float top = margin + 96.0f + static_cast<float>(i / columns) * 20.0f;
        painter.text(line.name, {left, top, columnWidth * 0.55f, 18.0f}, labelSize, dimTextColour);
        painter.text(line.value + (line.unit.empty() ? "" : " " + line.unit),
                     {left + columnWidth * 0.55f, top, columnWidth * 0.45f, 18.0f}, labelSize, textColour);
    }
}

void drawHarmonics(Painter& painter, const AnalysisResult& result)
{
    const auto area = panel(0, 0);
    const auto plot = harmonicsPlot();
    painter.panelFrame(area, "Harmonics (dBc) and THD per input level");

    float legendX = area.getX() + 14.0f;
    // One legend entry per sheet level, in that level's colour, with its THD.
    for (std::size_t i = 0; i < sheetLevelsDbfs.size(); ++i)
    {
        const auto& harmonics = result.at(sheetLevelsDbfs[i]).harmonics;
        legendX =
            painter.legend(legendX, area.getY() + firstRow, levelColours[i],
                           shortText(sheetLevelsDbfs[i], 0) + " dBFS: THD " + percentText(harmonics.thdPercent) + "%");
    }

    painter.text("harmonics 2 to 10 of a " + shortText(result.sineFrequency, 2) + " Hz sine; THD from them",
                 {area.getX() + 14.0f, area.getY() + secondRow, area.getWidth() - 28.0f, 18.0f}, labelSize,
                 dimTextColour);
    painter.horizontalGrid(plot, harmonicsFloorDbc, 0.0, 20.0, "");
    // One group per order from 2 to highestHarmonic, each a label and a cluster of bars.
    const float groupWidth = plot.getWidth() / (highestHarmonic - 1);
    for (int order = 2; order <= highestHarmonic; ++order)
        painter.text(
            "H" + std::to_string(order),
            {plot.getX() + static_cast<float>(order - 2) * groupWidth, plot.getBottom() + 6.0f, groupWidth, 16.0f},
            labelSize, dimTextColour, juce::Justification::centred);

    for (std::size_t i = 0; i < sheetLevelsDbfs.size(); ++i)
    {
        const auto& dbc = result.at(sheetLevelsDbfs[i]).harmonics.dbc;
        for (std::size_t k = 0; k < dbc.size(); ++k)
            painter.swatch(harmonicBar(i, static_cast<int>(k) + 2, dbc[k]), levelColours[i]);
    }
    // The first level's dBc count is below highestHarmonic - 1 when higher orders lay above
    // Nyquist and were left out.
    if (result.at(sheetLevelsDbfs[0]).harmonics.dbc.size() < static_cast<std::size_t>(highestHarmonic - 1))
        painter.text("higher orders lie above Nyquist", plot.reduced(8.0f).withHeight(16.0f), labelSize, dimTextColour,
                     juce::Justification::centredRight);
    painter.plotBorder(plot);
}

void drawLevelCurve(Painter& painter, const AnalysisResult& result)
{
    const auto area = panel(1, 0);
    const auto plot = levelCurvePlot();
    painter.panelFrame(area, "Level curve at " + shortText(result.sineFrequency, 1) + " Hz (dBFS)");
    float legendX = painter.legend(area.getX() + 14.0f, area.getY() + firstRow, fundamentalColour, "fundamental");
    legendX = painter.legend(legendX, area.getY() + firstRow, totalColour, "total");
    painter.legend(legendX, area.getY() + firstRow, unityColour, "unity gain");
    painter.text("output against input; total is the whole output, sine-referenced",
                 {area.getX() + 14.0f, area.getY() + secondRow, area.getWidth() - 28.0f, 18.0f}, labelSize,
                 dimTextColour);

    // The y range starts from the input range and widens to hold every measured output.
    double low = levelCurveLowestDbfs;
    double high = levelCurveHighestDbfs;
    for (const auto& point : result.levelCurve)
    {
        low = std::min({low, point.fundamentalDbfs, point.totalDbfs});
        high = std::max({high, point.fundamentalDbfs, point.totalDbfs});
    }
    // Low rounds down to a multiple of 12 but not below -120, high up to a multiple of 6: a lowest
    // -67 gives -72 and a highest 1.3 gives 6. With step 12 from -72 the top gridline is 0, so 6
    // gets no line.
    low = std::max(-120.0, std::floor(low / 12.0) * 12.0);
    high = std::ceil(high / 6.0) * 6.0;
    painter.horizontalGrid(plot, low, high, 12.0, "");

    // The input axis is fixed to the level curve's range, with a labelled line every 6 dB from its
    // lowest point.
    const auto xOf = [&](double input)
    { return mapLinear(input, levelCurveLowestDbfs, levelCurveHighestDbfs, plot.getX(), plot.getRight()); };
    for (double input = levelCurveLowestDbfs; input <= levelCurveHighestDbfs; input += 6.0)
        painter.verticalLine(plot, xOf(input), shortText(input, 0));

    // Unity gain is the straight line where output equals input, drawn dashed across the whole
    // input range.
    painter.polyline({{xOf(levelCurveLowestDbfs), yOf(plot, levelCurveLowestDbfs, low, high)},
                      {xOf(levelCurveHighestDbfs), yOf(plot, levelCurveHighestDbfs, low, high)}},
                     unityColour, 1.0f, true);
    std::vector<juce::Point<float>> fundamental, total;
    for (const auto& point : result.levelCurve)
    {
        fundamental.push_back({xOf(point.inputDbfs), yOf(plot, point.fundamentalDbfs, low, high)});
        total.push_back({xOf(point.inputDbfs), yOf(plot, point.totalDbfs, low, high)});
    }
    // Total goes first so the fundamental curve and its dots lie on top.
    painter.polyline(total, totalColour, 2.0f);
    painter.polyline(fundamental, fundamentalColour, 2.0f);
    for (const auto& p : fundamental)
        painter.dot(p, 2.5f, fundamentalColour);
    painter.text("input dBFS", plot.withTrimmedTop(plot.getHeight() - 18.0f).reduced(6.0f, 0.0f), labelSize,
                 dimTextColour, juce::Justification::centredRight);
    painter.plotBorder(plot);
}

void drawResponse(Painter& painter, const AnalysisResult& result)
{
    const auto area = panel(0, 1);
    const auto plot = responsePlot();
    painter.panelFrame(area, "Small-signal response at " + shortText(responseLevelDbfs, 0) + " dBFS (dB)");

    // Starting at 0 keeps 0 dB inside the range even when every gain is positive or every gain is
    // negative.
    double low = 0.0;
    double high = 0.0;
    for (const auto& point : result.response)
    {
        low = std::min(low, point.gainDb);
        high = std::max(high, point.gainDb);
    }
    // Pads by 1 dB, rounds to 3 dB, enforces a 12 dB minimum span, picks the grid step from the
    // span, then aligns both ends to that step. For gains -0.4 to 0.2: -3 and 3, span 12, step 3,
    // low -3, high 9.
    low = std::floor((low - 1.0) / 3.0) * 3.0;
    high = std::ceil((high + 1.0) / 3.0) * 3.0;
    const double span = std::max(12.0, high - low);
    const double step = span > 36.0 ? 12.0 : (span > 18.0 ? 6.0 : 3.0);
    low = std::floor(low / step) * step;
    high = std::max(low + span, std::ceil(high / step) * step);
    high = low + std::ceil((high - low) / step) * step;
    painter.horizontalGrid(plot, low, high, step, "");
    for (const double frequency : responseGridHz)
        painter.verticalLine(plot, xOfLog(plot, frequency),
                             frequency >= 1000.0 ? shortText(frequency / 1000.0, 0) + "k" : shortText(frequency, 0));

    std::vector<juce::Point<float>> points;
    for (const auto& point : result.response)
        points.push_back({xOfLog(plot, point.frequency), yOf(plot, point.gainDb, low, high)});
    painter.polyline(points, responseColour, 2.0f);
    for (const auto& p : points)
        painter.dot(p, 2.5f, responseColour);
    // The band line uses firstRow, which this panel otherwise leaves empty.
    painter.text("band " + frequencyText(result.bandLow) + " to " + frequencyText(result.bandHigh),
                 {area.getX() + 14.0f, area.getY() + firstRow, area.getWidth() - 28.0f, 18.0f}, labelSize, textColour);
    painter.plotBorder(plot);
}

void drawAliasing(Painter& painter, const AnalysisResult& result)
{
    const auto area = panel(1, 1);
    const auto plot = aliasingPlot();
    painter.panelFrame(area, "Aliasing: " + frequencyText(result.aliasingFrequency) + " at " +
                                 shortText(result.aliasingLevel, 0) + " dBFS, x" + std::to_string(result.oversampling) +
                                 " (dBc)");
    const double nyquist = result.sampleRate / 2.0;
    // Unlike the response panel, this axis is linear from 0 to Nyquist.
    const auto xOf = [&](double frequency) { return mapLinear(frequency, 0.0, nyquist, plot.getX(), plot.getRight()); };
    const auto frequencyOf = [&](int bin) { return analysis::binFrequency(bin, result.sampleRate, result.length); };

    std::string worstText = "no non-harmonic products found";
    if (!result.products.empty())
    {
        const auto& worst = result.products.front();
        worstText = "worst non-harmonic product " + shortText(worst.dbc, 1) + " dBc at " +
                    frequencyText(frequencyOf(worst.bin)) + " (alias of H" + std::to_string(worst.order) + ")";
    }
    painter.text(worstText, {area.getX() + 14.0f, area.getY() + firstRow, area.getWidth() - 28.0f, 18.0f}, labelSize,
                 textColour);

    painter.horizontalGrid(plot, aliasingFloorDbc, 0.0, 20.0, "");
    // The first candidate that yields at most 12 intervals to Nyquist; at 48 kHz, 24000/1000 is 24
    // but 24000/2000 is 12, so the step is 2 kHz.
    double step = 1000.0;
    for (const double candidate : {1000.0, 2000.0, 5000.0, 10000.0, 20000.0, 50000.0})
        if (nyquist / candidate <= 12.0)
        {
            step = candidate;
            break;
        }
    for (double frequency = 0.0; frequency <= nyquist; frequency += step)
        painter.verticalLine(plot, xOf(frequency), shortText(frequency / 1000.0, 0) + "k");

    // One point per pixel column: the loudest bin it covers, so no narrow line is lost.
    const auto& spectrum = result.aliasingSpectrumDbc;
    // Bin starts at 1 to skip DC and carries across columns, so each bin counts in one column
    // only; a column covering no bin keeps floorDb and clamps to the plot's bottom.
    const int columns = static_cast<int>(plot.getWidth());
    std::vector<juce::Point<float>> outline;
    std::size_t bin = 1;
    for (int column = 0; column < columns; ++column)
    {
        const double columnEnd = nyquist * (column + 1) / columns;
        double loudest = analysis::floorDb;
        for (; bin < spectrum.size() && frequencyOf(static_cast<int>(bin)) < columnEnd; ++bin)
            loudest = std::max(loudest, spectrum[bin]);
        outline.push_back({plot.getX() + static_cast<float>(column) + 0.5f, yOf(plot, loudest, aliasingFloorDbc, 0.0)});
    }
    painter.polyline(outline, spectrumColour, 1.0f);

    // Harmonics of the test bin below the Nyquist bin, each marked as a dot at its own level.
    for (int harmonic = result.aliasingBin; harmonic < result.length / 2; harmonic += result.aliasingBin)
        painter.dot({xOf(frequencyOf(harmonic)),
                     yOf(plot, spectrum[static_cast<std::size_t>(harmonic)], aliasingFloorDbc, 0.0)},
                    3.5f, harmonicColour);
    // Strongest first, so where two labels would overlap the louder product keeps its label.
    std::vector<juce::Rectangle<float>> labels;
    for (const auto& product : result.products)
    {
        // Products below the plot's floor get neither marker nor label.
        if (product.dbc < aliasingFloorDbc)
            continue;
        const juce::Point<float> tip{xOf(frequencyOf(product.bin)), yOf(plot, product.dbc, aliasingFloorDbc, 0.0)};
        painter.marker(tip, productColour);
        const juce::Rectangle<float> label{tip.x - 20.0f, tip.y - 24.0f, 40.0f, 14.0f};
        // A label is drawn only if it overlaps none already placed; the marker is always drawn.
        if (std::none_of(labels.begin(), labels.end(), [&](const auto& other) { return other.intersects(label); }))
        {
            painter.text("H" + std::to_string(product.order), label, labelSize, productColour,
                         juce::Justification::centred);
            labels.push_back(label);
        }
    }

    // The worst product at every measured factor, so the factor's effect shows on one sheet.
    std::string byFactor = "worst by factor:";
    // Factors appear in the order stored in aliasingByFactor.
    for (const auto& entry : result.aliasingByFactor)
        byFactor += "  x" + std::to_string(entry.factor) + " " + shortText(entry.worst.dbc, 1);
    painter.text(byFactor + " dBc", {area.getX() + 14.0f, area.getY() + secondRow, area.getWidth() - 28.0f, 18.0f},
                 labelSize, dimTextColour);
    painter.plotBorder(plot);
}
} // namespace

// These four return the same plot rectangles the panel drawers use.
juce::Rectangle<float> harmonicsPlot()
{
    return plotOf(panel(0, 0));
}

juce::Rectangle<float> levelCurvePlot()
{
    return plotOf(panel(1, 0));
}

juce::Rectangle<float> responsePlot()
{
    return plotOf(panel(0, 1));
}

juce::Rectangle<float> aliasingPlot()
{
    return plotOf(panel(1, 1));
}

juce::Rectangle<float> harmonicBar(std::size_t levelIndex, int order, double dbc)
{
    const auto plot = harmonicsPlot();
    const float groupWidth = plot.getWidth() / (highestHarmonic - 1);
    // Bars take 80 percent of a group, split evenly between levels, with 10 percent margin on each
    // side; a 90 px group with three levels gives 24 px bars, each drawn 22 px wide after a 1 px
    // inset on both sides.
    const float barWidth = groupWidth * 0.8f / static_cast<float>(sheetLevelsDbfs.size());
    const float left =
        plot.getX() + static_cast<float>(order - 2) * groupWidth + groupWidth * 0.1f + levelIndex * barWidth;
    // At or below the floor the result is an empty rectangle, so no bar shows.
    if (dbc <= harmonicsFloorDbc)
        return {};
    const float top = yOf(plot, dbc, harmonicsFloorDbc, 0.0);
    return {left + 1.0f, top, barWidth - 2.0f, plot.getBottom() - top};
}

juce::Image draw(const AnalysisResult& result, const SheetSettings& settings)
{
    // An RGB image, cleared on creation and held as software pixels, then filled with the
    // background before anything is drawn.
    juce::Image image(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(juce::Colour(backgroundColour));
    Painter painter(g);
    drawTitle(painter, result, settings);
    drawHarmonics(painter, result);
    drawLevelCurve(painter, result);
    drawResponse(painter, result);
    drawAliasing(painter, result);
    return image;
}
} // namespace zundrel::render::sheet
