// The style kernel for AVX2, compiled with -mavx2 and without floating-point contraction (see CMakeLists.txt), so
// that it rounds exactly like the SSE2 kernel; it is called only on processors that report AVX2.

#if defined(__x86_64__)
// Code this unit shares with others by name must not be built for AVX2 here: the linker keeps one copy of each
// inline function, and the baseline code would run this unit's on any processor. Templates on the instruction set
// are this unit's own; xsimd 8 has two plain inline functions in its sine's range reduction, renamed here so that
// this unit's copies get names of their own (the test avx2_unit_keeps_its_code checks the object file).
#define __ieee754_rem_pio2 zundrelAvx2Ieee754RemPio2
#define __kernel_rem_pio2 zundrelAvx2KernelRemPio2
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
