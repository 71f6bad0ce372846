#include "processor/PluginProcessor_SaturationAlgos.h"

#if defined(__x86_64__)
#include "processor/PluginProcessor_SaturationKernel.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

using namespace zundrel;

namespace
{
constexpr double pi = 3.141592653589793;

// Straightforward double-precision evaluation of the seven curves, written independently of the engine's code.
double sgn(double s)
{
    return s > 0 ? 1.0 : (s < 0 ? -1.0 : 0.0);
}

double refH(double s, double d)
{
    return 0.844 * s + 0.16 * std::tanh((2 * std::sin(0.2 * s) + 1) * (28 * d + 3) * s);
}

double refW(double s, double d, double c)
{
    return (1 + 0.7 * d) * (s + 0.0314159 * pi * std::tanh(c * d * s));
}

double referenceStyle(int style, double s, double d, double k)
{
    switch (style)
    {
    case 0:
        return s > 0 ? k * (1 - 0.3 * d) * refW(s, d, 20) : k * (1 - 0.3 * d) * refH(s, d);
    case 1:
        return k * (1 - 0.3 * d) * refH(s, d);
    case 2:
        return 0.5 * k * ((1 - 0.3 * d) * refH(s, d) + refW(s, d, 14));
    case 3:
    {
        const auto t = std::tanh((0.2 + 0.4 * d) * (s + (2 * d - 1) * std::pow(std::abs(s), 3)));
        return (k / 5) * (t + (0.5 * d + 1.5) * std::sin(15 * t));
    }
    case 4:
    {
        const auto dp = std::max(0.3, d);
        const auto A = (8 * (dp + 1) + 2) * 2.1 * dp;
        const auto core = 0.2 * std::tanh(A * s) + 0.4 * sgn(s) * std::log(1 + A * std::abs(s)) +
                          0.4 * sgn(s) * (1 - std::exp(-A * std::abs(s)));
        auto level = dp > 0.7 ? k - (dp - 0.7) : k;
        level = std::max(0.0, level);
        return core * 0.25 * (1 - 0.1 * dp) * level;
    }
    case 5:
        return k * (1 + 0.7 * d) * (s + 0.0314159 * std::sin(pi * std::tanh(14 * d * s)));
    default:
    {
        const auto k5 = k / 5;
        const auto kk = d < 0.7 ? k5 + 0.5 * (0.7 - d) : k5;
        const auto q = 4 * d;
        const auto P = (4.0 / 15.0) * s / (1 + std::abs(q * s)) + (4.0 / 15.0) * s * std::sin(pi * q) +
                       (4.0 / 15.0) * (92 * d * s) * std::tanh(pi * q) + 2.5 * d * std::sin(12.5 * d * s);
        return P / (2 - k5) * (1 - 0.45 * d) * kk;
    }
    }
}

std::vector<float> testInputs()
{
    std::vector<float> inputs;
    for (int i = -2048; i <= 2048; ++i)
        inputs.push_back(static_cast<float>(i) / 512.0f);
    for (float s : {1.0e-7f, -1.0e-7f, 3.0e-4f, -3.0e-4f, 0.123456f, -0.987654f, 3.999f, -3.999f})
        inputs.push_back(s);
    return inputs;
}

const std::vector<float> inputGains{0.0f, 0.1f, 0.3f, 0.5f, 0.6f, 0.7f, 0.8267717f, 0.95f, 1.0f};
} // namespace

#if defined(__x86_64__)
namespace
{
template <class T>
auto bitsOf(T value)
{
    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every window of the batch's width over `values`, so that batches lying wholly in a shortcut's range and batches
// straddling its edge both occur: `ours` and `library` give the same bits in every lane.
template <class Batch, class Ours, class Library>
void expectSameBitsAsLibrary(const std::vector<typename Batch::value_type>& values, Ours ours, Library library)
{
    using T = typename Batch::value_type;
    constexpr auto width = Batch::size;
    for (std::size_t first = 0; first + width <= values.size(); ++first)
    {
        alignas(64) T lanes[width];
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), width, lanes);
        const auto batch = Batch::load_aligned(lanes);
        alignas(64) T fromOurs[width];
        alignas(64) T fromLibrary[width];
        ours(batch).store_aligned(fromOurs);
        library(batch).store_aligned(fromLibrary);
        for (std::size_t lane = 0; lane < width; ++lane)
            ASSERT_EQ(bitsOf(fromOurs[lane]), bitsOf(fromLibrary[lane])) << "at " << lanes[lane];
    }
}

