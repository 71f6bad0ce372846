#include <gtest/gtest.h>

#include "tests/unit/EngineScript.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The whole engine's output, byte for byte, against hashes recorded from an earlier build: the engine script
// (EngineScript.h) for every style, both mix topologies, clipping off, hard and soft, every oversampling factor and the
// three layouts. Any change to how the engine computes that alters one bit of output or of the published levels
// changes a hash (every NaN counts as the same value).
//
// Set ZUNDREL_WRITE_ENGINE_FIXTURE=1 to rewrite the fixture from the current build (only when an output change is
// intended). To see how far such a change moves the output, run the build before it with
// ZUNDREL_SAVE_ENGINE_OUTPUT=FILE, then the build with it with ZUNDREL_COMPARE_ENGINE_OUTPUT=FILE: the test prints the
// largest difference of the output samples and of the levels, per case and overall.

namespace
{
using zundrel::test::ScriptCase;
using zundrel::test::ScriptOutput;

const char* const fixturePath = ZUNDREL_SOURCE_DIR "/tests/unit/fixtures/engine_output_hashes.txt";

// 64-bit FNV-1a over raw bytes.
struct Hash
{
    std::uint64_t value = 1469598103934665603ull;

    void add(float sample)
    {
        // Which NaN an operation returns depends on its operand order, which the compiler may swap; any NaN counts
        // as the same value.
        if (std::isnan(sample))
            sample = std::numeric_limits<float>::quiet_NaN();
        unsigned char bytes[sizeof(float)];
        std::memcpy(bytes, &sample, sizeof(float));
        for (auto byte : bytes)
            value = (value ^ byte) * 1099511628211ull;
    }
};

std::uint64_t hashOf(const ScriptOutput& output)
{
    Hash hash;
    for (size_t block = 0; block < output.blocks.size(); ++block)
    {
        for (float sample : output.blocks[block])
            hash.add(sample);
        hash.add(output.levels[2 * block]);
        hash.add(output.levels[2 * block + 1]);
    }
    return hash.value;
}

std::map<std::string, std::string> readFixture()
{
    std::map<std::string, std::string> hashes;
    std::ifstream file(fixturePath);
    std::string name, hash;
    while (file >> name >> hash)
        hashes[name] = hash;
    return hashes;
}

std::string hex(std::uint64_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// Every output value of every case in a row, levels after each block's samples, as raw floats.
std::vector<float> flatten(const ScriptOutput& output)
{
    std::vector<float> values;
    for (size_t block = 0; block < output.blocks.size(); ++block)
    {
        values.insert(values.end(), output.blocks[block].begin(), output.blocks[block].end());
        values.push_back(output.levels[2 * block]);
        values.push_back(output.levels[2 * block + 1]);
    }
    return values;
}

// Largest differences of the output samples and of the levels (dB) between two renderings of the script; NaN against
// NaN counts as equal, NaN against a number as infinite.
struct Differences
{
    double samples = 0.0;
    double levels = 0.0;
};

double difference(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) == std::isnan(b) ? 0.0 : std::numeric_limits<double>::infinity();
    if (a == b)
        return 0.0;
    return std::abs(static_cast<double>(a) - static_cast<double>(b));
}

Differences compare(const ScriptOutput& output, const std::vector<float>& saved, size_t& offset)
{
    Differences largest;
    for (size_t block = 0; block < output.blocks.size(); ++block)
    {
        for (float sample : output.blocks[block])
            largest.samples = std::max(largest.samples, difference(sample, saved[offset++]));
        for (size_t level = 0; level < 2; ++level)
            largest.levels = std::max(largest.levels, difference(output.levels[2 * block + level], saved[offset++]));
    }
    return largest;
}

std::string dbfs(double difference)
{
    std::ostringstream text;
    text << difference << " (" << (difference > 0.0 ? 20.0 * std::log10(difference) : -HUGE_VAL) << " dBFS)";
    return text.str();
}

// With ZUNDREL_SAVE_ENGINE_OUTPUT or ZUNDREL_COMPARE_ENGINE_OUTPUT set: saves the outputs, or prints how far they lie
// from the saved ones.
void saveOrCompare(const std::vector<ScriptCase>& cases, const std::vector<ScriptOutput>& outputs)
{
    if (const char* path = std::getenv("ZUNDREL_SAVE_ENGINE_OUTPUT"))
    {
        std::ofstream file(path, std::ios::binary);
        for (const auto& output : outputs)
        {
            const auto values = flatten(output);
            file.write(reinterpret_cast<const char*>(values.data()),
                       static_cast<std::streamsize>(values.size() * sizeof(float)));
        }
        std::cout << "engine output saved to " << path << '\n';
    }
    if (const char* path = std::getenv("ZUNDREL_COMPARE_ENGINE_OUTPUT"))
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<float> saved;
        float value;
        while (file.read(reinterpret_cast<char*>(&value), sizeof value))
            saved.push_back(value);

        size_t total = 0;
        for (const auto& output : outputs)
            total += flatten(output).size();
        ASSERT_EQ(saved.size(), total) << "the saved output is of another script: " << path;

        size_t offset = 0;
        Differences overall;
        for (size_t i = 0; i < cases.size(); ++i)
        {
            const auto largest = compare(outputs[i], saved, offset);
            std::cout << cases[i].name() << " samples " << dbfs(largest.samples) << " levels " << largest.levels
                      << " dB\n";
            overall.samples = std::max(overall.samples, largest.samples);
            overall.levels = std::max(overall.levels, largest.levels);
        }
        std::cout << "largest difference: samples " << dbfs(overall.samples) << ", levels " << overall.levels
                  << " dB\n";
    }
}
} // namespace

TEST(EngineFixture, OutputIsByteIdenticalToTheRecordedOutput)
{
#if !(defined(__x86_64__) || defined(_M_X64))
    GTEST_SKIP() << "the recorded output is that of x86-64 builds";
#endif
    const auto cases = zundrel::test::scriptCases();
    std::vector<ScriptOutput> outputs;
    for (const auto& c : cases)
        outputs.push_back(zundrel::test::renderScript(c));
    saveOrCompare(cases, outputs);

    if (std::getenv("ZUNDREL_WRITE_ENGINE_FIXTURE") != nullptr)
    {
        std::ofstream file(fixturePath);
        for (size_t i = 0; i < cases.size(); ++i)
            file << cases[i].name() << ' ' << hex(hashOf(outputs[i])) << '\n';
        GTEST_SKIP() << "fixture written to " << fixturePath;
    }

    const auto expected = readFixture();
    ASSERT_EQ(expected.size(), cases.size()) << "fixture missing or incomplete: " << fixturePath;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto found = expected.find(cases[i].name());
        ASSERT_NE(found, expected.end()) << cases[i].name();
        EXPECT_EQ(hex(hashOf(outputs[i])), found->second) << cases[i].name();
    }
}
