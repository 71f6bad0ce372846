/*
 * Measures the processor with test sines. `measure` builds one list of tones: the level-curve
 * levels on the sine's bin, then one quiet tone per third-octave centre below Nyquist, then the
 * aliasing tone. `runTones` prepares the processor as a mono host would and plays the tones back
 * to back in one continuous signal. `measure` then reads the returned windows in that same order
 * through the analysis functions. Settling times come from the band parameters read off the
 * processor's parameter tree. Comparing factors calls `runTones` again per factor with only the
 * aliasing tone, then stores the measured factor back.
 */
#include "tools/render/Measurement.h"

#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"
#include "processor/PluginProcessor_FilterStage.h"
#include "tools/render/Options.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zundrel::render
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The third-octave centres of the audio band, as analysers label them.
constexpr std::array<double, 31> thirdOctaveCentres{20.0,   25.0,   31.5,   40.0,    50.0,    63.0,    80.0,   100.0,
                                                    125.0,  160.0,  200.0,  250.0,   315.0,   400.0,   500.0,  630.0,
                                                    800.0,  1000.0, 1250.0, 1600.0,  2000.0,  2500.0,  3150.0, 4000.0,
                                                    5000.0, 6300.0, 8000.0, 10000.0, 12500.0, 16000.0, 20000.0};

// A tone of one run: a sine on an exact bin, first played until the band filters have settled, then for one
// analysis window, then a little longer: with the latency compensated, the oversampler's filters make each output
// sample depend on a few input samples after it, so the window must end before the next tone starts.
struct Tone
{
    // The transform bin the tone is played on; the sine is built so that the window of length
    // samples holds exactly bin periods.
    int bin = 0;
    double amplitude = 0.0;
};

// Far longer than the oversampler's filters look ahead once its latency is compensated.
constexpr double guardSeconds = 0.05;

// dBFS to linear peak amplitude: -6 gives about 0.501, 0 gives 1 and -40 gives 0.01.
double amplitudeOf(double dbfs)
{
    return std::pow(10.0, dbfs / 20.0);
}

float parameter(QmSaturationPluginAudioProcessor& processor, const char* id)
{
    // Reads the parameter's current plain value straight from the tree's atomic; id must name a
    // parameter of the tree.
    return processor.apvts.getRawParameterValue(id)->load();
}

BandEdges bandOf(QmSaturationPluginAudioProcessor& processor)
{
    return bandEdges(parameter(processor, params::frequency), parameter(processor, params::bandwidth));
}

// Time for the slower band filter to decay by e^-16 (about -140 dB) after a change of its input: a second-order
// section at f with quality Q decays at the rate π·f/Q.
double filterSettleSeconds(QmSaturationPluginAudioProcessor& processor)
{
    constexpr double decayTimeConstants = 16.0;
    constexpr double oversamplerSettleSeconds = 0.05;
    const auto band = bandOf(processor);
    const double lowPassQ = resonanceToQ(parameter(processor, params::resonance));
    // The low edge is taken at a quality of 1. Example: low 100 Hz, high 2000 Hz and Q 2 give
    // max(3.18 ms, 0.32 ms), so 16 × 3.18 ms + 0.05 s ≈ 0.101 s.
    const double slowest = std::max(1.0 / (pi * band.low), lowPassQ / (pi * band.high));
    return oversamplerSettleSeconds + decayTimeConstants * slowest;
}