template <class T>
std::vector<T> specialValues()
{
    constexpr T infinity = std::numeric_limits<T>::infinity();
    return {T(0),
            T(-0.0),
            std::numeric_limits<T>::denorm_min(),
            -std::numeric_limits<T>::min(),
            T(1.0e-30),
            infinity,
            -infinity,
            std::numeric_limits<T>::quiet_NaN(),
            T(1.0e6),
            T(-3.0e4)};
}

// The kernel's sine is xsimd's, in single and double precision: zeros, subnormals, infinities, NaN, both sides of
// +-pi/4 and far beyond.
template <class Batch>
void expectSineOfIsLibrarySine()
{
    using T = typename Batch::value_type;
    const T quarterPi = xsimd::constants::pio4<Batch>().get(0);
    constexpr T infinity = std::numeric_limits<T>::infinity();

    auto values = specialValues<T>();
    for (T v : {quarterPi, std::nextafter(quarterPi, infinity), std::nextafter(quarterPi, T(0))})
        values.insert(values.end(), {v, -v});
    for (int i = -4000; i <= 4000; ++i)
        values.push_back(static_cast<T>(i) * T(0.00025));
    for (int i = -300; i <= 300; ++i)
        values.push_back(static_cast<T>(i) * T(0.37));
    expectSameBitsAsLibrary<Batch>(
        values, [](Batch x) { return kernel::sineOf(x); }, [](Batch x) { return xsimd::sin(x); });
}
} // namespace

TEST(Styles, KernelTranscendentalsAreTheLibrarysBitForBit)
{
    expectSineOfIsLibrarySine<xsimd::batch<float, xsimd::sse2>>();
    expectSineOfIsLibrarySine<xsimd::batch<double, xsimd::sse2>>();

    // The tangent's shortcut for |x| >= 10: its edge, the range below it, and a stride through every float above.
    using F = xsimd::batch<float, xsimd::sse2>;
    auto values = specialValues<float>();
    for (float v : {10.0f, std::nextafter(10.0f, 0.0f), std::nextafter(10.0f, 20.0f)})
        values.insert(values.end(), {v, -v});
    for (int i = -2000; i <= 2000; ++i)
        values.push_back(static_cast<float>(i) * 0.006f);
    for (std::uint32_t bits = bitsOf(9.5f); bits < bitsOf(std::numeric_limits<float>::infinity()); bits += 997)
    {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.insert(values.end(), {v, -v});
    }
    expectSameBitsAsLibrary<F>(
        values, [](F x) { return kernel::tanhOf<xsimd::sse2>(x); }, [](F x) { return xsimd::tanh(x); });
}

// "Radiant Curve" takes one tangent for a batch of both signs: every lane as the W curve (s > 0) or the H curve
// (otherwise) of its own gives it, for every drive, in windows that mix signs, zeros of both signs, NaN, infinities,
// lanes below -1.5 (H's double-precision sine) and arguments beyond the tangent's shortcut at 10.
TEST(Styles, RadiantCurveOfBothSignsIsEachCurvesBitForBit)
{
    using F = xsimd::batch<float, xsimd::sse2>;
    auto values = specialValues<float>();
    for (float v : {0.01f, 0.3f, 1.2f, 1.6f, 2.618f, 3.5f, 40.0f})
        values.insert(values.end(), {v, -v, -v, v});
    const auto inputs = testInputs();
    for (std::size_t i = 0; i < inputs.size(); i += 7)
        values.insert(values.end(), {inputs[i], -inputs[inputs.size() - 1 - i]});

    // Which NaN comes out depends on operand order, as everywhere in the engine; any NaN counts as the same.
    const auto anyNaN = [](F v) { return xsimd::select(xsimd::isnan(v), F(std::nanf("")), v); };
    for (auto g : inputGains)
    {
        const auto p = makeStyleParams(0, styleDrive(0, g));
        expectSameBitsAsLibrary<F>(
            values, [&](F s) { return anyNaN(kernel::radiantCurve<xsimd::sse2>(p, s)); },
            [&](F s)
            {
                return anyNaN(xsimd::select(s > F(0.0f), F(p.hScale) * kernel::wCurve<xsimd::sse2>(p, s),
                                            F(p.hScale) * kernel::hCurve<xsimd::sse2>(p, s)));
            });
    }
}
#endif

