// The style kernel for AVX2, compiled with -mavx2 and without floating-point contraction (see CMakeLists.txt), so
// that it rounds exactly like the SSE2 kernel; it is called only on processors that report AVX2.

#if defined(__x86_64__)
#include "PluginProcessor_SaturationKernel.h"

namespace zundrel::kernel
{
void styleBlockAvx2(const StyleParams& p, const float* in, float* out, int numSamples) noexcept
{
    styleBlock<xsimd::avx2>(p, in, out, numSamples);
}

void filterBandAndStyleAvx2(BandFilterPass& pass, const StyleParams& p, float* const* band, float* const* styled,
                            int numChannels, int numFrames) noexcept
{
    filterBandAndStyle<xsimd::avx2>(pass, p, band, styled, numChannels, numFrames);
}
} // namespace zundrel::kernel
#endif
