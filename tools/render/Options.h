#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of zundrel-render, parsed without touching any file or the processor.
namespace zundrel::render
{
enum class Command
{
    Render,
    Batch,
    ListPresets,
    ListParameters,
    Analyze,
    Help,
    Version
};

// One --set as typed: the parameter ID and the value text, checked later against the parameter table.
struct Assignment
{
    std::string id;
    std::string value;
};

inline constexpr int defaultBlockSize = 512;
inline constexpr int maxBlockSize = 65536;
inline constexpr double maxTailSeconds = 3600.0;
inline constexpr double defaultAnalysisRate = 48000.0;
inline constexpr double minAnalysisRate = 22050.0;
inline constexpr double maxAnalysisRate = 384000.0;
inline constexpr double minAnalysisFrequency = 20.0;

struct Options
{
    Command command = Command::Render;
    std::string input;  // a file, or a folder with --batch
    std::string output; // a file, or a folder with --batch; the sheet (.png) with --analyze
    std::optional<std::string> preset;
    std::vector<Assignment> assignments;
    std::optional<int> oversampling; // unset: the factor a new plug-in instance uses (its settings file)
    int blockSize = defaultBlockSize;
    double tailSeconds = 0.0;
    bool floatOutput = false;
    bool stereoOut = false;
    double analysisRate = defaultAnalysisRate;
    std::optional<double> analysisFrequency; // unset: the band's geometric centre
};

struct ParsedArguments
{
    Options options;
    std::string error; // empty when the arguments are valid

    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Options may come before, between or after the positional
// arguments, as "--name value" or "--name=value"; "--" ends the options.
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

std::string usageText();

// Whole-string numbers in the classic locale; nullopt for anything else (empty, trailing text, out of range).
std::optional<int> parseInteger(const std::string& text);
std::optional<double> parseNumber(const std::string& text);
} // namespace zundrel::render
