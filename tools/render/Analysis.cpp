/*
 * Turns rendered samples into single-sided amplitude spectra and reads distortion off them.
 * transformLength picks a power-of-two length, which fft requires, and nearestOddBin places a test
 * tone on a bin of that length. amplitudeSpectrum feeds measureHarmonics and nonHarmonicProducts,
 * which give levels relative to the fundamental bin in dB clamped at floorDb by toDb.
 * measureLevelPoint combines one spectrum's harmonics with the signal's sine-referenced total
 * level.
 */
#include "tools/render/Analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace zundrel::render::analysis
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// In-place iterative radix-2 transform in double precision; the size is a power of two.
void fft(std::vector<std::complex<double>>& data)
{
    const std::size_t n = data.size();
    // Bit-reversal reordering: j is i with its bits reversed, kept by a reversed binary increment,
    // and only pairs with i < j swap so each pair swaps once.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    // Butterfly stages of size 2, 4, … n, each joining halves already transformed by the previous
    // stage.
    for (std::size_t size = 2; size <= n; size <<= 1)
    {
        const std::size_t half = size / 2;
        // Twiddles from the exact angle of each index, not by repeated multiplication, so rounding does not build up.
        for (std::size_t k = 0; k < half; ++k)
        {
            const double angle = -2.0 * pi * static_cast<double>(k) / static_cast<double>(size);
            const std::complex<double> w(std::cos(angle), std::sin(angle));
            for (std::size_t start = 0; start < n; start += size)
            {
                const auto odd = w * data[start + k + half];
                data[start + k + half] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

} // namespace

int transformLength(double sampleRate)
{
    // Starting at 1024 and doubling keeps the length a power of two, which fft requires.
    int length = 1024;
    while (sampleRate / length > maxBinWidthHz)
        length *= 2;
    return length;
}

double binFrequency(int bin, double sampleRate, int length)
{
    return bin * sampleRate / length;
}

int nearestOddBin(double frequency, double sampleRate, int length)
{
    const double exact = frequency * length / sampleRate;
    // For example, exact 10.4 or 11.9 both give bin 11, and exact 12.0 gives 13.
    const int bin = 2 * static_cast<int>(std::floor(exact / 2.0)) + 1; // the odd bin within 1 of exact
    const int lowest = lowestToneBin + 1;
    const int highest = length / 2 - 1;
    // The clamp keeps the bin above lowestToneBin and below the Nyquist bin length / 2.
    return std::clamp(bin, lowest, highest);
}

std::vector<double> amplitudeSpectrum(const std::vector<double>& samples)
{
    std::vector<std::complex<double>> data(samples.begin(), samples.end());
    fft(data);

    const auto length = static_cast<double>(samples.size());
    std::vector<double> amplitudes(samples.size() / 2 + 1);
    for (std::size_t bin = 0; bin < amplitudes.size(); ++bin)
        amplitudes[bin] = (bin == 0 || bin + 1 == amplitudes.size() ? 1.0 : 2.0) * std::abs(data[bin]) / length;
    return amplitudes;
}

double toDb(double ratio)
{
    return ratio > 0.0 ? std::max(floorDb, 20.0 * std::log10(ratio)) : floorDb;
}

Harmonics measureHarmonics(const std::vector<double>& spectrum, int fundamentalBin, int highestOrder)
{
    Harmonics harmonics;
    harmonics.fundamental = spectrum[static_cast<std::size_t>(fundamentalBin)];
    const int nyquistBin = static_cast<int>(spectrum.size()) - 1;
    // Orders at or past Nyquist are left out: with Nyquist bin 512 and fundamental 101, orders 2
    // to 5 are measured and 606 is not.
    for (int order = 2; order <= highestOrder && order * fundamentalBin < nyquistBin; ++order)
        harmonics.dbc.push_back(
            toDb(spectrum[static_cast<std::size_t>(order * fundamentalBin)] / harmonics.fundamental));
    harmonics.thdPercent = thdPercent(harmonics.dbc);
    return harmonics;
}

LevelPoint measureLevelPoint(const std::vector<double>& output, int sineBin, double inputDbfs, int highestOrder)
{
    LevelPoint point;
    point.inputDbfs = inputDbfs;
    point.harmonics = measureHarmonics(amplitudeSpectrum(output), sineBin, highestOrder);
    point.fundamentalDbfs = toDb(point.harmonics.fundamental);
    point.totalDbfs = sineReferencedLevelDb(output);
    return point;
}

double thdPercent(const std::vector<double>& harmonicsDbc)
{
    double sum = 0.0;
    for (const double dbc : harmonicsDbc)
        sum += std::pow(10.0, dbc / 10.0);
    return 100.0 * std::sqrt(sum);
}

int aliasOrder(int bin, int fundamentalBin, int length)
{
    const auto folded = [&](long long order)
    {
        // Reflecting the wrapped bin about Nyquist gives where a harmonic folds: with length 1024
        // and fundamental 101, order 6 (606) lands on 418.
        const auto wrapped = static_cast<int>((order * fundamentalBin) % length);
        return wrapped <= length / 2 ? wrapped : length - wrapped;
    };
    for (int order = 2; order <= length; ++order)
        if (folded(order) == bin)
            return order;
    return 0;
}

std::vector<Product> nonHarmonicProducts(const std::vector<double>& spectrum, int fundamentalBin, std::size_t count)
{
    const int nyquistBin = static_cast<int>(spectrum.size()) - 1;
    const int length = 2 * nyquistBin;
    const double fundamental = spectrum[static_cast<std::size_t>(fundamentalBin)];
    const auto harmonic = [&](int bin) { return bin % fundamentalBin == 0; };

    std::vector<Product> products;
    for (int bin = 1; bin < nyquistBin; ++bin)
    {
        const double level = spectrum[static_cast<std::size_t>(bin)];
        // Strictly above the left neighbour but only not below the right, so a flat pair reports
        // its first bin once.
        const bool peak = level > spectrum[static_cast<std::size_t>(bin - 1)] &&
                          level >= spectrum[static_cast<std::size_t>(bin + 1)] && level > 0.0;
        if (peak && !harmonic(bin))
            products.push_back({bin, 0, toDb(level / fundamental)});
    }
    // The stable sort keeps equal levels in ascending bin order, and alias orders are searched
    // only for the products kept.
    std::stable_sort(products.begin(), products.end(),
                     [](const Product& a, const Product& b) { return a.dbc > b.dbc; });
    if (products.size() > count)
        products.resize(count);
    for (auto& product : products)
        product.order = aliasOrder(product.bin, fundamentalBin, length);
    return products;
}

double sineReferencedLevelDb(const std::vector<double>& samples)
{
    double sum = 0.0;
    for (const double sample : samples)
        sum += sample * sample;
    // Twice the mean square, square-rooted, makes a full-scale sine read 0 dB: amplitude 1 gives
    // mean square 0.5, hence 1.
    return samples.empty() ? floorDb : toDb(std::sqrt(2.0 * sum / static_cast<double>(samples.size())));
}
} // namespace zundrel::render::analysis
