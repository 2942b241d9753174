/*
 * Checks how frame timings turn into the meter's figures, first on the bare window and then on a
 * live page. The window tests build timings by hand, so the expected counts and durations follow
 * from the timestamps alone. The page tests catch the handler the meter registers, push scripted
 * timings through it and read back the label lines. The final test listens to real repaints
 * instead, with the harness's scheduler moved on by hand to bring out the batches.
 */
#include <gtest/gtest.h>

#include "screens/system_view/preview/frame_rate_meter.h"
#include "screens/system_view/preview/frame_rate_window.h"
#include "navigation/navigator.h"
#include "providers/app_scope.h"
#include "rta_app.h"
#include "support/app_harness.h"
#include "support/screenshots.h"

namespace quorvalen::testing {
namespace {

// A frame finishing at `at` µs after a build and a raster of `work` µs in total.
FrameTiming frameAt(std::int64_t at, std::int64_t work = 5000) {
    // For a frame at 1'000'000 with the default work, the start is 995'000, the build ends and the
    // raster begins at 997'500, and the raster ends at 1'000'000.
    const std::int64_t start = at - work;
    return {start, start, start + work / 2, start + work / 2, at};
}

// Frames every `interval` µs from `from` while below `until`.
QList<FrameTiming> steady(std::int64_t from, std::int64_t until, std::int64_t interval, std::int64_t work = 5000) {
    QList<FrameTiming> timings;
    for (std::int64_t at = from; at < until; at += interval) timings.append(frameAt(at, work));
    return timings;
}

TEST(FrameRateWindowReadings, NothingBeforeAWholeSecond) {
    FrameRateWindow window;
    // The bound admits 54 frames, the last at 1'883'351, so less than a second is covered. The
    // frame at 2'000'000 then falls exactly one second after the first.
    window.add(steady(1'000'000, 1'900'001, 16'667));
    EXPECT_FALSE(window.reading());
    window.add({frameAt(2'000'000)});
    ASSERT_TRUE(window.reading());
    // One second counted: the 53 frames after the first one and the newest.
    EXPECT_EQ(window.reading()->framesPerSecond, 54.0);
}

TEST(FrameRateWindowReadings, SteadySixtyForTenSeconds) {
    FrameRateWindow window;
    for (int second = 0; second < 10; ++second)
        window.add(steady(1'000'000 + second * 1'000'000, 2'000'000 + second * 1'000'000, 16'667));
    const auto reading = window.reading();
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->framesPerSecond, 60.0, 0.5);
    EXPECT_NEAR(reading->worstSecond, 60, 1);
    // 600 frames were added, 60 a second, yet about 300 remain: the window keeps five counted
    // seconds.
    EXPECT_NEAR(double(window.frames().size()), 300.0, 2.0);
    EXPECT_EQ(reading->averageFrame, 5000);
}

TEST(FrameRateWindowReadings, APauseRestartsTheCount) {
    FrameRateWindow window;
    window.add(steady(1'000'000, 3'000'000, 10'000));
    ASSERT_TRUE(window.reading());
    // The next frame's vsync starts 1.5 s after the previous one finished.
    const std::int64_t last = window.frames().back().at;
    FrameTiming late = frameAt(last + 1'505'000);
    late.vsyncStart = last + 1'500'000;
    window.add({late});
    EXPECT_FALSE(window.reading());
    // The bound one microsecond past the second lets in the frame at exactly late + 1'000'000, so
    // 100 frames follow the late one. The late frame opens the new count and is not counted
    // itself.
    window.add(steady(late.rasterFinish + 10'000, late.rasterFinish + 1'000'001, 10'000));
    const auto reading = window.reading();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->framesPerSecond, 100.0) << "only frames after the gap";
}

TEST(FrameRateWindowReadings, AWorstFrameCountsUntilItLeaves) {
    FrameRateWindow window;
    window.add(steady(1'000'000, 2'000'000, 10'000));
    window.add({frameAt(2'040'000, 40'000)});
    window.add(steady(2'050'000, 3'000'000, 10'000));
    EXPECT_EQ(window.reading()->worstFrame, 40'000);
    // The last frame here is at 7'020'000, 4.98 s after the slow one at 2'040'000. The next batch
    // ends at 7'090'000, 5.05 s after it, which pushes the slow frame out.
    window.add(steady(3'000'000, 7'030'000, 10'000));
    EXPECT_EQ(window.reading()->worstFrame, 40'000) << "still within five counted seconds";
    window.add(steady(7'030'000, 7'100'000, 10'000));
    EXPECT_EQ(window.reading()->worstFrame, 5'000);
}

TEST(FrameRateWindowReadings, EmptyAndSingle) {
    FrameRateWindow window;
    window.forgetFramesOlderThanTheWindow();
    EXPECT_FALSE(window.reading());
    window.add({frameAt(9'000'000)});
    EXPECT_EQ(window.frames().size(), 1u);
    EXPECT_EQ(window.countingSince(), 9'000'000);
}

// The meter on a page, fed with scripted timings instead of the window's own.
class FrameRateMeterScreen : public ::testing::Test {
protected:
    AppHarness app;
    FrameTimingsHandler handler;
    int stops = 0;
    FrameRateMeter* meter = nullptr;

    void SetUp() override {
        ASSERT_TRUE(app.start());
        app.window().resize(520, 200);
        app.window().show();
        // The handler is kept for the tests to call, and the returned stop function only counts
        // its calls.
        meter = new FrameRateMeter(app.scheduler(), [this](FrameTimingsHandler h) {
            handler = std::move(h);
            return StopListening([this] { ++stops; });
        });
        app.navigator().pushPage(meter, QStringLiteral("frame_rate_host"));
        app.scheduler().advance(Millis(400));
    }
};

TEST_F(FrameRateMeterScreen, ShowsDashesThenFiguresInTheLocale) {
    ASSERT_TRUE(handler);
    QStringList lines = meter->lines();
    EXPECT_EQ(lines[0], QString::fromUtf8("avg — · worst — frames/s"));
    EXPECT_EQ(lines[1], QString::fromUtf8("frame: avg — · worst — ms"));
    // The refresh rate depends on the machine's display, so only the text around the number is
    // fixed.
    EXPECT_TRUE(lines[2].startsWith("display: ") && lines[2].endsWith(" Hz")) << lines[2].toStdString();
    handler(steady(1'000'000, 1'900'001, 16'667));
    EXPECT_EQ(meter->lines()[0], QString::fromUtf8("avg — · worst — frames/s"));
    QList<FrameTiming> more = steady(1'916'668, 3'000'000, 16'667);
    // With the 54 earlier frames and 65 more, this slow one makes 120. Leaving out the first, 119
    // over two seconds is 59.5, shown as 60. The first second holds 53 + 5 = 58, the worst one.
    // The mean work is 635 ms / 120, about 5.3 ms.
    more.append(frameAt(3'000'000, 40'000));
    handler(more);
    lines = meter->lines();
    EXPECT_EQ(lines[0], QString::fromUtf8("avg 60 · worst 58 frames/s"));
    EXPECT_EQ(lines[1], QString::fromUtf8("frame: avg 5.3 · worst 40.0 ms"));
    saveScreenshot(app.window(), "frame_rate_meter");
    app.scope().locale().setLocale(AppLocale::brazilianPortuguese());
    QCoreApplication::sendPostedEvents();
    lines = meter->lines();
    EXPECT_EQ(lines[0], QString::fromUtf8("média 60 · pior 58 quadros/s"));
    EXPECT_EQ(lines[1], QString::fromUtf8("quadro: média 5,3 · pior 40,0 ms"));
    EXPECT_TRUE(lines[2].startsWith("tela: "));
    app.scope().locale().setLocale(AppLocale::spanish());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(meter->lines()[0], QString::fromUtf8("media 60 · peor 58 cuadros/s"));
}

TEST_F(FrameRateMeterScreen, RemovingTheMeterStopsListening) {
    delete meter;
    EXPECT_EQ(stops, 1);
}

// The window's own clock hands over timings of real repaints in batches.
TEST_F(FrameRateMeterScreen, TheWindowClockTimesRepaints) {
    QList<FrameTiming> received;
    StopListening stop = listenToTheEngine(&app.window(), app.scheduler(),
                                           [&](const QList<FrameTiming>& batch) { received.append(batch); });
    for (int i = 0; i < 3; ++i) {
        meter->update();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    app.scheduler().advance(Millis(150));
    ASSERT_FALSE(received.isEmpty());
    for (const FrameTiming& t : received) {
        EXPECT_LE(t.buildStart, t.buildFinish);
        EXPECT_LE(t.rasterStart, t.rasterFinish);
    }
    stop();
    const qsizetype before = received.size();
    meter->update();
    QCoreApplication::processEvents();
    // This repeats the wait that brought out the first batch, so an unchanged count means the
    // listening ended, not that a batch was still due.
    app.scheduler().advance(Millis(150));
    EXPECT_EQ(received.size(), before) << "nothing after the listening stopped";
}

}  // namespace
}  // namespace quorvalen::testing