// Runs the tones through the processor, prepared for the rate and the factor, one after the other in one continuous
// signal, and returns each tone's analysis window of output (latency compensated).
std::optional<std::vector<std::vector<double>>> runTones(QmSaturationPluginAudioProcessor& processor, double sampleRate,
                                                         int factor, const std::vector<Tone>& tones, int length,
                                                         const std::atomic<bool>& cancel, std::string& error)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(juce::AudioChannelSet::mono());
    layout.outputBuses.add(juce::AudioChannelSet::mono());
    // A refusal of mono in and out ends the run before the processor is prepared.
    if (!processor.setBusesLayout(layout))
    {
        error = "the processor refused a mono layout";
        return std::nullopt;
    }
    processor.oversamplingFactor.store(factor);
    processor.setRateAndBufferSizeDetails(sampleRate, defaultBlockSize);
    processor.prepareToPlay(sampleRate, defaultBlockSize);
    // The latency is read after preparing at this rate and factor; a negative report counts as
    // none.
    const int latency = std::max(0, processor.getLatencySamples());

    // Counts round up so each stretch lasts at least its time: 0.101 s at 48 kHz is 4848 samples,
    // the 0.05 s guard 2400.
    const auto settle = static_cast<std::size_t>(std::ceil(filterSettleSeconds(processor) * sampleRate));
    const auto initial = static_cast<std::size_t>(std::ceil(initialSettleSeconds * sampleRate));
    const auto window = static_cast<std::size_t>(length);
    const auto guard = static_cast<std::size_t>(std::ceil(guardSeconds * sampleRate));

    // The input: each tone's phase counted from its own start, on its exact bin, so every window holds whole periods.
    std::vector<float> signal;
    std::vector<std::size_t> windowStarts;
    for (std::size_t t = 0; t < tones.size(); ++t)
    {
        // Only the first tone carries the initial settle for ramps and glides; later tones wait
        // only for the filters after the change of frequency and level.
        const auto played = (t == 0 ? initial : 0) + settle + window + guard;
        for (std::size_t i = 0; i < played; ++i)
        {
            // Reducing bin·i modulo the window length keeps the argument below 2π without changing
            // the sine, which repeats every length samples for a whole bin: bin 3, length 16384, i
            // = 10000 gives 30000 mod 16384 = 13616.
            const auto cycle = (static_cast<std::size_t>(tones[t].bin) * i) % window;
            signal.push_back(
                static_cast<float>(tones[t].amplitude * std::sin(2.0 * pi * static_cast<double>(cycle) / length)));
        }
        // The window ends guard samples before the tone does, so its output does not yet depend on
        // the next tone.
        windowStarts.push_back(signal.size() - guard - window);
    }

    // Output sample k is what the processor produced at k + latency.
    std::vector<float> output(signal.size());
    juce::AudioBuffer<float> block(1, defaultBlockSize);
    juce::MidiBuffer midi;
    // Latency extra zeros are pushed after the signal so its last samples reach the output; with
    // latency 37, processed sample 37 is stored as output 0 and the first 37 are dropped.
    const std::size_t processed = signal.size() + static_cast<std::size_t>(latency);
    for (std::size_t position = 0; position < processed; position += defaultBlockSize)
    {
        // Cancellation is checked once per block, so a run stops within one block of the flag
        // being set.
        if (cancel.load())
        {
            error = "interrupted";
            return std::nullopt;
        }
        const auto frames = static_cast<int>(std::min<std::size_t>(defaultBlockSize, processed - position));
        // The last block may be shorter; the buffer keeps its allocation and is not cleared, since
        // every sample is written next.
        block.setSize(1, frames, false, false, true);
        for (int i = 0; i < frames; ++i)
        {
            const auto index = position + static_cast<std::size_t>(i);
            block.setSample(0, i, index < signal.size() ? signal[index] : 0.0f);
        }
        processor.processBlock(block, midi);
        for (int i = 0; i < frames; ++i)
        {
            const auto index = position + static_cast<std::size_t>(i);
            if (index >= static_cast<std::size_t>(latency))
                output[index - static_cast<std::size_t>(latency)] = block.getSample(0, i);
        }
    }

    // One window per tone, in the order of tones, which measure relies on when reading them back.
    std::vector<std::vector<double>> windows;
    for (const auto start : windowStarts)
        windows.emplace_back(output.begin() + static_cast<std::ptrdiff_t>(start),
                             output.begin() + static_cast<std::ptrdiff_t>(start + window));
    return windows;
}
} // namespace

const LevelPoint& AnalysisResult::at(double inputDbfs) const
{
    // Matches within 1e-9 dB because the curve's levels are built by repeated addition; a level
    // not on the curve throws std::out_of_range.
    for (const auto& point : levelCurve)
        if (std::abs(point.inputDbfs - inputDbfs) < 1.0e-9)
            return point;
    throw std::out_of_range("no level-curve point at the requested level");
}

double bandCentre(QmSaturationPluginAudioProcessor& processor)
{
    const auto band = bandOf(processor);
    // Geometric mean of the band edges: 100 Hz and 1600 Hz give 400 Hz.
    return std::sqrt(static_cast<double>(band.low) * static_cast<double>(band.high));
}

std::vector<double> responseFrequencies()
{
    return {thirdOctaveCentres.begin(), thirdOctaveCentres.end()};
}