// The engine's curves against the double-precision evaluation. The engine rounds to single precision in the places
// the curves are defined to, so agreement is to a few single-precision steps of the output.
TEST(Styles, ScalarFormsMatchIndependentEvaluation)
{
    for (int style = 0; style < numSaturationStyles; ++style)
        for (auto g : inputGains)
        {
            const auto d = styleDrive(style, g);
            for (auto s : testInputs())
            {
                const auto expected = referenceStyle(style, s, d, styleGain);
                const auto actual = applyStyle(style, s, d, styleGain);
                EXPECT_NEAR(actual, expected, 2.0e-6 + 1.0e-6 * std::abs(expected))
                    << "style " << style << " drive " << d << " s " << s;
            }
        }
}

// The SIMD block evaluation within 1e-6 of the scalar forms for |s| <= 4, for odd block lengths and in place; the
// AVX2 path, where the processor has it, gives exactly the baseline's results.
TEST(Styles, BlockEvaluationMatchesScalarForms)
{
    const auto inputs = testInputs();
    for (int style = 0; style < numSaturationStyles; ++style)
        for (auto g : inputGains)
        {
            const auto d = styleDrive(style, g);
            const auto params = makeStyleParams(style, d);

            for (int length : {static_cast<int>(inputs.size()), 1, 3, 7})
            {
                std::vector<float> block(inputs.begin(), inputs.begin() + length);
                applyStyleBlockBaseline(params, block.data(), block.data(), length);
                for (int i = 0; i < length; ++i)
                    ASSERT_NEAR(block[(size_t)i], applyStyle(style, inputs[(size_t)i], d, styleGain), 1.0e-6)
                        << "style " << style << " drive " << d << " s " << inputs[(size_t)i];

                std::vector<float> dispatched(inputs.begin(), inputs.begin() + length);
                applyStyleBlock(params, dispatched.data(), dispatched.data(), length);
                ASSERT_EQ(dispatched, block) << "style " << style << " drive " << d;
            }
        }
}

TEST(Styles, ZeroStaysExactlyZero)
{
    for (int style = 0; style < numSaturationStyles; ++style)
        for (auto g : inputGains)
        {
            const auto d = styleDrive(style, g);
            EXPECT_EQ(applyStyle(style, 0.0f, d, styleGain), 0.0f);

            std::vector<float> zeros(13, 0.0f);
            applyStyleBlock(makeStyleParams(style, d), zeros.data(), zeros.data(), 13);
            for (auto y : zeros)
                EXPECT_EQ(y, 0.0f) << "style " << style << " drive " << d;
        }
}

TEST(Styles, WorkedValues)
{
    for (float s : {-2.0f, -0.5f, 0.25f, 1.0f, 3.0f})
    {
        // Drive 0: "Thermal Tone" is 0.85 H with 3 s inside the tanh, "Summertime" is 0.85 s exactly, and
        // "Radiant Curve" too for positive s.
        const double thermal = 0.85 * (0.844 * s + 0.16 * std::tanh((2 * std::sin(0.2 * s) + 1) * 3 * s));
        EXPECT_NEAR(thermalTone(s, 0.0f, styleGain), thermal, 1.0e-6);
        EXPECT_EQ(summertime(s, 0.0f, styleGain), 0.85f * s);
        if (s > 0)
        {
            EXPECT_EQ(radiantCurve(s, 0.0f, styleGain), 0.85f * s);
        }

        // "Sunset Haze" at drive 0.5 loses its cubic term.
        const double t = std::tanh(0.4 * s);
        EXPECT_NEAR(sunsetHaze(s, 0.5f, styleGain), 0.17 * (t + 1.75 * std::sin(15 * t)), 1.0e-6);

        // "Blaze Harmonic": A = 7.812 at drive 0 (d' = 0.3), A = 37.8 with level 0.55 at drive 1.
        const auto blaze = [s](double A, double dp, double level)
        {
            const double a = std::abs(s), sg = s > 0 ? 1.0 : -1.0;
            return (0.2 * std::tanh(A * s) + 0.4 * sg * std::log(1 + A * a) + 0.4 * sg * (1 - std::exp(-A * a))) *
                   0.25 * (1 - 0.1 * dp) * level;
        };
        EXPECT_NEAR(blazeHarmonic(s, 0.0f, styleGain), blaze(7.812, 0.3, 0.85), 1.0e-6);
        EXPECT_NEAR(blazeHarmonic(s, 1.0f, styleGain), blaze(37.8, 1.0, 0.55), 1.0e-6);
    }

    // "Sizzle" drives at 1.22 times the input gain; at full drive kk is 0.17.
    EXPECT_FLOAT_EQ(styleDrive(sizzleStyle, 1.0f), 1.22f);
    EXPECT_EQ(styleDrive(3, 0.5f), 0.5f);
    const auto p = makeStyleParams(sizzleStyle, 1.22f);
    EXPECT_FLOAT_EQ(p.sizzleLevel, 0.17f);
}

