/*
 * Drives the landing chart region the way a user would and checks what its panels, toggles and
 * cursor card show. A fixture owns the inputs, builds the region from a synthetic frame and hands
 * it actions that flip a flag and call rebuild(), so a click travels from the toggle through the
 * action into the inputs and back as a new build. The frequency cursor lives in a controller
 * outside the region: a click on the plot writes it, and tests also set it directly to move the
 * overlays. A test that edits the inputs by hand calls rebuild() afterwards to show the change.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <cmath>
#include <numbers>

#include "chart_fixtures.h"
#include "l10n/app_localizations.h"
#include "screens/landing/charts/chart_cursor_controller.h"
#include "screens/landing/coherence_band_tracker.h"
#include "screens/landing/widgets/chart_cursor_overlay.h"
#include "screens/landing/widgets/chart_visibility_toggle.h"
#include "screens/landing/widgets/cursor_card.h"
#include "screens/landing/widgets/landing_chart_region.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

using namespace chart_fixtures;

// A loudspeaker-like frame on 1200 log bands: a low roll-off, a presence bump, 0.4 ms of delay.
LandingChartState measuredFrame() {
    LandingChartState s;
    s.isRunning = true;
    s.isSettled = true;
    for (int i = 0; i < 1200; ++i) {
        // The bands are evenly spaced in log frequency, from 20 Hz at i = 0 to 20 * 1000 = 20000
        // Hz at i = 1199. Dividing by 1199 instead of 1200 puts the last band exactly on the upper
        // end.
        const double f = 20.0 * std::pow(1000.0, i / 1199.0);
        const double lf = std::log10(f);
        s.frequenciesHz.push_back(f);
        // The first term tends to -12 dB far below 60 Hz and is -6 dB at 60 Hz, the second adds up
        // to 4 dB around 10^3.4, about 2512 Hz, and the sine lays a ripple of 0.8 dB over both.
        s.magnitudeDb.push_back(-12.0 / (1.0 + std::pow(f / 60.0, 2.0)) + 4.0 * std::exp(-std::pow((lf - 3.4) / 0.2, 2.0)) +
                                0.8 * std::sin(lf * 9.0));
        // The delay turns the phase by -360 * 1000 * 0.0004 = -144 degrees at 1 kHz. The values
        // are stored unwrapped, so they run on to about -2880 degrees at 20 kHz.
        s.phaseDeg.push_back(-360.0 * f * 0.0004 + 60.0 / (1.0 + f / 80.0));
        // Coherence dips to about 0.5 near 20 Hz, stays at 0.98 in the middle and sinks again
        // above 10^3.9 Hz, roughly 7.9 kHz, so the curve passes through more than one quality
        // level.
        s.coherence.push_back(std::clamp(0.98 - 0.5 * std::exp(-std::pow((lf - 1.35) / 0.25, 2.0)) -
                                             0.45 * std::max(0.0, lf - 3.9),
                                         0.0, 1.0));
    }
    SavedGraphSnapshot::Fields saved;
    saved.name = "Left speaker";
    saved.frequenciesHz = s.frequenciesHz;
    for (std::size_t i = 0; i < s.magnitudeDb.size(); ++i) {
        // The saved curve stays 3 to 7 dB below the live one, so the two can be told apart
        // although they share one frequency list.
        saved.magnitudeDb.push_back(s.magnitudeDb[i] - 5.0 + 2.0 * std::sin(i / 90.0));
        saved.phaseDeg.push_back(s.phaseDeg[i] + 40.0);
    }
    saved.color = QColor::fromRgba(0xFF7CB342);
    saved.hasBakedDisplayProcessing = true;
    s.savedGraphs = {SavedGraphSnapshot(saved)};
    return s;
}

// Holds the region together with the objects it is built from. The region is declared last and
// therefore destroyed first, while the scheduler, the trackers and the cursor are still alive.
class ChartRegionTest : public ::testing::Test {
protected:
    void SetUp() override {
        syncActiveLocale(AppLocale::english());
        LandingChartRegionActions actions;
        actions.onToggleMagnitude = [this] { flip(&LandingChartState::showMagnitude); };
        actions.onToggleCoherence = [this] { flip(&LandingChartState::showCoherence); };
        actions.onTogglePhase = [this] { flip(&LandingChartState::showPhase); };
        region = std::make_unique<LandingChartRegion>(scheduler, overlayTracker, blankingTracker, cursor, actions);
        inputs.state = measuredFrame();
        inputs.unifiedHeight = 460;
        // Both layouts fit the 480 px given to the region below: 460 px for the unified chart, 300
        // + 170 = 470 px for the stacked pair.
        inputs.dualHeights = {300, 170};
        region->resize(900, 480);
        region->rebuild(inputs);
        region->show();
        // Delivers the events posted while the region was built and shown, so pending layout work
        // is done before a test reads a size or clicks.
        QCoreApplication::sendPostedEvents();
    }
    void TearDown() override { clearActiveLocaleCache(); }

    // The pointer to member lets one helper serve all three toggles. Without the rebuild the flag
    // would change in the inputs while the region still showed the old build.
    void flip(bool LandingChartState::*flag) {
        inputs.state.*flag = !(inputs.state.*flag);
        region->rebuild(inputs);
    }
    QWidget* find(const char* key) { return region->findChild<QWidget*>(key); }
    template <typename T>
    T* find(const char* key) {
        return region->findChild<T*>(key);
    }

    testing::VirtualScheduler scheduler;
    CoherenceBandTracker overlayTracker;
    CoherenceBandTracker blankingTracker{0.2};
    ChartCursorController cursor;
    LandingChartRegionInputs inputs;
    std::unique_ptr<LandingChartRegion> region;
};

TEST_F(ChartRegionTest, UnifiedChartWithTheCursorCard) {
    ASSERT_TRUE(region->unifiedPanel()->isVisible());
    EXPECT_FALSE(region->magnitudePanel()->isVisible());
    EXPECT_EQ(region->unifiedPanel()->chart()->objectName(),
              "unified_chart_panel_line_chart_mode:tfDual;mag:true;phase:true;coh:true;smooth:0");
    EXPECT_FALSE(find("chart_cursor_card")->isVisibleTo(region.get())) << "no cursor yet";

    // A tap on the plot at 1 kHz.
    LineChart* chart = region->unifiedPanel()->chart();
    // Inverts the log axis, which spans three decades from 20 Hz: (3 - 1.301) / 3 is about 0.566
    // of the width, or pixel 510 on a chart 900 px wide. One pixel there is about 0.8 % in
    // frequency, so rounding to a whole pixel costs a few hertz, hence the tolerance of 10 Hz
    // below.
    const int x = static_cast<int>(std::round(chart->width() * (3.0 - std::log10(20.0)) / 3.0));
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(x, 200));
    ASSERT_TRUE(cursor.frequencyHz().has_value());
    EXPECT_NEAR(*cursor.frequencyHz(), 1000.0, 10.0);
    // Replaces the pixel-rounded frequency with the exact one, so the texts checked next do not
    // depend on the chart's width.
    cursor.set(1000.0);
    QWidget* card = find("chart_cursor_card");
    ASSERT_TRUE(card->isVisibleTo(region.get()));
    EXPECT_EQ(find<CardText>("chart_cursor_frequency")->text(), "1.00 kHz");
    EXPECT_TRUE(find<CardText>("chart_cursor_coherence")->text().endsWith(" %"));
    // At 1 kHz the frame's coherence is 0.98, far above the 0.5 where the full band begins, so the
    // dot has to carry that band's colour.
    EXPECT_EQ(find<CardDot>("chart_cursor_coherence_signal")->color(), QColor::fromRgba(0xFF31D37A));
    // 1 kHz lies right of the middle of the log axis, so the card sits 30 px from the left edge,
    // 56 below the top; at 200 Hz it moves 34 px from the right edge.
    QWidget* slot = find("chart_cursor_card_slot");
    EXPECT_EQ(slot->geometry().topLeft(), QPoint(30, 56));
    EXPECT_EQ(slot->width(), 236);
    region->grab().save(testing::screenshotFile("lab_unified_chart_cursor_card"));
    cursor.set(200.0);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge. The middle of the
    // axis is about 632 Hz, which puts 200 Hz in the left half and the card on the right.
    EXPECT_EQ(slot->geometry().right() + 1, region->unifiedPanel()->frameContent()->width() - 34);
    EXPECT_EQ(find<CardText>("chart_cursor_frequency")->text(), "200 Hz");

    // Closing the card removes the cursor.
    QTest::mouseClick(find<QAbstractButton>("chart_cursor_close"), Qt::LeftButton);
    EXPECT_EQ(cursor.frequencyHz(), std::nullopt);
    EXPECT_FALSE(find("chart_cursor_card_slot")->isVisible());
}

TEST_F(ChartRegionTest, TogglesFlipTheirFlagsAndANewSignatureGivesAFreshChart) {
    // Kept only to compare identities after the click; the old chart is not used again once the
    // region has been rebuilt.
    LineChart* before = region->unifiedPanel()->chart();
    auto* phase = find<ChartVisibilityToggle>("chart_toggle_phase");
    ASSERT_NE(phase, nullptr);
    EXPECT_TRUE(phase->isChecked());
    QTest::mouseClick(phase, Qt::LeftButton);
    EXPECT_FALSE(inputs.state.showPhase);
    // The toggle itself outlives the rebuild, unlike the chart: the same button pointer now
    // reports the new state.
    EXPECT_FALSE(phase->isChecked());
    EXPECT_NE(region->unifiedPanel()->chart(), before);
    // Without the phase toggle the coherence overlay is gone, whatever its own toggle says.
    for (const LineChartSeries& s : region->unifiedPanel()->chart()->data().series) EXPECT_NE(s.width, 1.0);
    // The coherence flag was still on up to here, so this click turns it off even though its
    // overlay had already gone with the phase curve.
    QTest::mouseClick(find<QAbstractButton>("chart_toggle_coherence"), Qt::LeftButton);
    EXPECT_FALSE(inputs.state.showCoherence);
    QTest::mouseClick(find<QAbstractButton>("chart_toggle_magnitude"), Qt::LeftButton);
    EXPECT_FALSE(inputs.state.showMagnitude);
    EXPECT_FALSE(find<QAbstractButton>("chart_toggle_magnitude")->isChecked());
    region->grab().save(testing::screenshotFile("lab_unified_chart_toggles_off"));
}

TEST_F(ChartRegionTest, DualChartsShareTheCursor) {
    inputs.showUnifiedChart = false;
    region->rebuild(inputs);
    ASSERT_TRUE(region->magnitudePanel()->isVisible());
    ASSERT_TRUE(region->phasePanel()->isVisible());
    EXPECT_FALSE(region->unifiedPanel()->isVisible());
    EXPECT_EQ(region->magnitudePanel()->height(), 300);
    EXPECT_EQ(region->phasePanel()->height(), 170);
    cursor.set(150.0);
    auto* magnitudeOverlay = region->magnitudePanel()->cursorOverlay();
    auto* phaseOverlay = region->phasePanel()->cursorOverlay();
    // One cursor.set() has to reach both panels, each through its own overlay.
    ASSERT_TRUE(magnitudeOverlay->overlay().has_value());
    ASSERT_TRUE(phaseOverlay->overlay().has_value());
    EXPECT_EQ(magnitudeOverlay->overlay()->cardTop, 8.0);
    EXPECT_FALSE(magnitudeOverlay->overlay()->cursor.coherence.has_value());
    // Pending layout work is delivered first, so the phase panel has its final place directly
    // below the 300 px magnitude panel when y() is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(region->phasePanel()->y(), 300);
    // The phase panel of 170 px leaves room for 4 rows; two curves fit.
    EXPECT_EQ(phaseOverlay->card()->rows().size(), 2u);
    // The phase card leaves out the magnitude column, since its panel draws no magnitude curve.
    EXPECT_FALSE(phaseOverlay->card()->columns().magnitude);
    region->grab().save(testing::screenshotFile("lab_dual_charts_cursor"));

    // Stopping the analysis leaves only the saved graph's row.
    inputs.state.isRunning = false;
    // Before this the card had two rows, the live measurement and the saved graph. The overlays
    // follow the rebuild without a new cursor.set().
    region->rebuild(inputs);
    EXPECT_EQ(magnitudeOverlay->card()->rows().size(), 1u);
    inputs.state.savedGraphs.clear();
    region->rebuild(inputs);
    EXPECT_FALSE(magnitudeOverlay->isVisible()) << "nothing to read";
    EXPECT_EQ(cursor.frequencyHz(), 150.0) << "the frequency is kept";
}

}  // namespace
}  // namespace quorvalen
