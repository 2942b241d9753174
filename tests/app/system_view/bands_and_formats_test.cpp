/*
 * Checks the plain functions behind the system view: places on the frequency ruler, the bands made
 * from filters, the colours of roles and the texts for numbers. They are called directly with
 * values, so no app, window or clock is needed.
 */
#include <gtest/gtest.h>

#include "screens/system_view/model/via_band.h"
#include "screens/system_view/system_view_colors.h"
#include "screens/system_view/system_view_format.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen::testing {
namespace {

SystemViaFilter cut(double hz, double dbPerOctave) { return {hz, QStringLiteral("LR"), dbPerOctave}; }

// The ruler is logarithmic from 20 Hz to 20 kHz, log10(hz / 20) / 3, so 200 Hz gives 1/3. Values
// outside, zero and negative ones included, are held at the ends. An octave is log10(2) / 3 =
// 0.100343.
TEST(Ruler, FractionsOfTheThreeDecades) {
    const std::pair<double, double> cases[] = {{0.0, 0.0}, {-5.0, 0.0}, {20.0, 0.0},      {200.0, 1.0 / 3},
                                               {2000.0, 2.0 / 3}, {20000.0, 1.0}, {96000.0, 1.0}};
    for (const auto& [hz, fraction] : cases) EXPECT_NEAR(rulerFractionOf(hz), fraction, 1e-12) << hz;
    EXPECT_NEAR(octaveOnRuler, 0.100343, 1e-6);
}

TEST(Ruler, EdgesAndBands) {
    SystemVia via;
    via.highPass = cut(80.0, 24.0);
    const auto band = ViaBand::of(via);
    ASSERT_TRUE(band);
    // 80 Hz is two octaves above 20 Hz, hence 0.2007. At 24 dB per octave the skirt reaches one
    // octave further out, to 0.1003.
    EXPECT_NEAR(band->low.cut, 0.2007, 1e-4);
    EXPECT_NEAR(band->low.skirt, 0.1003, 1e-4);
    // Without a low-pass the band runs to the end of the ruler.
    EXPECT_EQ(band->high, (BandEdge{1.0, 1.0}));

    // A gentler slope reaches further: from 40 Hz at 12 dB the skirt would pass the left end and
    // is held at 0. At 48 dB it reaches only half an octave, here upwards.
    EXPECT_EQ(edgeOf(cut(40.0, 12.0), 0).skirt, 0.0);
    EXPECT_NEAR(edgeOf(cut(2000.0, 48.0), 1).skirt, 2.0 / 3 + octaveOnRuler / 2, 1e-12);

    SystemVia uneven;
    uneven.unevenSettings = {SystemSetting::highPass, SystemSetting::lowPass};
    // Uneven cuts give no band at all, whereas a way without filters gets the full width.
    EXPECT_FALSE(ViaBand::of(uneven));
    EXPECT_EQ(ViaBand::of(SystemVia{}), (ViaBand{{0.0, 0.0}, {1.0, 1.0}}));
}

TEST(Ruler, CutFrequenciesOnceAndAscending) {
    SystemVia low, high;
    low.lowPass = cut(2000.0, 24.0);
    low.highPass = cut(40.0, 24.0);
    high.highPass = cut(2000.0, 24.0);
    // Both ways cut at 2000 Hz, which is listed once.
    EXPECT_EQ(cutFrequenciesOf({low, high}), (QList<double>{40.0, 2000.0}));
}

TEST(RoleColours, FixedAndThemed) {
    EXPECT_EQ(viaColorOf("grave").rgba(), 0xFFF21CC0u);
    // Empty and unknown keys share one grey; the ink colour for a role also depends on the theme.
    EXPECT_EQ(viaColorOf("").rgba(), 0xFF9A9AA2u);
    EXPECT_EQ(viaColorOf("Sub").rgba(), 0xFF9A9AA2u);  // exact keys only
    EXPECT_EQ(viaInkOf("tweeter", QuorvalenTheme::lightColors()).rgba(), 0xFF075CA0u);
    EXPECT_EQ(viaInkOf("sub", QuorvalenTheme::darkColors()).rgba(), 0xFFE0AC12u);
    EXPECT_EQ(viaInkOf("other", QuorvalenTheme::lightColors()).rgba(), 0xFF5A5A62u);
}

TEST(SystemViewFormatTexts, NumbersInTheLocale) {
    // Language tags are accepted with a hyphen or an underscore.
    const SystemViewFormat en("en"), pt("pt-BR"), es("es_ES");
    struct Case {
        QString text;
        QString expected;
    };
    // Halves round away from zero, and a gain that rounds to zero loses its minus sign. The unit
    // is chosen before rounding: 999.6 stays in Hz and reads "1000 Hz", while 1000 reads "1 kHz".
    // Only the kHz texts drop trailing zeros.
    const Case cases[] = {
        {en.gain(-3.5), "-3.50 dB"},
        {en.gain(0), "0.00 dB"},
        {en.gain(-0.001), "0.00 dB"},
        {en.gain(0.125), "0.13 dB"},
        {en.gain(-0.125), "-0.13 dB"},
        {pt.delay(1.25), "1,25 ms"},
        {es.delay(-2), "-2,00 ms"},
        {en.frequency(80), "80 Hz"},
        {en.frequency(99.6), "100 Hz"},
        {en.frequency(999.6), "1000 Hz"},
        {en.frequency(1000), "1 kHz"},
        {en.frequency(2500), "2.5 kHz"},
        {pt.frequency(12500), "12,5 kHz"},
        {en.frequency(12345), "12.35 kHz"},
        {en.distance(1500), QString::fromUtf8("1500 mm · 1.50 m")},
        {en.distance(343), QString::fromUtf8("343 mm · 0.34 m")},
        {pt.distance(343), QString::fromUtf8("343 mm · 0,34 m")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace quorvalen::testing
