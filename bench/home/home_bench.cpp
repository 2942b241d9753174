/*
 * Times the home stage drawn frame by frame, and the row sampler for a picture turned in
 * perspective. The stage runs on a scheduler moved by hand, so its animation advances 16 ms per
 * drawn frame however long the drawing takes. It is measured at rest, in the middle of a turn and
 * signed out. The sampler benchmark builds the turned plane once, then walks the rows of its
 * bounding box through the inverse mapping, for each row path asked for.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMatrix4x4>
#include <QPainter>
#include <QPushButton>
#include <map>

#include "core/motion/motion_settings.h"
#include "screens/initial/stage/home_stage.h"
#include "theme/always_dark_theme.h"
#include "widgets/projected_rows.h"

using namespace quorvalen;

namespace {

// A clock that moves only when told, running the timers due on the way.
class ManualScheduler : public Scheduler {
public:
    Millis now() const override { return now_; }
    // An interval of zero marks a timer that fires once.
    TimerHandle singleShot(Millis delay, std::function<void()> callback) override { return add(delay, Millis(0), std::move(callback)); }
    TimerHandle repeating(Millis interval, std::function<void()> callback) override {
        return add(interval, interval, std::move(callback));
    }
    void advance(Millis delta) {
        const Millis end = now_ + delta;
        // The map is ordered by due time, so the first entry is the next one due. Timers that a
        // callback adds are run in this same call if they fall due by end.
        while (!timers_.empty() && timers_.begin()->first.first <= end) {
            // Taken out of the map before it runs, so the callback can add timers freely.
            auto node = timers_.extract(timers_.begin());
            // A callback sees its own due time as now. Advancing from 0 by 16 with a repeating
            // timer of 5 fires at 5, 10 and 15, and then time ends at 16.
            now_ = node.key().first;
            Timer timer = std::move(node.mapped());
            // A cancelled timer stays in the map until it falls due and is dropped here.
            if (!timer.state->active) continue;
            timer.callback();
            // The state is checked again because the callback may have cancelled its own timer.
            // The next due time counts from the last one, so a repeating timer does not drift.
            if (timer.interval.count() > 0 && timer.state->active) timers_.emplace(std::make_pair(now_ + timer.interval, ++sequence_), std::move(timer));
            else timer.state->active = false;
        }
        now_ = end;
    }

private:
    struct Timer {
        // Shared with the handle given out by add, so both sides see whether the timer is still
        // active.
        std::shared_ptr<detail::TimerState> state;
        std::function<void()> callback;
        Millis interval;
    };
    TimerHandle add(Millis delay, Millis interval, std::function<void()> callback) {
        auto state = std::make_shared<detail::TimerState>();
        timers_.emplace(std::make_pair(now_ + delay, ++sequence_), Timer{state, std::move(callback), interval});
        return TimerHandle(state);
    }
    Millis now_{0};
    // Makes each key unique and lets timers due at the same moment run in the order they were
    // added.
    std::uint64_t sequence_ = 0;
    std::map<std::pair<Millis, std::uint64_t>, Timer> timers_;
};

std::vector<StageEntry> entries() {
    return {{StageEntryKind::alignment, "Guided alignment", QString("AI"), QString("Last plan 2 days ago"), {}, false, true},
            {StageEntryKind::measurement, "Measurement lab", QString("RTA"), QString("12 measurements"), {}, false, false},
            {StageEntryKind::soundProfile, "Sound profile test", {}, QString("No test yet"), {}, false, false},
            {StageEntryKind::settings, "Settings", {}, {}, {}, false, false}};
}

enum class Moment { rest, midTurn, signedOut };

void BM_StageFrame(benchmark::State& state, Moment moment) {
    MotionSettings::setAnimationsEnabled(true);
    ManualScheduler scheduler;
    // Inside a theme scope, as in the application.
    AlwaysDarkTheme host(nullptr);
    // A child of host, which deletes it. That is why there is no delete here.
    auto& stage = *new HomeStage(scheduler, &host);
    auto* logo = new QLabel("Quorvalen");
    stage.setLogo(logo);
    stage.setPill(new QPushButton("Processor ready"));
    stage.setActions({new QPushButton("EN"), new QPushButton("Privacy")});
    stage.setSignInDoor(new QPushButton("Sign in"));
    stage.setRoutes({{StageEntryKind::alignment, "/ai-alignment"}, {StageEntryKind::measurement, "/landing"},
                     {StageEntryKind::soundProfile, "/sound-profile"}, {StageEntryKind::settings, "/settings"}});
    stage.setEntries(entries());
    stage.setSignedIn(moment != Moment::signedOut);
    stage.setReady(true);
    stage.setOnShow(true);
    stage.resize(1280, 720);
    host.resize(1280, 720);
    // Lets the widget count as shown, with layout and show events, without opening a window on the
    // screen.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.show();
    // Runs the first two seconds of timers before timing, so what happens on showing the stage is
    // not measured as a frame.
    scheduler.advance(Millis(2000));
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Starts the next turn as soon as the last has ended, so the timed frames keep falling
        // within a turn.
        if (moment == Moment::midTurn && !stage.turning()) stage.turnTo(stage.position() + 1);
        scheduler.advance(Millis(16));
        QPainter painter(&frame);
        stage.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_StageFrame, at_rest, Moment::rest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StageFrame, mid_turn, Moment::midTurn)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StageFrame, signed_out, Moment::signedOut)->Unit(benchmark::kMillisecond);

namespace {

// The rows of a card picture under a turn of 46 degrees, as the stage resamples a side card.
void BM_ProjectedRows(benchmark::State& state) {
    const auto path = static_cast<ProjectedRowPath>(state.range(0));
    // Checked before any row is sampled. An unsupported path is reported as an error and not
    // timed.
    if (!projectedRowPathSupported(path)) {
        state.SkipWithError("path not supported here");
        return;
    }
    QImage picture(760, 570, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        // Leaves a transparent border one pixel wide, so the edges of the picture fade into
        // nothing when resampled.
        p.fillRect(picture.rect().adjusted(1, 1, -1, -1), QColor(40, 90, 160, 230));
    }
    QMatrix4x4 m;
    m.translate(640, 300);
    QMatrix4x4 perspective;
    // Makes w = 1 - z / 1400. At z = -240 that is about 1.17, so the picture shrinks to about 0.85
    // of its size.
    perspective(3, 2) = float(-1.0 / 1400);
    m *= perspective;
    m.translate(0, 0, -240);
    m.rotate(-46, 0, 1, 0);
    // Each call multiplies on the right, so a point meets them in reverse: the centre (380, 285)
    // moves to the origin, then come the turn, the push back, the perspective and the move to
    // (640, 300).
    m.translate(-380, -285);
    // The picture lies at z = 0 and the resulting depth is not needed, so the third row and column
    // drop out. QTransform multiplies row vectors, hence the swapped indexes.
    const QTransform plane(m(0, 0), m(1, 0), m(3, 0), m(0, 1), m(1, 1), m(3, 1), m(0, 3), m(1, 3), m(3, 3));
    const QTransform inverse = plane.inverted();
    const QRect box = plane.mapRect(QRectF(picture.rect())).toAlignedRect();
    // The last two values are the last column and row, 759 and 569, not the sizes.
    const ProjectedSource source{picture.constBits(), picture.bytesPerLine(), 0, 0, picture.width() - 1, picture.height() - 1};
    std::vector<quint32> out(size_t(box.width()));
    std::int64_t pixels = 0;
    for (auto _ : state) {
        for (int row = 0; row < box.height(); ++row) {
            // Samples at pixel centres, hence the half here and in the x passed below.
            const double y = box.top() + row + 0.5;
            // Along a row y is fixed, so each of the three homogeneous coordinates is a slope
            // times x plus a constant. The constants are worked out once per row, and the position
            // in the picture is the first two divided by the third.
            const ProjectedRowMap map{inverse.m11(), inverse.m21() * y + inverse.dx(), inverse.m12(),
                                      inverse.m22() * y + inverse.dy(), inverse.m13(), inverse.m23() * y + inverse.m33()};
            sampleProjectedRow(path, source, map, box.left() + 0.5, 0, box.width(), out.data());
            // Summed over all iterations, so the total can go to SetItemsProcessed as it is.
            pixels += box.width();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(pixels);
}

}  // namespace

BENCHMARK(BM_ProjectedRows)->Arg(int(ProjectedRowPath::baseline))->Arg(int(ProjectedRowPath::avx2))->Unit(benchmark::kMicrosecond);
