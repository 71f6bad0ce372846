#pragma once

#include "tools/render/Analysis.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

class QmSaturationPluginAudioProcessor;

// zundrel-render --analyze's measurements: test sines run through the plug-in's own processor, prepared as a host
// prepares it (mono in and out, blocks of 512 samples), with its latency compensated and every ramp, glide and
// filter settled before anything is measured.
namespace zundrel::render
{
inline constexpr std::array<double, 4> sheetLevelsDbfs{-18.0, -12.0, -6.0, 0.0};
inline constexpr double levelCurveLowestDbfs = -60.0;
inline constexpr double levelCurveHighestDbfs = 6.0;
inline constexpr double levelCurveStepDb = 3.0;
inline constexpr double responseLevelDbfs = -40.0;
inline constexpr double aliasingLevelDbfs = -6.0;
inline constexpr double defaultAliasingFrequency = 7000.0;
inline constexpr int highestHarmonic = 10;
inline constexpr std::size_t markedProducts = 8;
inline constexpr std::array<int, 5> oversamplingFactors{1, 2, 4, 8, 16};

// Settle time before the first measurement: longer than the longest crossfade ramp (0.6 s), the band edge's glide
// (about 0.5 s in blocks of 512) and the band filters' decay together.
inline constexpr double initialSettleSeconds = 1.5;

struct AnalysisRequest
{
    double sampleRate = 48000.0;
    std::optional<double> sineFrequency; // unset: the band's geometric centre
    double aliasingFrequency = defaultAliasingFrequency;
    double aliasingLevel = aliasingLevelDbfs;
    bool compareFactors = true; // also measure the aliasing tone at every other oversampling factor
};

using analysis::LevelPoint;

struct ResponsePoint
{
    double frequency = 0.0;
    double gainDb = 0.0;
};

struct FactorAliasing
{
    int factor = 1;
    analysis::Product worst;
};

struct AnalysisResult
{
    double sampleRate = 0.0;
    int length = 0; // transform length
    int oversampling = 1;
    double bandLow = 0.0;
    double bandHigh = 0.0;

    double sineFrequency = 0.0;
    int sineBin = 0;
    std::vector<LevelPoint> levelCurve; // from levelCurveLowestDbfs up; the sheet levels are among its points

    std::vector<ResponsePoint> response;

    double aliasingFrequency = 0.0;
    double aliasingLevel = 0.0;
    int aliasingBin = 0;
    std::vector<double> aliasingSpectrumDbc;      // per bin, 0 to Nyquist
    std::vector<analysis::Product> products;      // strongest first; the first is the worst
    std::vector<FactorAliasing> aliasingByFactor; // every factor, or only the measured one

    // The level-curve point measured at `inputDbfs` (one of sheetLevelsDbfs).
    const LevelPoint& at(double inputDbfs) const;
};

// The test sine's default frequency: the geometric centre of the band the processor's parameters select.
double bandCentre(QmSaturationPluginAudioProcessor& processor);

// The third-octave centres from 20 Hz to 20 kHz at which the small-signal response is measured.
std::vector<double> responseFrequencies();

// Measures the processor (already configured with its preset and values) at the request's rate. The
// oversampling factor is the processor's own; the aliasing comparison runs every factor and restores it.
// Returns nullopt with an error when cancel is set.
std::optional<AnalysisResult> measure(QmSaturationPluginAudioProcessor& processor, const AnalysisRequest& request,
                                      const std::atomic<bool>& cancel, std::string& error);
} // namespace zundrel::render
