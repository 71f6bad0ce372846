/*
 * Runs the band filters and the style stage over one working block. On x86-64, each call builds a
 * BandFilterPass over the filters and hands it to a kernel that interleaves the filter steps with
 * the style work: the AVX2 kernel when engineUsesAvx2() reports it, the SSE2 one otherwise. The
 * baseline entry point always takes the SSE2 kernel. On other processors, the whole band is
 * filtered first and then styled channel by channel.
 */
#include "PluginProcessor_BandAndStyle.h"

#if defined(__x86_64__)
#include "PluginProcessor_SaturationKernel.h"
#endif

namespace zundrel
{
#if defined(__x86_64__)
namespace
{
using Kernel = void (*)(BandFilterPass&, const StyleParams&, float* const*, float* const*, int, int) noexcept;

void run(Kernel kernel, BandFilter& lowPass, BandFilter& highPass, const StyleParams& p, const float* const* in,
         float* const* band, float* const* styled, int numChannels, int numFrames) noexcept
{
    // With no frames or no channels, it returns before a pass is built, so the filters' states
    // stay as they were.
    if (numFrames <= 0 || numChannels <= 0)
        return;

    BandFilterPass pass(lowPass, highPass, in, band, numChannels);
    kernel(pass, p, band, styled, numChannels, numFrames);
}
} // namespace

void filterBandAndStyle(BandFilter& lowPass, BandFilter& highPass, const StyleParams& p, const float* const* in,
                        float* const* band, float* const* styled, int numChannels, int numFrames) noexcept
{
    // The kernel is chosen on every call, so the result follows whatever engineUsesAvx2() reports
    // at that moment.
    const Kernel chosen = engineUsesAvx2() ? kernel::filterBandAndStyleAvx2 : kernel::filterBandAndStyle<xsimd::sse2>;
    run(chosen, lowPass, highPass, p, in, band, styled, numChannels, numFrames);
}

void filterBandAndStyleBaseline(BandFilter& lowPass, BandFilter& highPass, const StyleParams& p, const float* const* in,
                                float* const* band, float* const* styled, int numChannels, int numFrames) noexcept
{
    run(kernel::filterBandAndStyle<xsimd::sse2>, lowPass, highPass, p, in, band, styled, numChannels, numFrames);
}
#else
void filterBandAndStyle(BandFilter& lowPass, BandFilter& highPass, const StyleParams& p, const float* const* in,
                        float* const* band, float* const* styled, int numChannels, int numFrames) noexcept
{
    // filterBand already snaps the filters' states to zero, so the style stage reads a finished
    // band for every channel.
    filterBand(lowPass, highPass, in, band, numChannels, numFrames);
    for (int channel = 0; channel < numChannels; ++channel)
        applyStyleBlock(p, band[channel], styled[channel], numFrames);
}

void filterBandAndStyleBaseline(BandFilter& lowPass, BandFilter& highPass, const StyleParams& p, const float* const* in,
                                float* const* band, float* const* styled, int numChannels, int numFrames) noexcept
{
    filterBandAndStyle(lowPass, highPass, p, in, band, styled, numChannels, numFrames);
}
#endif
} // namespace zundrel
