/*
 * Turns a finished AnalysisResult and the processor's current settings into a JSON document.
 * describeSettings reads every parameter of params::table from the processor into a SheetSettings;
 * analysisJson then builds the text through nested object() calls, each handing an ObjectWriter to
 * a lambda that adds keys in a fixed order. Every number passes through fixedText or
 * significantText, which format with std::to_chars and so ignore the global locale, so the same
 * measurement always gives the same text.
 */
#include "tools/render/AnalysisReport.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "tools/render/ParameterValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

namespace zundrel::render
{
namespace
{
// Decimals for dB values and for frequencies in Hz, and significant digits for THD percentages;
// changing them changes the text of every report.
constexpr int dbDecimals = 2;
constexpr int frequencyDecimals = 3;
constexpr int thdSignificantDigits = 4;

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        // The cast to unsigned char keeps bytes of 0x80 and above out of this branch, so UTF-8
        // sequences are copied through unchanged.
        if (static_cast<unsigned char>(c) < 0x20)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// Four significant digits, so 1.23456 reads "1.235" and a very small THD keeps its digits instead
// of rounding to zero.
std::string percentText(double value)
{
    return significantText(value, thdSignificantDigits);
}

// A one-line JSON array, each element formatted by `format`; no values give "[]".
std::string array(const std::vector<double>& values, const std::function<std::string(double)>& format)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i == 0 ? "" : ", ") + format(values[i]);
    return out + "]";
}

std::string db(double value)
{
    return fixedText(value, dbDecimals);
}

std::string hz(double value)
{
    return fixedText(value, frequencyDecimals);
}

// Writes "key": value lines at one indentation, with commas between them.
class ObjectWriter
{
public:
    // Each depth level indents by two spaces.
    ObjectWriter(std::string& output, int depth) : out(output), indent(static_cast<std::size_t>(depth) * 2, ' ') {}

    void add(const std::string& key, const std::string& value)
    {
        // The separator goes before every entry except the first, so the last entry has no
        // trailing comma.
        out += (first ? "" : ",\n") + indent + quoted(key) + ": " + value;
        first = false;
    }

private:
    std::string& out;
    std::string indent;
    bool first = true;
};

// Entries are indented one level deeper than the braces: at depth 1 they get four spaces and the
// closing brace two. With no entries the braces enclose only an empty line, which is still valid
// JSON.
std::string object(int depth, const std::function<void(ObjectWriter&)>& fill)
{
    std::string body;
    ObjectWriter writer(body, depth + 1);
    fill(writer);
    return "{\n" + body + "\n" + std::string(static_cast<std::size_t>(depth) * 2, ' ') + "}";
}
} // namespace

// Walks params::table in its order, reading each current raw value and formatting it as
// --list-parameters does. The style text is taken from the entry whose id equals
// params::saturationStyle; without such an entry it stays empty.
SheetSettings describeSettings(QmSaturationPluginAudioProcessor& processor, const std::string& preset,
                               bool presetChanged, double sampleRate)
{
    SheetSettings settings;
    settings.preset = preset;
    settings.presetChanged = presetChanged;
    settings.oversampling = processor.oversamplingFactor.load();
    settings.sampleRate = sampleRate;
    for (const auto& info : params::table)
    {
        const float value = processor.apvts.getRawParameterValue(info.id)->load();
        settings.parameters.push_back({info.id, info.name, formatValue(info, value), unitOf(info)});
        if (std::string(info.id) == params::saturationStyle)
            settings.style = formatValue(info, value);
    }
    return settings;
}

// On a formatting error the text is "0" instead of a partial number.
std::string significantText(double value, int digits)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, digits);
    return error == std::errc{} ? std::string(text, end) : "0";
}

std::string fixedText(double value, int decimals)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
    std::string written = error == std::errc{} ? std::string(text, end) : "0";
    // A negative value that rounds to zero, such as -0.001 at two decimals, first reads "-0.00";
    // the sign is dropped here so it reads "0.00".
    if (written.find_first_not_of("-0.") == std::string::npos && written.front() == '-')
        written.erase(0, 1);
    return written;
}

