#pragma once

#include <cstddef>
#include <vector>

// The measurement maths of zundrel-render --analyze: test-sine frequencies on exact FFT bins, amplitude spectra,
// harmonic levels, THD and the search for non-harmonic (aliased) products. Nothing here knows the processor; the
// functions take samples and return numbers.
//
// Every test sine sits exactly on an odd bin b of an N-point transform, and is measured once it is periodic in the
// N samples (every ramp and filter settled). Then every product of the processor, harmonic or aliased, lies
// exactly on a bin too (k·b folded at the sample rate), so the transform needs no window: each bin holds exactly
// one product's amplitude, with no leakage from its neighbours. Since N is a power of two and b odd, no alias
// ever lands on a harmonic's bin.
namespace zundrel::render::analysis
{
// Bins next to DC that are kept clear of test tones and products.
inline constexpr int lowestToneBin = 4;

// Largest bin spacing the transform length is chosen for.
inline constexpr double maxBinWidthHz = 3.0;

// The transform length for a rate: the smallest power of two whose bins are no wider than maxBinWidthHz
// (16384 at 44.1 and 48 kHz).
int transformLength(double sampleRate);

double binFrequency(int bin, double sampleRate, int length);

// The odd bin nearest to `frequency`, kept clear of DC and below the Nyquist bin.
int nearestOddBin(double frequency, double sampleRate, int length);

// Peak amplitudes of the sinusoids in `samples` (length a power of two, whole periods of every component), per bin
// from 0 to length/2, so a sine of amplitude A on a bin reads A there (DC reads its value).
std::vector<double> amplitudeSpectrum(const std::vector<double>& samples);

// Amplitude ratio to decibels; zero and below give the floor.
inline constexpr double floorDb = -300.0;
double toDb(double ratio);

// The levels of a sine's harmonics in dB relative to its fundamental (dBc): one entry per order from 2 to
// highestOrder whose frequency lies below Nyquist; orders at or above Nyquist are left out.
struct Harmonics
{
    double fundamental = 0.0; // amplitude
    std::vector<double> dbc;  // orders 2, 3, ... below Nyquist
    double thdPercent = 0.0;  // from the orders in dbc
};

Harmonics measureHarmonics(const std::vector<double>& spectrum, int fundamentalBin, int highestOrder);

// One point of a level curve: what an output holds of a test sine played at inputDbfs.
struct LevelPoint
{
    double inputDbfs = 0.0;
    double fundamentalDbfs = 0.0; // the output's component at the test frequency
    double totalDbfs = 0.0;       // the whole output, sine-referenced
    Harmonics harmonics;
};

LevelPoint measureLevelPoint(const std::vector<double>& output, int sineBin, double inputDbfs, int highestOrder);

// Total harmonic distortion in percent from amplitudes relative to the fundamental (in dBc).
double thdPercent(const std::vector<double>& harmonicsDbc);

// A spectral line that is neither the fundamental, one of its harmonics below Nyquist nor DC: a product of a
// harmonic above Nyquist folded back (aliasing) or of anything else that is not a harmonic.
struct Product
{
    int bin = 0;
    int order = 0; // the harmonic order k whose alias falls on this bin (k·bin folded at the sample rate)
    double dbc = floorDb;
};

// The `count` strongest non-harmonic lines (local maxima of the spectrum other than DC, the fundamental and its
// harmonics below Nyquist), strongest first.
std::vector<Product> nonHarmonicProducts(const std::vector<double>& spectrum, int fundamentalBin, std::size_t count);

// The smallest harmonic order k >= 2 whose alias, k·fundamentalBin folded into 0..length/2, is `bin`
// (fundamentalBin odd, length a power of two, so exactly one k in 1..length/2 exists).
int aliasOrder(int bin, int fundamentalBin, int length);

// The sine-referenced level of a signal in dB (a full-scale sine reads 0 dB): 20·log10(√2 · RMS).
double sineReferencedLevelDb(const std::vector<double>& samples);
} // namespace zundrel::render::analysis
