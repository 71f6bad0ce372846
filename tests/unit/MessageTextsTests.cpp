/*
 * Checks the editor's message texts: how numbers are printed (a general form with up to six
 * significant digits that switches to an exponent for large values, and a fixed form with one
 * decimal), the knob status messages and the round trip from a knob's value text back to its
 * value, style messages by index with a fallback for indices out of range, the switch and clipping
 * messages, and the opacity fade step. One test installs a global locale with a decimal comma to
 * show that none of this formatting changes with it.
 */
#include <gtest/gtest.h>

#include "editor/MessageTexts.h"

#include <locale>
#include <string>
#include <vector>

namespace
{
namespace messages = zundrel::messages;
using messages::Knob;

TEST(MessageTexts, NumberFormats)
{
    const std::vector<std::pair<float, const char*>> general{{29.0f, "29"},         {8.66142f, "8.66142"},
                                                             {100.0f, "100"},       {0.0f, "0"},
                                                             {66.1417f, "66.1417"}, {1234567.0f, "1.23457e+06"}};
    for (const auto& [x, text] : general)
        EXPECT_EQ(messages::generalNumber(x), text) << x;

    // A tie rounds to even: -0.25 is exact in binary and prints as -0.2, while 0.05f lies slightly
    // above 0.05 and prints as 0.1.
    const std::vector<std::pair<float, const char*>> fixed{
        {1.91f, "1.9"}, {-6.0f, "-6.0"}, {6.0f, "6.0"}, {0.05f, "0.1"}, {-0.25f, "-0.2"}};
    for (const auto& [x, text] : fixed)
        EXPECT_EQ(messages::oneDecimal(x), text) << x;
}

// A decimal comma and digit grouping, as a host's global locale may have them.
struct CommaDecimals : std::numpunct<char>
{
    // A comma as the decimal point: 6.0 would print as "6,0" if the formatting used the global
    // locale.
    char do_decimal_point() const override { return ','; }
    // Groups of three digits joined by a dot: 19000 would print as "19.000" under this locale.
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(MessageTexts, NumbersIgnoreTheHostsLocale)
{
    // The std::locale takes ownership of the new facet. The previous global locale is kept so it
    // can be restored at the end; the checks use EXPECT rather than ASSERT, so a failure still
    // reaches the restore and does not leave the comma locale in place for later tests.
    const auto previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    EXPECT_EQ(messages::oneDecimal(-6.0f), "-6.0");
    EXPECT_EQ(messages::generalNumber(8.66142f), "8.66142");
    EXPECT_EQ(messages::knobMessage(Knob::bandwidth, 19000.0f), "Bandwidth 19000 Hz");
    EXPECT_NEAR(messages::knobValueFromText(Knob::outputGain, "-6.0 dB"), -6.0f, 1e-6f);
    std::locale::global(previous);
}

TEST(MessageTexts, KnobMessages)
{
    struct Case
    {
        Knob knob;
        float value;
        const char* message;
    };
    // Frequency is rounded to whole hertz, with a half going up (20.5 gives 21). Resonance, mix
    // and drive are fractions shown as percentages (0.29 gives 29 %), and output gain is shown in
    // dB with one decimal.
    const std::vector<Case> cases{
        {Knob::frequency, 439.6f, "Frequency 440 Hz"},
        {Knob::frequency, 20.5f, "Frequency 21 Hz"},
        {Knob::bandwidth, 19000.0f, "Bandwidth 19000 Hz"},
        {Knob::resonance, 0.0866142f, "Resonance 8.66142 %"},
        {Knob::mix, 0.29f, "Mix 29 %"},
        {Knob::drive, 1.0f, "Drive 100 %"},
        {Knob::outputGain, -6.0f, "Output Gain -6.0 dB"},
        {Knob::outputGain, 1.91f, "Output Gain 1.9 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messages::knobMessage(c.knob, c.value), c.message);
}

TEST(MessageTexts, KnobValueTextReadsBack)
{
    const std::vector<std::pair<Knob, float>> values{{Knob::frequency, 440.0f}, {Knob::resonance, 0.29f},
                                                     {Knob::mix, 0.5f},         {Knob::drive, 0.83f},
                                                     {Knob::outputGain, -6.0f}, {Knob::bandwidth, 19000.0f}};
    // Each value printed by knobValueText must parse back to within 1e-6, across every knob's
    // unit.
    for (const auto& [knob, value] : values)
        EXPECT_NEAR(messages::knobValueFromText(knob, messages::knobValueText(knob, value)), value, 1e-6f)
            << messages::knobName(knob);
    // The parser accepts a leading space, a plus sign and a unit written straight after the
    // number.
    EXPECT_NEAR(messages::knobValueFromText(Knob::outputGain, " +2.5dB"), 2.5f, 1e-6f);
    // Text with no number in it gives 0.
    EXPECT_EQ(messages::knobValueFromText(Knob::frequency, "loud"), 0.0f);
}

TEST(MessageTexts, StyleMessagesByIndex)
{
    const std::vector<std::pair<const char*, const char*>> expected{
        {"Radiant Curve saturation", "Radiant Curve Saturation"},
        {"Thermal Tone saturation", "Thermal Tone Saturation"},
        {"Warm Wave saturation", "Warm Wave Saturation"},
        {"Sunset haze saturation", "Sunset Haze Saturation"},
        {"Blaze harmonic saturation", "Blaze Harmonic Saturation"},
        {"Summertime saturation", "Summertime Saturation"},
        {"Sizzle saturation", "Sizzle Saturation"}};
    // Seven styles, indices 0 to 6: the click message keeps the word "saturation" in lower case,
    // while the change message uses title case.
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(messages::styleClickMessage(i), expected[static_cast<std::size_t>(i)].first);
        EXPECT_EQ(messages::styleChangeMessage(i), expected[static_cast<std::size_t>(i)].second);
    }
    // Any index outside 0..6, negative or too large, gets the change message of index 2.
    for (const int outside : {-1, 7, 100})
        EXPECT_EQ(messages::styleChangeMessage(outside), "Warm Wave Saturation") << outside;
}

TEST(MessageTexts, SwitchAndClippingMessages)
{
    EXPECT_EQ(messages::bypassMessage(true), "Plugin active");
    EXPECT_EQ(messages::bypassMessage(false), "Plugin bypassed");
    EXPECT_EQ(messages::prePostFilterMessage(true), "Pre filter");
    EXPECT_EQ(messages::prePostFilterMessage(false), "Post filter");
    EXPECT_EQ(messages::clipCurveMessage(true, true), "Hard clipping on");
    EXPECT_EQ(messages::clipCurveMessage(true, false), "Soft clipping on");
    // With clipping disabled, the curve argument has no effect on the text.
    EXPECT_EQ(messages::clipCurveMessage(false, true), "Enable clipping in Settings");
    EXPECT_EQ(messages::clipCurveMessage(false, false), "Enable clipping in Settings");
    EXPECT_EQ(messages::clippingFlagMessage(1.0f), "Clipping now enabled");
    // A value of 0.5 already counts as disabled; only 1.0 is shown as enabled here.
    EXPECT_EQ(messages::clippingFlagMessage(0.5f), "Clipping now disabled");
}

TEST(MessageTexts, FadeSteps)
{
    // Each step does not subtract a fixed amount: 0.8 loses 0.002, but 0.4 loses 0.003.
    EXPECT_FLOAT_EQ(messages::fadedOpacity(0.8f), 0.798f);
    EXPECT_FLOAT_EQ(messages::fadedOpacity(0.4f), 0.397f);
    // A small opacity drops exactly to 0, and 0 stays 0, so a fade ends at exactly zero.
    EXPECT_EQ(messages::fadedOpacity(0.002f), 0.0f);
    EXPECT_EQ(messages::fadedOpacity(0.0f), 0.0f);
}
} // namespace
