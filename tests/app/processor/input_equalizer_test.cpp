/*
 * Checks the value types behind the input equalizer without a device. Band layouts decide which
 * band counts, addresses and gains are valid, and gains become whole tenths of a dB. Preset curves
 * are compared with slider positions converted to dB and scaled to a 6 dB limit. The custom store
 * is run over a preference file in a temporary folder, and the last test fixes the wording of the
 * log text.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "core/storage/preference_store.h"
#include "screens/device_control/models/input_equalizer_finding.h"
#include "screens/device_control/models/input_equalizer_preset.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/device_control/models/protocol_errors.h"
#include "screens/device_control/services/input_equalizer_custom_store.h"

using namespace quorvalen;

namespace {

// Throwing on an unknown id keeps the reference from having to point at nothing. The result refers
// into the list of presets, so that list has to outlive the loop.
const InputEqualizerPreset& preset(InputEqualizerPresetId id) {
    for (const auto& p : inputEqualizerPresets())
        if (p.id == id) return p;
    throw std::logic_error("no such preset");
}

// The middle of the slider is 31.5 and counts as 0 dB; lower positions boost. Position 0 gives +12
// dB, 63 gives -12 dB, and 14 gives 17.5 * 12 / 31.5 = 6.67 dB.
double sliderDb(int position) { return (31.5 - position) * 12 / 31.5; }

}  // namespace

TEST(InputEqualizerLayout, LayoutsByBandCount) {
    const InputEqualizerLayout& eqLayout = InputEqualizerLayout::standard();
    EXPECT_EQ(eqLayout.bandCount(), 28);
    EXPECT_EQ(eqLayout.maxBandCount(), 31);
    EXPECT_EQ(*eqLayout.forBandCount(28), eqLayout);
    const auto wide = eqLayout.forBandCount(31);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->bandsHz().front(), 20);
    EXPECT_EQ(wide->bandsHz().back(), 20000);
    EXPECT_TRUE(wide->alternateLayouts().empty());
    EXPECT_EQ(eqLayout.forBandCount(25)->bandsHz()[1], 50);
    // A count between two accepted ones is refused rather than rounded to a neighbour.
    EXPECT_FALSE(eqLayout.forBandCount(30).has_value());
    // The layout's own count comes first and the alternates follow unsorted, so the order is part
    // of the contract.
    EXPECT_EQ(eqLayout.acceptedBandCounts(), (std::vector<int>{28, 31, 25}));
}

TEST(InputEqualizerLayout, AddressesAndGainsWithinRange) {
    const InputEqualizerLayout& eqLayout = InputEqualizerLayout::standard();
    // The bound is the largest layout, 31 bands, and not this layout's 28, so index 30 still has
    // an address.
    EXPECT_EQ(eqLayout.addressOf(30), "F30");
    EXPECT_THROW(eqLayout.addressOf(31), RangeError);
    EXPECT_EQ(eqLayout.tenthsOf(3.25), 33);
    // The range is checked after rounding: -12.04 becomes -120 and passes, while 12.06 becomes 121
    // and throws.
    EXPECT_EQ(eqLayout.tenthsOf(-12.04), -120);
    EXPECT_THROW(eqLayout.tenthsOf(12.06), RangeError);
    EXPECT_TRUE(eqLayout.takes(-120));
    EXPECT_FALSE(eqLayout.takes(121));
    EXPECT_THROW(eqLayout.checkGain(-121), RangeError);
}

TEST(InputEqualizerPreset, CurvesAreLimitedToSixDb) {
    ASSERT_EQ(inputEqualizerPresets().size(), 8u);
    EXPECT_EQ(inputEqualizerPresets().front().id, InputEqualizerPresetId::flat);
    EXPECT_EQ(inputEqualizerPresets().back().id, InputEqualizerPresetId::hipHop);

    const auto& rock = preset(InputEqualizerPresetId::rock);
    // The whole curve is scaled by one factor: 6.67 dB at position 14 times 0.9 gives 6.0, and the
    // other points shrink with it.
    EXPECT_NEAR(rock.points[7].db, sliderDb(14) * 0.9, 1e-9);
    EXPECT_NEAR(rock.points[7].db, 6.0, 1e-9);
    EXPECT_NEAR(rock.points[0].db, sliderDb(19) * 0.9, 1e-9);

    const auto& classical = preset(InputEqualizerPresetId::classical);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(classical.points[i].db, 0.0);
    EXPECT_NEAR(classical.points[9].db, -6.0, 1e-9);
    // Position 48 is the deepest cut at -6.29 dB, so the factor is 6 / 6.29 and position 44 goes
    // from -4.76 to about -4.55 dB.
    EXPECT_NEAR(classical.points[6].db, sliderDb(44) * 6 / std::abs(sliderDb(48)), 1e-9);

    const auto& jazz = preset(InputEqualizerPresetId::jazz);
    EXPECT_EQ(jazz.points[4].db, 5.0);
    for (const auto& p : inputEqualizerPresets()) {
        EXPECT_EQ(p.dbAt(20), p.points.front().db);
        EXPECT_EQ(p.dbAt(20000), p.points.back().db);
        for (const auto& point : p.points) EXPECT_LE(std::abs(point.db), 6.0 + 1e-12);
    }
    // Between points the gain is linear in the logarithm of the frequency. From 4 dB at 60 Hz to 2
    // dB at 230 Hz, 120 Hz gives about 2.97 dB; plain linear interpolation would give 3.29.
    const double at120 = jazz.dbAt(120);
    EXPECT_NEAR(at120, 4 + std::log(120.0 / 60) / std::log(230.0 / 60) * (2 - 4), 1e-12);
    EXPECT_EQ(jazz.dbAt(230), 2.0);
    EXPECT_EQ(inputEqualizerPresetIdText(InputEqualizerPresetId::hipHop), "InputEqualizerPresetId.hipHop");
}

TEST(InputEqualizerCustomStore, OneCurvePerBandCount) {
    QTemporaryDir dir;
    PreferenceStore prefs(dir.filePath("prefs.json"));
    InputEqualizerCustomStore store(prefs);
    std::vector<int> wide(31);
    // Runs from -120 to 120 in steps of 8, so both ends of the gain range pass through the store.
    for (int i = 0; i < 31; ++i) wide[i] = i * 8 - 120;
    ASSERT_TRUE(store.save(wide));
    EXPECT_EQ(prefs.getStringList("input_eq_custom_31")->at(1), "-112");
    EXPECT_FALSE(prefs.contains("input_eq_custom_28"));
    EXPECT_EQ(store.load(31), wide);
    EXPECT_FALSE(store.load(28).has_value());

    prefs.setStringList("input_eq_custom_28", std::vector<std::string>(31, "0"));
    EXPECT_FALSE(store.load(28).has_value()) << "31 items under the 28-band key";
    std::vector<std::string> bad(28, "5");
    // One entry that is not a whole number rejects the complete curve; the other 27 are not used.
    bad[3] = "1.5";
    prefs.setStringList("input_eq_custom_28", bad);
    EXPECT_FALSE(store.load(28).has_value());
    EXPECT_EQ(prefs.getStringList("input_eq_custom_28"), bad) << "nothing is repaired";
    prefs.setJson("input_eq_custom_25", "0");
    EXPECT_FALSE(store.load(25).has_value());
}

TEST(InputEqualizerFinding, TextForTheLog) {
    // The pair in the map holds the new gain first and the old one second, while the text prints
    // old -> new: {30, 0} becomes "0 -> 30".
    InputEqualizerFinding finding{"[202][-1][F4][030]", 4, {{5, {30, 0}}, {7, {-10, -5}}}, std::nullopt, {}};
    EXPECT_EQ(finding.toString(),
              "sent [202][-1][F4][030] for band 4; changed: band 5 0 -> 30, band 7 -5 -> -10; given back: not tried");
    // An unset value reads "not tried", which differs from an attempt that failed.
    finding.givenBack = false;
    finding.changedOutside = QStringList{"X", "K"};
    EXPECT_EQ(finding.toString(),
              "sent [202][-1][F4][030] for band 4; changed: band 5 0 -> 30, band 7 -5 -> -10; given back: false; "
              "changed outside the equalizer: X, K");
}
