/*
 * Checks the way from stored preferences to a LandingSettingsSnapshot and back, with a real store
 * on a file in a temporary folder. Values go into the store first and then through the service's
 * load, which corrects single values or falls back to the whole default snapshot; the save calls
 * go the other way. The fixture and the service work on the same store, so a test can change it
 * directly and see what the service makes of it. The last test makes writes fail, to pin down
 * which saves throw.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <limits>

#include "core/storage/preference_store.h"
#include "services/landing_settings_service.h"

using namespace quorvalen;
using Json = nlohmann::json;

namespace {

// A preference store in a temporary folder, filled before the service reads it.
class LandingSettingsTest : public ::testing::Test {
protected:
    // The values must be a JSON object, since the iterator's key() works on objects only. Keys are
    // added or overwritten, so whatever an earlier call stored is still there when load runs.
    LandingSettingsSnapshot loadWith(const Json& values) {
        for (auto it = values.begin(); it != values.end(); ++it) store.setJson(it.key(), it.value());
        return service.load();
    }

    // The order matters: members are built from top to bottom, so the folder exists before the
    // store takes its path, and the store before the service takes it. They are destroyed in
    // reverse, so the folder goes last.
    QTemporaryDir dir;
    PreferenceStore store{dir.filePath("prefs.json")};
    LandingSettingsService service{store};
};

}  // namespace

TEST_F(LandingSettingsTest, AnEmptyStoreLoadsTheDefaults) {
    const LandingSettingsSnapshot s = service.load();
    EXPECT_EQ(s, LandingSettingsSnapshot::defaults());
    // Comparing with defaults() alone would pass for whatever it returns, so literals pin some of
    // the values. Colours run alpha, red, green, blue: 0xFFFF8C00 is opaque with red 255, green
    // 140 and blue 0.
    EXPECT_EQ(s.magnitudeCurveColor.rgba(), 0xFFFF8C00u);
    EXPECT_EQ(s.phaseCurveColor.rgba(), 0xFF00E5FFu);
    EXPECT_EQ(s.interfaceSampleRate, 48000);
    EXPECT_DOUBLE_EQ(s.preferredChartHeightFraction, 0.72);
}

TEST_F(LandingSettingsTest, StoredValuesAreNormalisedOnLoad) {
    struct Case {
        Json values;
        std::function<void(const LandingSettingsSnapshot&)> check;
        const char* what;
    };
    // Out-of-range fractions move to a bound (volume 1.4 to 1.0, pane 0.9 to 0.82), while
    // unaccepted choices fall back to a fixed one ("m1" to m5, rate 96000 to 48000). A fallback
    // key counts only when the main one is absent: fraction 0.3 beside height 900 gives 0.45, not
    // the 1.0 that height 900 gives alone. The colour 4278190335 is 0xFF0000FF, too large for a
    // signed 32-bit integer.
    const std::vector<Case> cases = {
        {{{"analysis_mode", "tfInternalRef"}}, [](auto& s) { EXPECT_EQ(s.analysisMode, LandingAnalysisMode::tfInternalRef); }, "mode"},
        {{{"analysis_mode", "TFINTERNALREF"}}, [](auto& s) { EXPECT_EQ(s.analysisMode, LandingAnalysisMode::tfDual); }, "mode case"},
        {{{"analysis_fft_size", 16384}}, [](auto& s) { EXPECT_EQ(s.fftSize, 8192); }, "fft"},
        {{{"analysis_fft_size", 4096}}, [](auto& s) { EXPECT_EQ(s.fftSize, 4096); }, "fft kept"},
        {{{"generator_volume", 0.8}}, [](auto& s) { EXPECT_DOUBLE_EQ(s.delayMeasurementVolume, 0.8); }, "volume fallback"},
        {{{"delay_measurement_volume", 1.4}, {"generator_volume", 0.2}}, [](auto& s) { EXPECT_DOUBLE_EQ(s.delayMeasurementVolume, 1.0); }, "volume clamp"},
        {{{"preferred_chart_height", 440}}, [](auto& s) { EXPECT_DOUBLE_EQ(s.preferredChartHeightFraction, 0.725); }, "legacy height"},
        {{{"preferred_chart_height", 900}}, [](auto& s) { EXPECT_DOUBLE_EQ(s.preferredChartHeightFraction, 1.0); }, "legacy height high"},
        {{{"preferred_chart_height_fraction", 0.3}, {"preferred_chart_height", 900}}, [](auto& s) { EXPECT_DOUBLE_EQ(s.preferredChartHeightFraction, 0.45); }, "fraction wins"},
        {{{"wide_charts_pane_fraction", 0.9}}, [](auto& s) { EXPECT_DOUBLE_EQ(s.wideChartsPaneFraction, 0.82); }, "pane"},
        {{{"interface_sample_rate", 96000}}, [](auto& s) { EXPECT_EQ(s.interfaceSampleRate, 48000); }, "rate"},
        {{{"interface_sample_rate", 0}}, [](auto& s) { EXPECT_EQ(s.interfaceSampleRate, 0); }, "rate zero"},
        {{{"magnitude_coherence_threshold", 1.5}}, [](auto& s) { EXPECT_DOUBLE_EQ(s.magnitudeCoherenceThreshold, 1.0); }, "threshold"},
        {{{"delay_calculation", "m6"}}, [](auto& s) { EXPECT_EQ(s.delayCalculation, DelayCalculationId::m6); }, "delay m6"},
        {{{"delay_calculation", "m1"}}, [](auto& s) { EXPECT_EQ(s.delayCalculation, DelayCalculationId::m5); }, "delay m1"},
        {{{"magnitude_curve_color", 4278190335LL}}, [](auto& s) { EXPECT_EQ(s.magnitudeCurveColor.rgba(), 0xFF0000FFu); }, "colour"},
        {{{"microphone_calibration_profile", "{broken"}}, [](auto& s) { EXPECT_FALSE(s.microphoneCalibration); }, "calibration"},
        {{{"microphone_calibration_profile", R"({"fileName":"mic.txt","points":[{"frequencyHz":1000,"correctionDb":-1.5}]})"}},
         [](auto& s) { ASSERT_TRUE(s.microphoneCalibration); EXPECT_EQ(s.microphoneCalibration->fileName(), "mic.txt"); }, "calibration read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // loadWith never removes anything, so without this the keys of earlier rows would reach
        // the later ones.
        for (const auto& key : store.keys()) store.remove(key);
        // An ASSERT inside a check returns from that lambda only, so the remaining rows still run.
        c.check(loadWith(c.values));
    }
}

// A wrong type is not repaired key by key: show_unified_chart holds a string, so the valid
// rtaSimple and true beside it are dropped from the snapshot as well.
TEST_F(LandingSettingsTest, OneMistypedKeyGivesTheWholeDefaultSnapshot) {
    const LandingSettingsSnapshot s =
        loadWith({{"analysis_mode", "rtaSimple"}, {"swapSidebars", true}, {"show_unified_chart", "yes"}});
    EXPECT_EQ(s, LandingSettingsSnapshot::defaults());
    EXPECT_EQ(store.getString("analysis_mode"), "rtaSimple");  // the store itself is unchanged
}

TEST_F(LandingSettingsTest, LoadRemovesTheObsoleteChartKeys) {
    loadWith({{"chart_animation_duration_ms", 300}, {"chart_refresh_rate_hz", 30}, {"swapSidebars", true}});
    EXPECT_FALSE(store.contains("chart_animation_duration_ms"));
    EXPECT_FALSE(store.contains("chart_refresh_rate_hz"));
    EXPECT_TRUE(store.contains("swapSidebars"));
    // A second store on the same path sees what is on disk, apart from the first one's memory.
    PreferenceStore reread(store.filePath());
    reread.load();
    EXPECT_FALSE(reread.contains("chart_refresh_rate_hz"));
}

TEST_F(LandingSettingsTest, SavesRoundTripThroughLoad) {
    service.saveAnalysisMode(LandingAnalysisMode::rtaSimple);
    service.saveMagnitudeCurveColor(QColor::fromRgba(0x80112233));
    service.saveShowCoherenceOverlay(false);
    service.saveMagnitudeAxisRange(-30, 12);
    service.saveDelayMeasurementVolume(-0.2);
    service.saveMagnitudeCoherenceBlanking(true, 1.7);
    service.saveDelayCalculation(DelayCalculationId::m6);
    service.saveInterfaceSampleRate(44100);
    service.saveSwapSidebars(true);
    // Held as a positive 64-bit number: 0x80112233 has its top bit set and would turn negative in
    // a signed 32-bit integer.
    EXPECT_EQ(store.getInt("magnitude_curve_color"), 0x80112233LL);
    EXPECT_EQ(store.getString("delay_calculation"), "m6");

    const LandingSettingsSnapshot s = service.load();
    EXPECT_EQ(s.analysisMode, LandingAnalysisMode::rtaSimple);
    EXPECT_EQ(s.magnitudeCurveColor.rgba(), 0x80112233u);
    EXPECT_FALSE(s.showCoherenceOverlay);
    EXPECT_DOUBLE_EQ(s.magnitudeAxisMin, -30);
    EXPECT_DOUBLE_EQ(s.magnitudeAxisMax, 12);
    EXPECT_DOUBLE_EQ(s.delayMeasurementVolume, 0.0);
    EXPECT_TRUE(s.hideMagnitudeLowCoherence);
    EXPECT_DOUBLE_EQ(s.magnitudeCoherenceThreshold, 1.0);
    EXPECT_EQ(s.interfaceSampleRate, 44100);
    EXPECT_TRUE(s.swapSidebars);
}

TEST_F(LandingSettingsTest, FailedWritesArePassedOnOnlyWhereAsked) {
    store.setWritesFailForTesting(true);
    EXPECT_NO_THROW(service.saveAnalysisMode(LandingAnalysisMode::rtaSimple));
    EXPECT_NO_THROW(service.saveDelayMeasurementVolume(0.3));
    EXPECT_THROW(service.saveMagnitudeCoherenceBlanking(true, 0.3), LandingSettingsWriteError);
    EXPECT_THROW(service.saveDelayCalculation(DelayCalculationId::m6), LandingSettingsWriteError);
    EXPECT_THROW(service.saveInterfaceSampleRate(0), LandingSettingsWriteError);
    // A failed save must not show up in a later load either: the rate 0 would be visible here,
    // since load keeps a stored 0 and the default is 48000.
    EXPECT_EQ(service.load(), LandingSettingsSnapshot::defaults());
}
