/*
 * Checks the colour lookup, the tube painter and the frequency chart of the sound profile through
 * exact numbers and single pixels. The painter draws into an in-memory image. The chart is first
 * asked for its data at a chosen growth and then shown on a virtual clock, so the growth is
 * stepped without waiting for real time. The chart test also switches the shared animation
 * setting, which it has to put back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "core/motion/motion_settings.h"
#include <QPainter>

#include "screens/sound_profile/widgets/neon_progress_tube.h"
#include "screens/sound_profile/widgets/sound_profile_chart.h"
#include "screens/sound_profile/widgets/sound_profile_neon.h"
#include "support/screenshots.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {
namespace {

TEST(ProfileNeon, LooksUpAlongTheSpectrum) {
    EXPECT_EQ(ProfileNeon::at(0), ProfileNeon::low);
    EXPECT_EQ(ProfileNeon::at(1), ProfileNeon::high);
    EXPECT_EQ(ProfileNeon::at(1.5), ProfileNeon::high);
    // A third of the way falls on the second of four evenly spaced colours. rgba() compares 8 bits
    // a channel, so the tiny rounding error of 1.0 / 3 does not count.
    EXPECT_EQ(ProfileNeon::at(1.0 / 3).rgba(), ProfileNeon::lowMid.rgba());
    // Each channel is mixed on its own: red goes halfway from 0 to 200, green halfway from 0 to
    // 100.
    const QColor half = ProfileNeon::along({QColor(0, 0, 0), QColor(200, 100, 0)}, 0.5);
    EXPECT_EQ(half, QColor(100, 50, 0));
}

TEST(NeonTube, TrackFillAndKnob) {
    const QColor track(40, 40, 45);
    NeonTubePainter tube{0, 8, {QColor(255, 0, 0), QColor(0, 0, 255)}, Qt::white, track};
    const auto paint = [&](double progress) {
        tube.progress = progress;
        QImage image(300, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        tube.paint(painter, QSizeF(300, 20));
        return image;
    };
    const QImage empty = paint(0);
    EXPECT_EQ(empty.pixelColor(150, 10), track) << "progress 0 shows only the track";
    EXPECT_EQ(empty.pixelColor(150, 3), QColor(Qt::black)) << "and no glow";
    const QImage over = paint(1.2);
    // 1.2 of 300 would be 360, so the width is held at the full 300.
    EXPECT_EQ(NeonTubePainter::fillWidth(1.2, 300, 8), 300);
    EXPECT_GT(over.pixelColor(295, 11).blue(), over.pixelColor(295, 11).red()) << "full, ending in the last colour";
    const QImage knob = paint(0.01);
    // 0.01 of 300 is 3, less than the thickness of 8, so the width is raised to 8. The pixel at x
    // 4 is then inside the knob and the one at x 40 well past it.
    EXPECT_EQ(NeonTubePainter::fillWidth(0.01, 300, 8), 8) << "a small progress still shows a round knob";
    EXPECT_GT(knob.pixelColor(4, 11).red(), 150);
    EXPECT_EQ(knob.pixelColor(40, 10), track);
    paint(0.6).save(testing::screenshotFile("sound_profile_progress_tube"));
}

TEST(SoundProfileChart, ZonesTicksAndLabels) {
    const std::vector<LineChartZone> zones = SoundProfileChart::regionZones();
    ASSERT_EQ(zones.size(), 4u);
    // Five edges bound four zones, zone i running from edges[i] to edges[i + 1] with no gap. The
    // zones hold log10 of the frequency, so each end is raised back to hertz and compared within a
    // thousandth of its edge.
    const double edges[] = {20, 178.9, 979.8, 5196, 20000};
    for (size_t i = 0; i < zones.size(); ++i) {
        EXPECT_NEAR(std::pow(10, zones[i].fromX), edges[i], edges[i] * 1e-3) << i;
        EXPECT_NEAR(std::pow(10, zones[i].toX), edges[i + 1], edges[i + 1] * 1e-3) << i;
        EXPECT_EQ(zones[i].color.rgb(), ProfileNeon::spectrum()[i].rgb());
        EXPECT_NEAR(zones[i].color.alphaF(), 0.06, 0.005);
    }
    const std::pair<double, const char*> labels[] = {{20, "20"},   {63, "63"},     {200, "200"},  {630, "630"},
                                                     {2000, "2k"}, {6300, "6.3k"}, {20000, "20k"}};
    for (const auto& [hz, text] : labels) EXPECT_EQ(SoundProfileChart::formatFrequency(hz), text) << hz;
    QStringList shown;
    for (const auto& [x, text] : SoundProfileChart::frequencyTicks()) shown << text;
    // The right end is not a candidate.
    EXPECT_EQ(shown, QStringList({"20", "63", "200", "630", "2k", "6.3k"}));
}

TEST(SoundProfileChart, TheCurveGrowsFromZeroAndSitsOnTheLitArea) {
    testing::VirtualScheduler clock;
    SoundProfileChart chart(clock);
    chart.setBands({{25, 6}, {1000, -1.5}, {16000, 4}});
    // Growth scales the gains alone: at 0.5 a gain of 6 becomes 3 and -1.5 becomes -0.75, while x
    // stays at log10 of the frequency.
    const LineChartData half = chart.chartData(0.5);
    ASSERT_EQ(half.series.size(), 2u);
    const LineChartSeries& curve = half.series.front();
    ASSERT_EQ(curve.points.size(), 3u);
    EXPECT_DOUBLE_EQ(curve.points[0].x(), std::log10(25.0));
    EXPECT_DOUBLE_EQ(curve.points[0].y(), 3);
    EXPECT_DOUBLE_EQ(curve.points[1].y(), -0.75);
    EXPECT_EQ(curve.area->baselineY, 0.0);
    EXPECT_EQ(curve.strokeGradient, ProfileNeon::spectrum());
    EXPECT_EQ(half.series.back().points.front().y(), 0.0) << "the 0 dB line is drawn last";
    EXPECT_EQ(half.minY, -7);
    EXPECT_EQ(half.maxY, 7);

    // The setting is static, so its old value is kept and restored on the last line. A failed
    // EXPECT does not leave the test, so the checks in between cannot skip the restoring.
    const bool animations = MotionSettings::animationsEnabled();
    MotionSettings::setAnimationsEnabled(true);
    chart.resize(600, SoundProfileChart::kHeight);
    chart.show();
    // Showing the chart starts the growth, but the virtual clock has not moved yet, so it is still
    // near 0.
    EXPECT_LT(chart.growth(), 0.05);
    clock.advance(Millis(1000));
    EXPECT_DOUBLE_EQ(chart.growth(), 1.0);
    chart.grab().save(testing::screenshotFile("sound_profile_chart"));

    MotionSettings::setAnimationsEnabled(false);
    SoundProfileChart still(clock);
    still.setBands({{25, 6}});
    still.show();
    EXPECT_DOUBLE_EQ(still.growth(), 1.0) << "without animations the curve is whole at once";
    MotionSettings::setAnimationsEnabled(animations);
}

}  // namespace
}  // namespace quorvalen
