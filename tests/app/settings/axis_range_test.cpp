/*
 * Checks the chart's magnitude range arithmetic, the mapping of language tags to supported
 * locales, the sample rate labels and the stored form of the saved settings. The range and locale
 * tests call plain functions with tables of inputs. The save test writes through the service into
 * a preference store in a temporary folder and reads the raw JSON back.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "screens/landing/settings/landing_settings_panel.h"
#include "services/landing_settings_service.h"
#include "utils/chart_layout.h"

namespace quorvalen {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(AxisRangeUtilities, AutomaticRangeSpansTheFifthToNinetyFifthPercentileWithMargins) {
    // With four values the percentiles sit at positions 0.05 × 3 = 0.15 and 0.95 × 3 = 2.85, which
    // interpolate to -27 and 8.5. A margin of 6 on each side gives -33 and 14.5.
    EXPECT_EQ(autoMagnitudeAxisRange({-30, -10, 0, 10}, {-20, 20}), (MagnitudeAxisRange{-33.0, 14.5}));
    // Fewer than two finite values: the current range made valid.
    const MagnitudeAxisRange broken{11, 10};
    // Non-finite values do not count, so the last list holds one usable value. The reversed range
    // 11 to 10 has its centre at 10.5 and comes back 3 wide around it, 9 to 12.
    for (const std::vector<double>& values :
         {std::vector<double>{}, std::vector<double>{5.0}, std::vector<double>{kNaN, kInf, -kInf, 3.0}})
        EXPECT_EQ(autoMagnitudeAxisRange(values, broken), (MagnitudeAxisRange{9.0, 12.0}));
}

TEST(AxisRangeUtilities, PresetsKeepTheCentreAndAreCutAtTheLimits) {
    EXPECT_EQ(magnitudeAxisRangeFromPreset({-20, 20}, 120), (MagnitudeAxisRange{-60, 60}));
    // The centre is 170, so a span of 120 would reach from 110 to 230. The top is cut to 194 and
    // the bottom stays, so the result is narrower than the preset. A span of zero or less leaves
    // the range alone.
    EXPECT_EQ(magnitudeAxisRangeFromPreset({150, 190}, 120), (MagnitudeAxisRange{110, 194}));
    for (double span : {0.0, -40.0}) EXPECT_EQ(magnitudeAxisRangeFromPreset({-20, 20}, span), (MagnitudeAxisRange{-20, 20}));
}

TEST(AxisRangeUtilities, PercentileInterpolatesAndClampsItsFraction) {
    struct Case {
        std::vector<double> sorted;
        double fraction;
        double expected;
    };
    // The position is the fraction, held to 0 to 1, times the last index: 0.5 × 3 = 1.5 lies
    // midway between 2 and 3. An empty list gives 0.
    const Case cases[] = {
        {{}, 0.5, 0.0},           {{7.0}, 0.0, 7.0},          {{7.0}, 0.95, 7.0},        {{7.0}, 3.0, 7.0},
        {{1, 2, 3, 5}, 0.5, 2.5}, {{1, 2, 3, 5}, -1.0, 1.0}, {{1, 2, 3, 5}, 2.0, 5.0}, {{1, 2, 3, 5}, 1.0 / 3, 2.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(percentile(c.sorted, c.fraction), c.expected) << c.fraction;
}

TEST(SupportedLocale, LanguageDecidesAndTheCountryIsIgnored) {
    // Languages without a translation of their own, here French and German, fall back to Brazilian
    // Portuguese.
    const std::pair<const char*, AppLocale> cases[] = {
        {"pt_PT", AppLocale::brazilianPortuguese()}, {"fr", AppLocale::brazilianPortuguese()},
        {"de", AppLocale::brazilianPortuguese()},    {"en_GB", AppLocale::english()},
        {"es_MX", AppLocale::spanish()},             {"EN", AppLocale::english()},
    };
    for (const auto& [tag, expected] : cases)
        EXPECT_EQ(normalizeSupportedLocale(AppLocale::fromTag(tag)), expected) << tag;
}

TEST(InterfaceFormat, RatesAreLabelledInKilohertzWithACommaAndZeroIsTheSystemFormat) {
    syncActiveLocale(AppLocale::english());
    EXPECT_EQ(LandingSettingsPanel::interfaceRateLabel(48000), "48 kHz");
    EXPECT_EQ(LandingSettingsPanel::interfaceRateLabel(44100), "44,1 kHz");
    EXPECT_EQ(LandingSettingsPanel::interfaceRateLabel(0), "Windows'");
    EXPECT_EQ(LandingSettingsPanel::interfaceRates(), (QList<int>{48000, 44100, 0}));
}

// The five saves of the settings screen, each one key with its stored form.
TEST(SettingsSaves, EachSaveWritesItsKeyInItsStoredForm) {
    QTemporaryDir dir;
    PreferenceStore store(dir.filePath("prefs.json"));
    store.load();
    const LandingSettingsService service(store);
    service.saveInterfaceSampleRate(44100);
    service.saveDelayMeasurementVolume(1.7);
    service.saveDelayCalculation(DelayCalculationId::m6);
    service.saveSwapSidebars(true);
    const CalibrationReadResult profile = MicrophoneCalibrationProfile::fromText("100 1\n1000 0\n", "mic.txt");
    ASSERT_TRUE(profile.ok());
    service.saveMicrophoneCalibration(*profile.profile);

    EXPECT_EQ(store.getJson("interface_sample_rate"), nlohmann::json(44100));
    // The volume of 1.7 was cut to 1.0 before it was stored.
    EXPECT_EQ(store.getJson("delay_measurement_volume"), nlohmann::json(1.0));
    EXPECT_EQ(store.getJson("delay_calculation"), nlohmann::json("m6"));
    EXPECT_EQ(store.getJson("swapSidebars"), nlohmann::json(true));
    const std::optional<nlohmann::json> text = store.getJson("microphone_calibration_profile");
    ASSERT_TRUE(text && text->is_string());
    // The profile is stored as a string that itself holds JSON, so it needs a second parse and
    // must then equal the original.
    EXPECT_EQ(MicrophoneCalibrationProfile::fromJson(text->get<std::string>()).profile, profile.profile);
    service.saveDelayCalculation(DelayCalculationId::m5);
    EXPECT_EQ(store.getJson("delay_calculation"), nlohmann::json("m5"));
}

}  // namespace
}  // namespace quorvalen