std::optional<AnalysisResult> measure(QmSaturationPluginAudioProcessor& processor, const AnalysisRequest& request,
                                      const std::atomic<bool>& cancel, std::string& error)
{
    AnalysisResult result;
    const double rate = request.sampleRate;
    const int length = analysis::transformLength(rate);
    // Response tones are kept only on bins below this one.
    const int nyquistBin = length / 2;
    result.sampleRate = rate;
    result.length = length;
    result.oversampling = processor.oversamplingFactor.load();
    const auto band = bandOf(processor);
    result.bandLow = band.low;
    result.bandHigh = band.high;

    // Both frequencies are moved to the bin nearestOddBin returns, and the frequencies stored are
    // those of the bins actually played.
    result.sineBin = analysis::nearestOddBin(request.sineFrequency.value_or(bandCentre(processor)), rate, length);
    result.sineFrequency = analysis::binFrequency(result.sineBin, rate, length);
    result.aliasingBin = analysis::nearestOddBin(request.aliasingFrequency, rate, length);
    result.aliasingFrequency = analysis::binFrequency(result.aliasingBin, rate, length);

    std::vector<Tone> tones;
    std::vector<double> levels;
    // -60 to +6 dBFS in 3 dB steps gives 23 levels; the 1e-9 slack keeps +6 despite rounding of
    // the running sum, and -18, -12, -6 and 0 fall on this grid, as at requires.
    for (double level = levelCurveLowestDbfs; level <= levelCurveHighestDbfs + 1.0e-9; level += levelCurveStepDb)
    {
        levels.push_back(level);
        tones.push_back({result.sineBin, amplitudeOf(level)});
    }
    std::vector<double> responseAt;
    for (const double frequency : responseFrequencies())
    {
        // Each centre is rounded to a bin, raised to at least lowestToneBin and kept only below
        // Nyquist, so at 22050 Hz the centres from 12.5 kHz up are dropped.
        const int bin = std::max(analysis::lowestToneBin, static_cast<int>(std::lround(frequency * length / rate)));
        if (bin < nyquistBin)
        {
            responseAt.push_back(analysis::binFrequency(bin, rate, length));
            tones.push_back({bin, amplitudeOf(responseLevelDbfs)});
        }
    }
    result.aliasingLevel = request.aliasingLevel;
    // Kept by name so the comparison runs can replay this tone alone at another factor.
    const Tone aliasingTone{result.aliasingBin, amplitudeOf(request.aliasingLevel)};
    tones.push_back(aliasingTone);

    const auto windows = runTones(processor, rate, result.oversampling, tones, length, cancel, error);
    if (!windows)
        return std::nullopt;

    // next walks the windows in the order the tones were pushed: levels, then response, then the
    // aliasing tone last.
    std::size_t next = 0;
    for (const double level : levels)
    {
        result.levelCurve.push_back(
            analysis::measureLevelPoint((*windows)[next++], result.sineBin, level, highestHarmonic));
    }
    for (const double frequency : responseAt)
    {
        const auto spectrum = analysis::amplitudeSpectrum((*windows)[next++]);
        // The stored bin frequency rounds back to the bin played; the gain is that bin's amplitude
        // over the input amplitude of 0.01 at -40 dBFS.
        const int bin = static_cast<int>(std::lround(frequency * length / rate));
        result.response.push_back(
            {frequency, analysis::toDb(spectrum[static_cast<std::size_t>(bin)] / amplitudeOf(responseLevelDbfs))});
    }

    const auto spectrum = analysis::amplitudeSpectrum((*windows)[next]);
    // Every bin is expressed relative to the fundamental's bin, so the fundamental itself reads 0
    // dBc.
    const double fundamental = spectrum[static_cast<std::size_t>(result.aliasingBin)];
    for (const double amplitude : spectrum)
        result.aliasingSpectrumDbc.push_back(analysis::toDb(amplitude / fundamental));
    result.products = analysis::nonHarmonicProducts(spectrum, result.aliasingBin, markedProducts);

    for (const int factor : oversamplingFactors)
    {
        // Each entry starts with the main run's strongest product, or an empty Product if there is
        // none; that value stands for the measured factor, and without compareFactors only that
        // entry is kept.
        FactorAliasing entry{factor, result.products.empty() ? analysis::Product{} : result.products.front()};
        if (factor != result.oversampling && !request.compareFactors)
            continue;
        if (factor != result.oversampling)
        {
            // Replays only the aliasing tone with the processor prepared at this factor; as the
            // run's first tone it gets the initial settle, and only the strongest product is asked
            // for.
            const auto other = runTones(processor, rate, factor, {aliasingTone}, length, cancel, error);
            if (!other)
                return std::nullopt;
            const auto products =
                analysis::nonHarmonicProducts(analysis::amplitudeSpectrum(other->front()), result.aliasingBin, 1);
            entry.worst = products.empty() ? analysis::Product{} : products.front();
        }
        result.aliasingByFactor.push_back(entry);
    }
    // runTones left the last compared factor stored, so the measured one is stored back.
    processor.oversamplingFactor.store(result.oversampling);
    return result;
}
} // namespace zundrel::render