TEST(Styles, StyleValueMapsToIndex)
{
    for (int i = 0; i < numSaturationStyles; ++i)
        EXPECT_EQ(styleIndexFromValue(static_cast<float>(i)), i);
    EXPECT_EQ(styleIndexFromValue(2.5f), 0);
    EXPECT_EQ(styleIndexFromValue(-1.0f), 0);
}

namespace
{
int stepsUntilDone(zundrel::LinearRamp& ramp)
{
    int steps = 0;
    while (ramp.isSmoothing())
    {
        ramp.getNextValue();
        ++steps;
    }
    return steps;
}
} // namespace

TEST(StyleCrossfade, FirstBlockFadesInFromTheUnsaturatedBand)
{
    zundrel::LinearRamp ramp;
    float lastStyle = -1.0f, previousStyle = -1.0f;

    armStyleCrossfade({ramp, lastStyle, previousStyle}, 0.0f, 959);
    EXPECT_EQ(lastStyle, 0.0f);
    EXPECT_EQ(previousStyle, -1.0f);
    EXPECT_TRUE(ramp.isSmoothing());
    EXPECT_EQ(ramp.getCurrentValue(), 0.0f);

    // The outgoing signal of the first fade is the band itself.
    const std::vector<float> band{0.5f, -0.25f, 0.0f};
    std::vector<float> old(3);
    applyOutgoingStyleBlock(makeOutgoingStyle(previousStyle, 0.8f), band.data(), old.data(), 3);
    EXPECT_EQ(old, band);

    EXPECT_EQ(stepsUntilDone(ramp), 959);
}

TEST(StyleCrossfade, SameStyleArmsNothing)
{
    zundrel::LinearRamp ramp;
    float lastStyle = 3.0f, previousStyle = 1.0f;
    armStyleCrossfade({ramp, lastStyle, previousStyle}, 3.0f, 959);
    EXPECT_FALSE(ramp.isSmoothing());
    EXPECT_EQ(previousStyle, 1.0f);
}

TEST(StyleCrossfade, SecondChangeRestartsFromTheIncomingStyle)
{
    zundrel::LinearRamp ramp;
    float lastStyle = 2.0f, previousStyle = -1.0f;
    armStyleCrossfade({ramp, lastStyle, previousStyle}, 5.0f, 959);
    for (int i = 0; i < 100; ++i)
        ramp.getNextValue();

    armStyleCrossfade({ramp, lastStyle, previousStyle}, 6.0f, 959);
    EXPECT_EQ(previousStyle, 5.0f);
    EXPECT_EQ(lastStyle, 6.0f);
    EXPECT_EQ(ramp.getCurrentValue(), 0.0f);
    EXPECT_EQ(stepsUntilDone(ramp), 959);
}

TEST(StyleCrossfade, BlendAdvancesPerSampleAndEndsOnTheNewStyle)
{
    zundrel::LinearRamp ramp;
    ramp.reset(4);
    ramp.setCurrentAndTargetValue(0.0f);
    ramp.setTargetValue(1.0f);

    // Steps 0.25, 0.5, 0.75 blend; the fourth step ends the ramp and gives the new style alone.
    EXPECT_FLOAT_EQ(crossfadeStyles(ramp, 1.0f, -1.0f), -0.5f);
    EXPECT_FLOAT_EQ(crossfadeStyles(ramp, 1.0f, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(crossfadeStyles(ramp, 1.0f, -1.0f), 0.5f);
    EXPECT_EQ(crossfadeStyles(ramp, 1.0f, -1.0f), 1.0f);
    EXPECT_EQ(crossfadeStyles(ramp, 1.0f, -1.0f), 1.0f);
}
