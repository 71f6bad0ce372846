/*
 * Turns zundrel-render's argument list into Options without touching files. parseArguments walks
 * the arguments once: it splits "--name=value", passes valued options to applyValue and command
 * flags to setCommand, and records every option name. After the walk, help or version wins over
 * everything else. The recorded names are then checked against the chosen command. Last, the
 * positional arguments are matched to that command. parseInteger and parseNumber are the
 * whole-string number readers used here and by the parameter parser, and usageText holds the help
 * text.
 */
#include "tools/render/Options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace zundrel::render
{
namespace
{
// The factors --oversampling accepts; the same five as the measurement's list.
constexpr std::array<int, 5> oversamplingFactors{1, 2, 4, 8, 16};

template <typename Number>
std::optional<Number> parseWhole(const std::string& text)
{
    Number value{};
    const char* end = text.data() + text.size();
    // std::from_chars reads in the classic locale, skips no whitespace and takes no leading '+',
    // so " 5" and "+5" fail; last != end rejects trailing text such as "5x", and a value out of
    // range sets an error.
    const auto [last, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || last != end)
        return std::nullopt;
    return value;
}

bool isOptionTakingValue(const std::string& name)
{
    // Names whose value is the next argument or the text after '='; any other name given with '='
    // is an error.
    return name == "--preset" || name == "--set" || name == "--oversampling" || name == "--block" || name == "--tail" ||
           name == "--analyze" || name == "--rate" || name == "--analyze-frequency";
}

// Options that only mean something for one kind of run.
bool isRenderOnly(const std::string& name)
{
    // Rejected when the command is Analyze.
    return name == "--block" || name == "--tail" || name == "--float" || name == "--stereo-out";
}

bool isAnalysisOnly(const std::string& name)
{
    // Rejected unless the command is Analyze.
    return name == "--rate" || name == "--analyze-frequency";
}

// Stores one option's value; returns an error text or an empty string.
std::string applyValue(Options& options, const std::string& name, const std::string& value)
{
    // --preset may appear once; its value is only checked to be non-empty here.
    if (name == "--preset")
    {
        if (options.preset)
            return "--preset given twice";
        if (value.empty())
            return "--preset needs a preset name or a preset file";
        options.preset = value;
        return {};
    }
    if (name == "--set")
    {
        const auto equals = value.find('=');
        // Splits at the first '=', so "a=b=c" gives ID "a" and value "b=c"; an empty ID or value
        // is refused, and repeats are kept in order.
        if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
            return "--set needs ID=VALUE, for example --set mFrequency=440 (see --list-parameters)";
        options.assignments.push_back({value.substr(0, equals), value.substr(equals + 1)});
        return {};
    }
    if (name == "--oversampling")
    {
        // An unparsable value is nullopt, which equals none of the factors, so it falls through to
        // the error.
        const auto factor = parseInteger(value);
        for (const int allowed : oversamplingFactors)
            if (factor == allowed)
            {
                options.oversampling = allowed;
                return {};
            }
        return "--oversampling must be 1, 2, 4, 8 or 16, not \"" + value + "\"";
    }
    if (name == "--analyze")
    {
        if (value.empty())
            return "--analyze needs the name of the sheet to write, for example --analyze sheet.png";
        // The sheet name is stored in output, the same field a render uses for its output file.
        options.output = value;
        return {};
    }
    if (name == "--rate")
    {
        const auto rate = parseNumber(value);
        // Decimals pass, so 44100.5 is accepted; the message shows the bounds cut to whole
        // numbers.
        if (!rate || *rate < minAnalysisRate || *rate > maxAnalysisRate)
            return "--rate must be a sample rate in Hz from " + std::to_string(static_cast<int>(minAnalysisRate)) +
                   " to " + std::to_string(static_cast<int>(maxAnalysisRate)) + ", not \"" + value + "\"";
        options.analysisRate = *rate;
        return {};
    }
    if (name == "--analyze-frequency")
    {
        const auto frequency = parseNumber(value);
        // Only the lower bound is checked here; the upper bound, half the rate, waits until all
        // arguments are read, since --rate may come later.
        if (!frequency || *frequency < minAnalysisFrequency)
            return "--analyze-frequency must be a frequency in Hz from " +
                   std::to_string(static_cast<int>(minAnalysisFrequency)) + " up, not \"" + value + "\"";
        options.analysisFrequency = *frequency;
        return {};
    }
    if (name == "--block")
    {
        const auto size = parseInteger(value);
        if (!size || *size < 1 || *size > maxBlockSize)
            return "--block must be a whole number of samples from 1 to " + std::to_string(maxBlockSize) + ", not \"" +
                   value + "\"";
        options.blockSize = *size;
        return {};
    }
    // --tail
    const auto seconds = parseNumber(value);
    // Reaching here means the name is --tail, the one valued name not handled above.
    if (!seconds || *seconds < 0.0 || *seconds > maxTailSeconds)
        return "--tail must be a number of seconds from 0 to " + std::to_string(static_cast<int>(maxTailSeconds)) +
               ", not \"" + value + "\"";
    options.tailSeconds = *seconds;
    return {};
}

// Sets a command from a flag; a second, different command is an error.
std::string setCommand(Options& options, bool& commandGiven, Command command, const std::string& flag)
{
    // Repeating the same command flag is accepted and a different one refused: --batch --batch
    // passes, --batch --list-presets fails.
    if (commandGiven && options.command != command)
        return flag + " cannot be combined with another command";
    options.command = command;
    commandGiven = true;
    return {};
}
} // namespace

std::optional<int> parseInteger(const std::string& text)
{
    return parseWhole<int>(text);
}

std::optional<double> parseNumber(const std::string& text)
{
    // from_chars also reads "inf" and "nan"; isfinite turns those into nullopt, as it does for an
    // overflowing value that failed to parse.
    const auto value = parseWhole<double>(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments)
{
    ParsedArguments result;
    auto& options = result.options;
    bool commandGiven = false;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    std::vector<std::string> positional;
    std::vector<std::string> given; // option names, for the checks that combine them

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A lone "-", anything not starting with '-', and everything after "--" are positional.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
        {
            positional.push_back(argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        std::string name = argument;
        std::optional<std::string> inlineValue;
        // Only names beginning with "--" are split at '=', so "-h=x" stays whole and is reported
        // as unknown.
        if (const auto equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos)
        {
            name = argument.substr(0, equals);
            inlineValue = argument.substr(equals + 1);
        }

        std::string error;
        // Names are recorded before their own checks, so a repeated --analyze is in the list for
        // the checks after the loop.
        given.push_back(name);
        if (isOptionTakingValue(name))
        {
            // A separate value is taken from the next argument even if it starts with '-':
            // "--preset --float" sets the preset to "--float".
            if (!inlineValue && i + 1 >= arguments.size())
                error = name + " needs a value";
            else
                error = applyValue(options, name, inlineValue ? *inlineValue : arguments[++i]);
            // --analyze both stores the sheet name and selects the command, the latter only after
            // the value was accepted.
            if (error.empty() && name == "--analyze")
                error = setCommand(options, commandGiven, Command::Analyze, name);
        }
        else if (inlineValue)
            error = name + " takes no value";
        else if (name == "--help" || name == "-h")
            help = true;
        else if (name == "--version")
            version = true;
        else if (name == "--float")
            options.floatOutput = true;
        else if (name == "--stereo-out")
            options.stereoOut = true;
        else if (name == "--batch")
            error = setCommand(options, commandGiven, Command::Batch, name);
        else if (name == "--list-presets")
            error = setCommand(options, commandGiven, Command::ListPresets, name);
        else if (name == "--list-parameters")
            error = setCommand(options, commandGiven, Command::ListParameters, name);
        else
            error = "unknown option " + name;

        // The first error ends parsing; the options set up to that point are returned with it.
        if (!error.empty())
        {
            result.error = error;
            return result;
        }
    }

    // Asking for help or the version always works, whatever else is on the line.
    if (help || version)
    {
        // When both are given, help wins over version.
        options.command = help ? Command::Help : Command::Version;
        return result;
    }

    for (const auto& name : given)
    {
        // Names are checked in the order given, so the first offending option is the one reported.
        if (options.command == Command::Analyze && isRenderOnly(name))
        {
            result.error = name + " is for rendering files; --analyze measures with test signals";
            return result;
        }
        if (options.command != Command::Analyze && isAnalysisOnly(name))
        {
            result.error = name + " is used only with --analyze";
            return result;
        }
        // setCommand accepts a second --analyze and applyValue overwrites the sheet name, so a
        // duplicate is caught only by counting the recorded names.
        if (name == "--analyze" && std::count(given.begin(), given.end(), name) > 1)
        {
            result.error = "--analyze given twice";
            return result;
        }
    }
    // Checked only when a frequency was given: at 48000 Hz anything from 24000 Hz up is refused.
    if (options.command == Command::Analyze && options.analysisFrequency &&
        *options.analysisFrequency >= options.analysisRate / 2.0)
    {
        result.error = "--analyze-frequency must be below half the rate (" +
                       std::to_string(static_cast<int>(options.analysisRate / 2.0)) + " Hz)";
        return result;
    }

    // Render is the command when no command flag was given, so plain "IN OUT" must have exactly
    // two positionals; every other command takes none.
    const bool needsFiles = options.command == Command::Render || options.command == Command::Batch;
    if (needsFiles && positional.size() != 2)
    {
        result.error = options.command == Command::Batch ? "--batch needs an input folder and an output folder"
                                                         : "needs an input file and an output file";
        return result;
    }
    if (!needsFiles && !positional.empty())
    {
        result.error = "unexpected argument \"" + positional.front() + "\"";
        return result;
    }
    if (needsFiles)
    {
        options.input = positional[0];
        options.output = positional[1];
    }
    return result;
}

std::string usageText()
{
    // A raw string literal, so its line breaks and indentation print exactly as written.
    return R"(Usage:
  zundrel-render IN OUT [options]          render one WAV, AIFF or FLAC file into a WAV file
  zundrel-render --batch IN_DIR OUT_DIR [options]
                                           render every WAV, AIFF and FLAC file of a folder, two at a time
  zundrel-render --list-presets            the preset library's names, as the plug-in lists them
  zundrel-render --list-parameters [--preset P] [--set ID=VALUE]...
                                           every parameter as ID=VALUE with its range and default
  zundrel-render --analyze SHEET.png [--preset P] [--set ID=VALUE]... [--oversampling F] [--rate R]
                 [--analyze-frequency HZ]  measure the plug-in with test sines; writes SHEET.png and SHEET.json
  zundrel-render --help | --version

Options:
  --preset NAME|FILE     a preset of the library (factory or user) or a preset file, loaded as the plug-in does
  --set ID=VALUE         a parameter in the units a host shows (Hz, dB, 0 to 1, on/off, style name),
                         applied after the preset; may be repeated
  --oversampling F       1, 2, 4, 8 or 16 (default: the factor new plug-in instances use)
  --block N              processing block size in samples (default 512)
  --tail SECONDS         render this much longer than the input (default 0)
  --float                write 32-bit float WAV (default 24-bit)
  --stereo-out           render a mono file as mono in, stereo out (the plug-in processes the left channel)

Analysis (--analyze):
  --rate R               sample rate of the measurement in Hz (default 48000)
  --analyze-frequency HZ the test sine's frequency (default: the geometric centre of the band)

Each sine is measured through the plug-in's processor after every ramp and filter has settled, with its
latency compensated, by an FFT over 2^k samples, the fewest whose bins are at most 3 Hz wide (16384 at 44.1
and 48 kHz). The sine sits on an exact odd bin, so the window holds whole periods of it and of every product
(harmonic or aliased) and needs no shaping (rectangular): harmonics are read without leakage. The test sine
is moved to the nearest such bin. The sheet shows harmonics 2 to 10 in dBc and
the THD from them at -18, -12, -6 and 0 dBFS (harmonics at or above Nyquist are left out), the level curve
from -60 to +6 dBFS, the response from 20 Hz to 20 kHz at -40 dBFS, and the spectrum of a 7 kHz sine at
-6 dBFS with its non-harmonic (aliased) products and the worst of them at every oversampling factor.
SHEET.json, beside the sheet, holds the same numbers.

The output has the input's sample rate and, without --tail, its length: the oversampling latency is
compensated, so the output lines up sample for sample with the input. The output is written to a
temporary file and renamed when complete; the input is never overwritten.

Exit status: 0 success, 1 runtime failure (unreadable input, unwritable output, interrupted),
2 usage error (bad option, unknown parameter or preset, value out of range, output equal to input, a sheet
name without .png).
)";
}
} // namespace zundrel::render
