/*
 * Tests the strip that draws each way's frequency band, from the inside out: first the blending of
 * shapes, then the painter on plain images, then the widget in a running app. In the widget tests
 * a configuration goes in, virtual time moves the shapes, and taps come back through a callback
 * that fills a list. Because the scheduler is virtual, a slide can be examined halfway through.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "core/motion/motion_settings.h"
#include "navigation/navigator.h"
#include "scene_ways.h"
#include "screens/system_view/widgets/via_band_strip.h"
#include "support/app_harness.h"
#include "support/screenshots.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen::testing {
namespace {

SystemViaFilter lr(double hz) { return {hz, QStringLiteral("LR 24"), 24}; }

// Gives five ways bands that overlap their neighbours, for example 350 to 2500 Hz and 1800 to 9000
// Hz. A second value of 0 means no low-pass, so the last band is open at the top. fiveWays() must
// supply at least five ways.
SystemViewModel bandedWays() {
    SystemViewModel model = fiveWays();
    const std::pair<double, double> cuts[] = {{30, 90}, {80, 400}, {350, 2500}, {1800, 9000}, {7000, 0}};
    for (int i = 0; i < 5; ++i) {
        model.vias[i].highPass = lr(cuts[i].first);
        if (cuts[i].second > 0) model.vias[i].lowPass = lr(cuts[i].second);
    }
    return model;
}

TEST(BandShapes, LerpAndSameness) {
    const BandShape flat{0, 0, 0, 0, 0, 0.3};
    const BandShape full{0.2, 0.3, 0.6, 0.7, 1, 1};
    // The flat shape has no rise, so its position is not blended: lowCut is at once 0.3, not the
    // midpoint 0.15. Rise and emphasis are blended: (0 + 1) / 2 = 0.5 and (0.3 + 1) / 2 = 0.65.
    const BandShape half = BandShape::lerp(flat, full, 0.5);
    EXPECT_DOUBLE_EQ(half.lowCut, 0.3) << "an appearing band rises in place";
    EXPECT_DOUBLE_EQ(half.rise, 0.5);
    EXPECT_DOUBLE_EQ(half.emphasis, 0.65);
    // Both shapes have risen, so here the position is blended too: (0.3 + 0.5) / 2 = 0.4.
    const BandShape moved = BandShape::lerp(full, BandShape{0.4, 0.5, 0.8, 0.9, 1, 1}, 0.5);
    EXPECT_DOUBLE_EQ(moved.lowCut, 0.4) << "a standing band slides";
    EXPECT_TRUE(BandShape::areSame({full}, {full}));
    EXPECT_FALSE(BandShape::areSame({full}, {full.flattened(1)}));
    EXPECT_FALSE(BandShape::areSame({full}, {}));
    // A way without a band gets a shape with no rise, which still carries its emphasis.
    EXPECT_EQ(BandShape::of(std::nullopt, 0.62, 1), (BandShape{0, 0, 0, 0, 0, 0.62}));
}

TEST(BandStripPainting, CutLabelsInTwoRows) {
    const SystemViewFormat format("en");
    // 80, 90 and 100 Hz lie too close together for one row. 90 moves to row 1; 100 finds both rows
    // taken and goes to row 0, where the label of 80 ends earlier; 2000 has room in row 0 again.
    const BandStripPainter painter({}, {}, {80, 90, 100, 2000}, 1, format, QFont(), QuorvalenTheme::darkColors());
    const QList<BandStripPainter::CutLabel> labels = painter.cutLabels(480);
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[0].row, 0);
    EXPECT_EQ(labels[1].row, 1);
    EXPECT_EQ(labels[2].row, 0) << "the row that ended further left";
    EXPECT_EQ(labels[3].row, 0);
    // y grows downwards, so the smaller top means that row 1 lies above row 0.
    EXPECT_LT(labels[1].box.top(), labels[0].box.top());
    // A label at the right end stays on the strip.
    const BandStripPainter edge({}, {}, {20000}, 1, format, QFont(), QuorvalenTheme::darkColors());
    EXPECT_LE(edge.cutLabels(300).first().box.right(), 300.0 + 1e-9);
}

TEST(BandStripPainting, ANarrowStripPaintsNothing) {
    const SystemViewFormat format("en");
    const BandStripPainter painter({{0.1, 0.2, 0.5, 0.6, 1, 1}}, {Qt::red}, {80}, 1, format, QFont(),
                                   QuorvalenTheme::darkColors());
    // One size is too narrow, the other too low. 27 px is one less than the two 14 px insets at
    // the ends of the ruler.
    for (const QSize size : {QSize(27, 90), QSize(200, 48)}) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // Starts from pixels of value 0, so anything painted shows up in the comparison below.
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(p, QSizeF(size));
        // The painter must be finished before the image is read.
        p.end();
        bool untouched = true;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) untouched = untouched && image.pixel(x, y) == 0;
        EXPECT_TRUE(untouched) << size.width() << "x" << size.height();
    }
}

// The order of the members matters: clock refers to the scheduler inside app, so app has to be
// declared first. A test may alter model before open(), which builds the strip from it. The strip
// belongs to its page through the layout, so the fixture does not delete it.
class BandStripScreen : public ::testing::Test {
protected:
    AppHarness app;
    VirtualScheduler& clock = app.scheduler();
    SystemViewModel model = bandedWays();
    QList<std::optional<QString>> points;
    ViaBandStrip* strip = nullptr;

    void TearDown() override { MotionSettings::setAnimationsEnabled(true); }
    // The animation switch is set before the strip exists, so that its first appearance already
    // follows it.
    void open(bool animations = true) {
        MotionSettings::setAnimationsEnabled(animations);
        ASSERT_TRUE(app.start());
        app.window().resize(560, 200);
        app.window().show();
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(20, 20, 20, 20);
        strip = new ViaBandStrip(
            clock, model, std::nullopt, [this](const std::optional<QString>& way) { points.append(way); },
            SystemViewFormat("en"));
        strip->setFixedHeight(110);
        layout->addWidget(strip);
        layout->addStretch(1);
        app.navigator().pushPage(page, QStringLiteral("strip_host"));
        // No event loop runs here, so posted events such as layout requests are delivered by hand.
        QCoreApplication::sendPostedEvents();
    }
    void settle(Millis budget) {
        clock.advance(budget);
        QCoreApplication::sendPostedEvents();
    }
    // Turns a frequency into a point at half height, with the ruler inset by 14 px at both ends.
    // On a strip 520 px wide, 200 Hz has the fraction 1/3 and lands at 14 + 492 / 3 = 178.
    QPoint atHz(double hz) const {
        return QPoint(int(14 + rulerFractionOf(hz) * (strip->width() - 28)), strip->height() / 2);
    }
};

TEST_F(BandStripScreen, BandsRiseThenSlideOnChanges) {
    open();
    // 310 ms catches the first band on its way up; after 710 ms in all it stands.
    settle(Millis(310));
    EXPECT_GT(strip->shapesNow()[0].rise, 0.5);
    EXPECT_LT(strip->shapesNow()[0].rise, 1.0);
    settle(Millis(400));
    EXPECT_DOUBLE_EQ(strip->shapesNow()[0].rise, 1.0);
    // Emphasis has four levels in this test: 0.62 with nothing selected, 1 for the selected way,
    // 0.22 for the others, and 0.1 for a muted way, which overrides the 0.22.
    EXPECT_DOUBLE_EQ(strip->shapesNow()[0].emphasis, 0.62);

    strip->setConfiguration(model, QStringLiteral("medio"));
    EXPECT_DOUBLE_EQ(strip->slideValue(), 0.0) << "a selection slides over 420 ms";
    settle(Millis(450));
    const QList<BandShape> shapes = strip->shapesNow();
    EXPECT_DOUBLE_EQ(shapes[2].emphasis, 1.0);
    EXPECT_DOUBLE_EQ(shapes[0].emphasis, 0.22);
    saveScreenshot(strip, "band_strip_selection");

    model.vias[0].allMuted = true;
    strip->setConfiguration(model, QStringLiteral("medio"));
    settle(Millis(450));
    EXPECT_DOUBLE_EQ(strip->shapesNow()[0].emphasis, 0.1);
    // Nothing differs from the last call, so the slide value must stay at its end instead of
    // starting from 0.
    strip->setConfiguration(model, QStringLiteral("medio"));
    EXPECT_DOUBLE_EQ(strip->slideValue(), 1.0) << "the same shapes start no slide";
}

TEST_F(BandStripScreen, TapsPointTheLaterWayAndClearTheSelection) {
    // Uneven cut settings leave the last way without a band. This must happen before open(), which
    // hands the model to the strip.
    model.vias[4].unevenSettings = {SystemSetting::highPass, SystemSetting::lowPass};
    model.vias[4].highPass.reset();
    model.vias[4].lowPass.reset();
    open();
    settle(Millis(700));
    // 2000 Hz lies in the bands 350 to 2500 and 1800 to 9000, while 200 Hz lies only in 80 to 400.
    QTest::mouseClick(strip, Qt::LeftButton, {}, atHz(2000));
    EXPECT_EQ(points.back(), "driver") << "the overlap of two bands points the later way";
    QTest::mouseClick(strip, Qt::LeftButton, {}, atHz(200));
    EXPECT_EQ(points.back(), "grave");
    // Only the last way would reach 15000 Hz, and it has no band, so the tap counts as one on
    // empty ground.
    QTest::mouseClick(strip, Qt::LeftButton, {}, atHz(15000));
    EXPECT_EQ(points.back(), std::nullopt) << "a way without a band is never pointed";
    EXPECT_EQ(strip->shapesNow()[4].rise, 0.0);
    // The selection comes in through setConfiguration(); only with it does the same tap mean
    // "clear".
    strip->setConfiguration(model, QStringLiteral("grave"));
    QTest::mouseClick(strip, Qt::LeftButton, {}, atHz(200));
    EXPECT_EQ(points.back(), std::nullopt) << "a second tap clears the selection";
    // Counts the calls, because one more empty point would look just like the last entry.
    const qsizetype before = points.size();
    strip->pointAt(QPointF(10, 10), QSizeF(27, 90));
    EXPECT_EQ(points.size(), before) << "a strip narrower than 28 px takes no tap";
}

TEST_F(BandStripScreen, AnimationsOffShowEverythingAtOnce) {
    open(false);
    // The clock has not moved since open(), so these values cannot come from a finished slide.
    EXPECT_DOUBLE_EQ(strip->slideValue(), 1.0);
    EXPECT_DOUBLE_EQ(strip->shapesNow()[1].rise, 1.0);
    strip->setConfiguration(model, QStringLiteral("sub"));
    EXPECT_DOUBLE_EQ(strip->shapesNow()[0].emphasis, 1.0);
}

}  // namespace
}  // namespace quorvalen::testing
