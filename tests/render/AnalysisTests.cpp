// zundrel-render --analyze: the measurement maths on curves with known spectra, the measurements of the
// processor, and the built tool's sheet and JSON.

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_SaturationAlgos.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/render/Analysis.h"
#include "tools/render/AnalysisSheet.h"
#include "tools/render/Measurement.h"
#include "tools/render/ParameterValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace
{
using namespace zundrel::render;
using namespace zundrel::rendertest;
namespace analysis = zundrel::render::analysis;

constexpr double pi = 3.14159265358979323846;
constexpr double rate = 48000.0;
constexpr double toleranceDb = 0.1;

std::vector<double> shapedSine(int bin, int length, double amplitude, const std::function<double(double)>& curve)
{
    std::vector<double> samples(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        samples[static_cast<std::size_t>(i)] = curve(amplitude * std::sin(2.0 * pi * bin * i / length));
    return samples;
}

double db(double ratio)
{
    return 20.0 * std::log10(std::abs(ratio));
}

// Fourier sine coefficient n (odd) of a sine of amplitude a hard-clipped at ±c (c < a).
double clippedSineCoefficient(int n, double a, double c)
{
    const double t = std::asin(c / a);
    if (n == 1)
        return 4.0 / pi * (a * (t / 2.0 - std::sin(2.0 * t) / 4.0) + c * std::cos(t));
    return 4.0 / pi *
           (a / 2.0 * (std::sin((n - 1) * t) / (n - 1) - std::sin((n + 1) * t) / (n + 1)) + c / n * std::cos(n * t));
}

struct KnownCurve
{
    const char* name;
    double amplitude;
    std::function<double(double)> curve;
    std::map<int, double> expectedDbc; // every order not listed reads below -120 dBc
};

constexpr double squareTerm = 0.2;
constexpr double clip = 0.5;
constexpr double small = 0.1;

std::vector<KnownCurve> knownCurves()
{
    std::map<int, double> clipped;
    for (const int n : {3, 5, 7, 9})
        clipped[n] = db(clippedSineCoefficient(n, 1.0, clip) / clippedSineCoefficient(1, 1.0, clip));
    // tanh x = x - x^3/3 + 2x^5/15 - ...: the third harmonic A^3/12 - A^5/24 over the fundamental A - A^3/4 + A^5/12.
    const double tanhThird = std::pow(small, 3) / 12.0 - std::pow(small, 5) / 24.0;
    const double tanhFirst = small - std::pow(small, 3) / 4.0 + std::pow(small, 5) / 12.0;
    return {
        {"pure gain", 0.9, [](double x) { return 0.5 * x; }, {}},
        {"x + a x^2", 0.5, [](double x) { return x + squareTerm * x * x; }, {{2, db(squareTerm * 0.5 / 2.0)}}},
        {"hard clip at 6 dB overdrive", 1.0, [](double x) { return std::clamp(x, -clip, clip); }, clipped},
        {"tanh at -20 dBFS", small, [](double x) { return std::tanh(x); }, {{3, db(tanhThird / tanhFirst)}}},
    };
}

TEST(AnalysisMaths, HarmonicsAndThdOfCurvesWithKnownSpectra)
{
    const int length = analysis::transformLength(rate);
    const int bin = analysis::nearestOddBin(1000.0, rate, length);
    ASSERT_EQ(length, 16384);
    ASSERT_EQ(bin % 2, 1);

    for (const auto& known : knownCurves())
    {
        SCOPED_TRACE(known.name);
        const auto spectrum = analysis::amplitudeSpectrum(shapedSine(bin, length, known.amplitude, known.curve));
        const auto harmonics = analysis::measureHarmonics(spectrum, bin, 10);
        ASSERT_EQ(harmonics.dbc.size(), 9u);

        double expectedPower = 0.0;
        for (int order = 2; order <= 10; ++order)
        {
            const double measured = harmonics.dbc[static_cast<std::size_t>(order - 2)];
            if (const auto expected = known.expectedDbc.find(order); expected != known.expectedDbc.end())
            {
                EXPECT_NEAR(measured, expected->second, toleranceDb) << "H" << order;
                expectedPower += std::pow(10.0, expected->second / 10.0);
            }
            else
                EXPECT_LT(measured, -120.0) << "H" << order;
        }
        if (known.expectedDbc.empty())
            EXPECT_LT(analysis::toDb(harmonics.thdPercent / 100.0), -120.0);
        else
            EXPECT_NEAR(analysis::toDb(harmonics.thdPercent / 100.0), 10.0 * std::log10(expectedPower), toleranceDb);
    }
}

TEST(AnalysisMaths, HarmonicsAtOrAboveNyquistAreLeftOut)
{
    const int length = analysis::transformLength(rate);
    const int bin = analysis::nearestOddBin(9000.0, rate, length);
    const auto spectrum =
        analysis::amplitudeSpectrum(shapedSine(bin, length, 0.5, [](double x) { return x + 0.1 * x * x * x; }));
    EXPECT_EQ(analysis::measureHarmonics(spectrum, bin, 10).dbc.size(), 1u); // only H2 (18 kHz) lies below 24 kHz
}

TEST(AnalysisMaths, LevelPointReadsTheFundamentalAndTheWholeOutput)
{
    const int length = analysis::transformLength(rate);
    const int bin = analysis::nearestOddBin(1000.0, rate, length);
    std::vector<double> output(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        output[static_cast<std::size_t>(i)] =
            0.5 * std::sin(2.0 * pi * bin * i / length) + 0.05 * std::sin(2.0 * pi * 3 * bin * i / length);
    const auto point = analysis::measureLevelPoint(output, bin, -3.0, 10);
    EXPECT_EQ(point.inputDbfs, -3.0);
    EXPECT_NEAR(point.fundamentalDbfs, db(0.5), 1.0e-9);
    EXPECT_NEAR(point.totalDbfs, 10.0 * std::log10(0.5 * 0.5 + 0.05 * 0.05), 1.0e-9);
    EXPECT_NEAR(point.harmonics.dbc[1], -20.0, 1.0e-9);
    EXPECT_NEAR(point.harmonics.thdPercent, 10.0, 1.0e-9);
}

// A line placed where the 13th harmonic folds back is found, named and measured; the harmonics are not products.
TEST(AnalysisMaths, NonHarmonicProductSearchFindsAnAlias)
{
    const int length = analysis::transformLength(rate);
    const int bin = analysis::nearestOddBin(7000.0, rate, length);
    const int wrapped = (13 * bin) % length;
    const int aliasBin = wrapped <= length / 2 ? wrapped : length - wrapped;
    ASSERT_GT(13 * bin, length / 2);

    std::vector<double> samples(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
        samples[static_cast<std::size_t>(i)] = 0.5 * std::sin(2.0 * pi * bin * i / length) +
                                               0.05 * std::sin(2.0 * pi * 2 * bin * i / length) +
                                               0.0005 * std::cos(2.0 * pi * aliasBin * i / length);
    const auto spectrum = analysis::amplitudeSpectrum(samples);
    const auto products = analysis::nonHarmonicProducts(spectrum, bin, 4);
    ASSERT_FALSE(products.empty());
    EXPECT_EQ(products.front().bin, aliasBin);
    EXPECT_EQ(products.front().order, 13);
    EXPECT_NEAR(products.front().dbc, -60.0, 0.01);
    if (products.size() > 1)
    {
        EXPECT_LT(products[1].dbc, -200.0);
    }
}

std::unique_ptr<QmSaturationPluginAudioProcessor> processorWithStyle(std::size_t style, int factor)
{
    auto processor = std::make_unique<QmSaturationPluginAudioProcessor>();
    const auto index = static_cast<std::size_t>(zundrel::params::indexOf(zundrel::params::saturationStyle));
    applyParameterValues(*processor, {{index, static_cast<float>(style)}});
    processor->oversamplingFactor.store(factor);
    return processor;
}

AnalysisResult measured(QmSaturationPluginAudioProcessor& processor, const AnalysisRequest& request)
{
    std::atomic<bool> cancel{false};
    std::string error;
    const auto result = measure(processor, request, cancel, error);
    EXPECT_TRUE(result.has_value()) << error;
    return result.value_or(AnalysisResult{});
}

// At the default settings the band (20 Hz to 19 kHz) passes the test sine unchanged and the mix adds the style's
// curve of it to the dry input: (1 - 0.27 m) x + 0.27 m F(x), times constant gains that leave dBc alone. Whether
// THD rises or falls with level is the curve's business: at the default drive most styles saturate the smallest
// signals hardest, so their THD falls as the level rises, and the measurement must show exactly that.
TEST(AnalysisEngine, HarmonicsPerLevelFollowEachStyleCurveAtDefaultSettings)
{
    // The model leaves out the band filters, which change the sine by about 0.01 dB at its frequency; the sin(15 t)
    // terms of Sunset Haze and Sizzle turn that into a few tenths of a dB in single harmonics (never in THD).
    constexpr double harmonicTolerance = 1.5;
    AnalysisRequest request;
    request.compareFactors = false;
    for (std::size_t style = 0; style < zundrel::params::styleNames.size(); ++style)
    {
        SCOPED_TRACE(zundrel::params::styleNames[style]);
        const auto processor = processorWithStyle(style, 1);
        const auto result = measured(*processor, request);
        ASSERT_FALSE(result.levelCurve.empty());

        const double mix = processor->apvts.getRawParameterValue(zundrel::params::mix)->load();
        const float drive = zundrel::styleDrive(
            static_cast<int>(style), processor->apvts.getRawParameterValue(zundrel::params::inputGain)->load());
        const auto curve = [&](double x)
        {
            const double y =
                zundrel::applyStyle(static_cast<int>(style), static_cast<float>(x), drive, zundrel::styleGain);
            return (1.0 - 0.27 * mix) * x + 0.27 * mix * y;
        };
        for (const double level : sheetLevelsDbfs)
        {
            const auto model =
                analysis::measureHarmonics(analysis::amplitudeSpectrum(shapedSine(result.sineBin, result.length,
                                                                                  std::pow(10.0, level / 20.0), curve)),
                                           result.sineBin, highestHarmonic);
            const auto& engine = result.at(level).harmonics;
            ASSERT_EQ(engine.dbc.size(), model.dbc.size());
            for (std::size_t k = 0; k < model.dbc.size(); ++k)
            {
                if (model.dbc[k] > -60.0)
                {
                    EXPECT_NEAR(engine.dbc[k], model.dbc[k], harmonicTolerance) << level << " dBFS, H" << k + 2;
                }
            }
            EXPECT_NEAR(analysis::toDb(engine.thdPercent), analysis::toDb(model.thdPercent), 0.1) << level << " dBFS";
        }
    }
}

TEST(AnalysisEngine, SixteenTimesOversamplingAliasesAtLeast20dBLessThanNone)
{
    AnalysisRequest request;
    request.aliasingLevel = 0.0;
    const auto processor = processorWithStyle(0, 1);
    const auto result = measured(*processor, request);
    ASSERT_EQ(result.aliasingByFactor.size(), oversamplingFactors.size());
    const double none = result.aliasingByFactor.front().worst.dbc;
    const double sixteen = result.aliasingByFactor.back().worst.dbc;
    EXPECT_EQ(result.aliasingByFactor.back().factor, 16);
    RecordProperty("worst_product_dbc_x1", std::to_string(none));
    RecordProperty("worst_product_dbc_x16", std::to_string(sixteen));
    EXPECT_GT(none, -100.0); // the engine without oversampling does alias
    EXPECT_LE(sixteen, none - 20.0) << "x1 " << none << " dBc, x16 " << sixteen << " dBc";
}

// A measurement must not depend on how the instance started: one that has already run with other settings for a
// while (its ramps and glides long finished) measures the same as a fresh one.
TEST(AnalysisEngine, MeasuresTheSameOnAFreshAndOnASettledInstance)
{
    AnalysisRequest request;
    request.compareFactors = false;
    const auto fresh = processorWithStyle(2, 2);
    const auto freshResult = measured(*fresh, request);

    const auto used = processorWithStyle(5, 2);
    measured(*used, request);
    const auto index = static_cast<std::size_t>(zundrel::params::indexOf(zundrel::params::saturationStyle));
    applyParameterValues(*used, {{index, 2.0f}});
    const auto usedResult = measured(*used, request);

    for (const double level : sheetLevelsDbfs)
    {
        const auto& a = freshResult.at(level).harmonics.dbc;
        const auto& b = usedResult.at(level).harmonics.dbc;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k)
        {
            if (a[k] > -110.0)
            {
                EXPECT_NEAR(a[k], b[k], 0.01) << level << " dBFS, H" << k + 2;
            }
        }
    }
}

// The sheet and the JSON of the built tool.
struct SheetRun
{
    ToolRun run;
    juce::var json;
    juce::Image image;
};

SheetRun analyzeWithTool(const ScratchFolder& scratch, const std::vector<std::string>& extra)
{
    std::vector<std::string> arguments{"--analyze", "sheet.png"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    SheetRun sheetRun;
    sheetRun.run = runTool(arguments, scratch.folder);
    sheetRun.json = juce::JSON::parse((scratch / "sheet.json").loadFileAsString());
    sheetRun.image = juce::ImageFileFormat::loadFrom(scratch / "sheet.png");
    return sheetRun;
}

std::vector<double> numbers(const juce::var& array)
{
    std::vector<double> values;
    if (const auto* items = array.getArray())
        for (const auto& item : *items)
            values.push_back(static_cast<double>(item));
    return values;
}

// Amplitude of the component on `bin` over exactly `length` samples from `start`: a plain DFT of whole periods.
double toneAmplitude(const juce::AudioBuffer<float>& buffer, int start, int length, int bin)
{
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double sample = buffer.getSample(0, start + i);
        re += sample * std::cos(2.0 * pi * bin * i / length);
        im += sample * std::sin(2.0 * pi * bin * i / length);
    }
    return 2.0 * std::hypot(re, im) / length;
}

TEST(AnalysisTool, WritesASheetAndJsonWhoseHarmonicsMatchARenderedSine)
{
    const ScratchFolder scratch;
    const std::vector<std::string> settings{"--set", "saturationColorChoiceID=Warm Wave", "--oversampling", "2"};
    const auto result = analyzeWithTool(scratch, settings);
    ASSERT_EQ(result.run.exitCode, 0) << result.run.err;
    EXPECT_EQ(namesIn(scratch.folder), (std::set<std::string>{"sheet.png", "sheet.json"}));

    // Every key, in the shapes the sheet's numbers need.
    const auto& json = result.json;
    ASSERT_TRUE(json.isObject());
    for (const auto& info : zundrel::params::table)
        EXPECT_TRUE(json["settings"].hasProperty(info.id)) << info.id;
    // The settings as --list-parameters prints them for the same options: "ID=VALUE" at the start of each line.
    std::vector<std::string> listArguments{"--list-parameters"};
    listArguments.insert(listArguments.end(), settings.begin(), settings.begin() + 2);
    const auto listed = runTool(listArguments, scratch.folder);
    ASSERT_EQ(listed.exitCode, 0);
    std::size_t compared = 0;
    for (const auto& line : juce::StringArray::fromLines(juce::String(listed.out)))
        if (line.containsChar('='))
        {
            ++compared;
            const auto assignment = line.upToFirstOccurrenceOf("  ", false, false).trim();
            EXPECT_EQ(
                json["settings"][juce::Identifier(assignment.upToFirstOccurrenceOf("=", false, false))].toString(),
                assignment.fromFirstOccurrenceOf("=", false, false))
                << assignment;
        }
    EXPECT_EQ(compared, zundrel::params::table.size());
    const auto& sine = json["sine"];
    const double frequency = sine["frequency"];
    EXPECT_EQ(numbers(sine["levels_dbfs"]), (std::vector<double>{-18.0, -12.0, -6.0, 0.0}));
    ASSERT_EQ(sine["harmonics_dbc"].size(), 4);
    ASSERT_EQ(sine["thd_percent"].size(), 4);
    for (const char* key : {"input_dbfs", "fundamental_dbfs", "total_dbfs"})
        EXPECT_EQ(json["level_curve"][key].size(), 23) << key;
    EXPECT_EQ(json["response"]["frequency"].size(), 31);
    EXPECT_EQ(json["response"]["gain_db"].size(), 31);
    for (const char* key : {"frequency", "worst_product_dbc", "worst_product_frequency"})
        EXPECT_TRUE(json["aliasing"].hasProperty(key)) << key;
    EXPECT_EQ(json["oversampling"].toString(), "2");

    // The default test sine: the band's (20 Hz to 19020 Hz) geometric centre on an odd bin of 16384 at 48 kHz.
    const int bin = static_cast<int>(std::lround(frequency * 16384 / rate));
    EXPECT_EQ(bin % 2, 1);
    EXPECT_NEAR(frequency, std::sqrt(20.0 * 19020.0), 2.0 * rate / 16384);

    // The same sine rendered by the tool as a file and measured here, with a DFT of its own, after 2 s (and well
    // before the file's end, where the oversampler's filters see the silence after it).
    constexpr int length = 16384;
    constexpr int start = 96000;
    constexpr int after = 4800;
    for (std::size_t level = 0; level < 4; ++level)
    {
        const double dbfs = numbers(sine["levels_dbfs"])[level];
        SCOPED_TRACE(dbfs);
        juce::AudioBuffer<float> input(1, start + length + after);
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample(
                0, i,
                static_cast<float>(std::pow(10.0, dbfs / 20.0) *
                                   std::sin(2.0 * pi * ((static_cast<long long>(bin) * i) % length) / length)));
        writeAudio(scratch / "sine.wav", input, rate, 32);
        std::vector<std::string> render{"sine.wav", "rendered.wav", "--float"};
        render.insert(render.end(), settings.begin(), settings.end());
        ASSERT_EQ(runTool(render, scratch.folder).exitCode, 0);
        const auto rendered = readAudio(scratch / "rendered.wav");
        ASSERT_TRUE(rendered.valid);

        const double fundamental = toneAmplitude(rendered.buffer, start, length, bin);
        const auto dbc = numbers(sine["harmonics_dbc"][static_cast<int>(level)]);
        ASSERT_EQ(dbc.size(), 9u);
        for (std::size_t k = 0; k < dbc.size(); ++k)
        {
            const int order = static_cast<int>(k) + 2;
            const double here = db(toneAmplitude(rendered.buffer, start, length, order * bin) / fundamental);
            if (dbc[k] > -90.0)
            {
                EXPECT_NEAR(dbc[k], here, toleranceDb) << "H" << order;
            }
        }
    }

    // The sheet: its size, and the bars of H2 and H3 standing where their dBc values put them.
    ASSERT_TRUE(result.image.isValid());
    EXPECT_EQ(result.image.getWidth(), sheet::width);
    EXPECT_EQ(result.image.getHeight(), sheet::height);
    int probed = 0;
    for (std::size_t level = 0; level < 4; ++level)
    {
        const auto dbc = numbers(sine["harmonics_dbc"][static_cast<int>(level)]);
        for (const int order : {2, 3})
        {
            const auto bar = sheet::harmonicBar(level, order, dbc[static_cast<std::size_t>(order - 2)]);
            if (bar.getHeight() < 6.0f)
                continue;
            const auto inside =
                result.image.getPixelAt(static_cast<int>(bar.getCentreX()), static_cast<int>(bar.getY() + 3.0f));
            const auto above =
                result.image.getPixelAt(static_cast<int>(bar.getCentreX()), static_cast<int>(bar.getY() - 3.0f));
            EXPECT_EQ(inside, juce::Colour(sheet::levelColours[level])) << "H" << order << " level " << level;
            EXPECT_NE(above, juce::Colour(sheet::levelColours[level])) << "H" << order << " level " << level;
            ++probed;
        }
    }
    EXPECT_GE(probed, 8);
}

TEST(AnalysisTool, RefusesBadRequestsBeforeWritingAnything)
{
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases{
        {{"--analyze", "sheet.jpg"}, 2, ".png"},
        {{"--analyze", "sheet.png", "--block", "256"}, 2, "--block"},
        {{"--analyze", "sheet.png", "--rate", "1000"}, 2, "--rate"},
        {{"--analyze", "sheet.png", "--analyze-frequency", "30000"}, 2, "half the rate"},
        {{"--analyze", "sheet.png", "--set", "mMix=2"}, 2, "out of range"},
        {{"--analyze", "sheet.png", "--preset", "No such preset"}, 2, "unknown preset"},
        {{"--analyze", "sheet.png", "extra.wav"}, 2, "unexpected argument"},
        {{"in.wav", "out.wav", "--rate", "44100"}, 2, "only with --analyze"},
        {{"--analyze", "missing/sheet.png"}, 1, "does not exist"},
        {{"--analyze", "folder.png"}, 2, "is a folder"},
    };
    for (const auto& testCase : cases)
    {
        const ScratchFolder scratch;
        (scratch / "folder.png").createDirectory();
        const auto run = runTool(testCase.arguments, scratch.folder);
        SCOPED_TRACE(testCase.arguments.back());
        EXPECT_EQ(run.exitCode, testCase.exitCode);
        EXPECT_NE(run.err.find(testCase.message), std::string::npos) << run.err;
        EXPECT_EQ(namesIn(scratch.folder), std::set<std::string>{"folder.png"});
    }
}
} // namespace