std::string analysisJson(const AnalysisResult& result, const SheetSettings& settings)
{
    // Gathers one field from every level-curve point, in the curve's order, for one JSON array per
    // field.
    const auto levelsOf = [&](const std::function<double(const LevelPoint&)>& field)
    {
        std::vector<double> values;
        for (const auto& point : result.levelCurve)
            values.push_back(field(point));
        return values;
    };

    const auto text = object(
        0,
        [&](ObjectWriter& root)
        {
            root.add("settings", object(1,
                                        [&](ObjectWriter& parameters)
                                        {
                                            for (const auto& line : settings.parameters)
                                                parameters.add(line.id, quoted(line.value));
                                        }));
            // An empty preset name means none was given and is written as JSON null.
            root.add("preset", settings.preset.empty() ? "null" : quoted(settings.preset));
            root.add("preset_changed", settings.presetChanged ? "true" : "false");
            root.add("oversampling", std::to_string(settings.oversampling));
            // Three decimals, so 48000 reads "48000.000".
            root.add("sample_rate", hz(settings.sampleRate));
            root.add("transform", object(1,
                                         [&](ObjectWriter& transform)
                                         {
                                             transform.add("length", std::to_string(result.length));
                                             transform.add("window", quoted("rectangular, whole periods"));
                                         }));
            root.add("band", object(1,
                                    [&](ObjectWriter& band)
                                    {
                                        band.add("low", hz(result.bandLow));
                                        band.add("high", hz(result.bandHigh));
                                    }));
            root.add("sine",
                     object(1,
                            [&](ObjectWriter& sine)
                            {
                                sine.add("frequency", hz(result.sineFrequency));
                                sine.add("levels_dbfs", array({sheetLevelsDbfs.begin(), sheetLevelsDbfs.end()}, db));
                                // Order labels run from 2 up to the number of dBc entries at the
                                // first sheet level, since measureHarmonics keeps only orders
                                // below Nyquist.
                                std::vector<double> orders;
                                for (std::size_t i = 0; i < result.at(sheetLevelsDbfs[0]).harmonics.dbc.size(); ++i)
                                    orders.push_back(static_cast<double>(i + 2));
                                sine.add("harmonics", array(orders, [](double order)
                                                            { return std::to_string(static_cast<int>(order)); }));
                                // An array of arrays, one inner array per sheet level in
                                // sheetLevelsDbfs order; thd gains one entry per level, so its
                                // emptiness tells whether a comma is needed.
                                std::string perLevel = "[";
                                std::vector<double> thd;
                                for (const double level : sheetLevelsDbfs)
                                {
                                    const auto& harmonics = result.at(level).harmonics;
                                    perLevel += (thd.empty() ? "" : ", ") + array(harmonics.dbc, db);
                                    thd.push_back(harmonics.thdPercent);
                                }
                                sine.add("harmonics_dbc", perLevel + "]");
                                sine.add("thd_percent", array(thd, percentText));
                            }));
            root.add("level_curve",
                     object(1,
                            [&](ObjectWriter& curve)
                            {
                                curve.add("input_dbfs", array(levelsOf([](auto& p) { return p.inputDbfs; }), db));
                                curve.add("fundamental_dbfs",
                                          array(levelsOf([](auto& p) { return p.fundamentalDbfs; }), db));
                                curve.add("total_dbfs", array(levelsOf([](auto& p) { return p.totalDbfs; }), db));
                                curve.add("thd_percent",
                                          array(levelsOf([](auto& p) { return p.harmonics.thdPercent; }), percentText));
                            }));
            root.add("response", object(1,
                                        [&](ObjectWriter& response)
                                        {
                                            std::vector<double> frequencies, gains;
                                            for (const auto& point : result.response)
                                            {
                                                frequencies.push_back(point.frequency);
                                                gains.push_back(point.gainDb);
                                            }
                                            response.add("level_dbfs", db(responseLevelDbfs));
                                            response.add("frequency", array(frequencies, hz));
                                            response.add("gain_db", array(gains, db));
                                        }));
            root.add("aliasing", object(1,
                                        [&](ObjectWriter& aliasing)
                                        {
                                            // Products come strongest first, so the front one is
                                            // the worst. With none, a default Product is used, and
                                            // the keys still appear with bin 0, order 0 and
                                            // floorDb (-300.00).
                                            const auto worst =
                                                result.products.empty() ? analysis::Product{} : result.products.front();
                                            const auto frequencyOf = [&](int bin)
                                            { return analysis::binFrequency(bin, result.sampleRate, result.length); };
                                            aliasing.add("frequency", hz(result.aliasingFrequency));
                                            aliasing.add("level_dbfs", db(result.aliasingLevel));
                                            aliasing.add("worst_product_dbc", db(worst.dbc));
                                            aliasing.add("worst_product_frequency", hz(frequencyOf(worst.bin)));
                                            aliasing.add("worst_product_order", std::to_string(worst.order));
                                            std::string products = "[";
                                            // The string holds only "[" until the first product is
                                            // added, so a length above one means a comma is
                                            // needed.
                                            for (const auto& product : result.products)
                                                products += std::string(products.size() > 1 ? ", " : "") +
                                                            "{\"frequency\": " + hz(frequencyOf(product.bin)) +
                                                            ", \"order\": " + std::to_string(product.order) +
                                                            ", \"dbc\": " + db(product.dbc) + "}";
                                            aliasing.add("products", products + "]");
                                            // One key per measured oversampling factor, with the
                                            // dBc of that factor's worst product.
                                            aliasing.add("worst_product_dbc_by_factor",
                                                         object(2,
                                                                [&](ObjectWriter& byFactor)
                                                                {
                                                                    for (const auto& entry : result.aliasingByFactor)
                                                                        byFactor.add(std::to_string(entry.factor),
                                                                                     db(entry.worst.dbc));
                                                                }));
                                        }));
        });
    // The document ends with a newline.
    return text + "\n";
}
} // namespace zundrel::render
