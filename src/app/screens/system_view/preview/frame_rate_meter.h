#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/system_view/preview/frame_rate_window.h"

namespace quorvalen {

using FrameTimingsHandler = std::function<void(const QList<FrameTiming>&)>;
using StopListening = std::function<void()>;
using FrameTimingsListen = std::function<StopListening(FrameTimingsHandler)>;

// Times the repaints of one top-level window: build is the time until its first widget paints, raster
// the painting itself. Timings are handed over in batches, at most one batch per 100 ms.
class WindowFrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kBatch{100};

    WindowFrameClock(QWidget* window, Scheduler& scheduler, FrameTimingsHandler handler);
    ~WindowFrameClock() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void flush();
    std::int64_t nowMicros() const { return clock_.nsecsElapsed() / 1000; }

    QPointer<QWidget> window_;
    Scheduler& scheduler_;
    FrameTimingsHandler handler_;
    QElapsedTimer clock_;
    QList<FrameTiming> pending_;
    TimerHandle flushTimer_;
    bool inFrame_ = false;
    std::optional<std::int64_t> firstPaintAt_;
};

// Registers the handler for the frame timings of the widget's window; the result removes exactly it.
StopListening listenToTheEngine(QWidget* window, Scheduler& scheduler, FrameTimingsHandler handler);

// One line of frame-rate figures over the last 5 seconds; keeps frames coming while it is shown.
class FrameRateMeter : public QWidget {
    Q_OBJECT
public:
    FrameRateMeter(Scheduler& scheduler, FrameTimingsListen listen, QWidget* parent = nullptr);
    ~FrameRateMeter() override;

    const std::optional<FrameRateReading>& reading() const { return reading_; }
    const FrameRateWindow& window() const { return window_; }
    // The three lines as shown: frames, frame time, display.
    QStringList lines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onFrames(const QList<FrameTiming>& timings);
    QList<QRectF> arrange(const QStringList& texts, double width) const;
    QFont figureFont() const;

    FrameRateWindow window_;
    std::optional<FrameRateReading> reading_;
    TimerHandle everyFrame_;
    StopListening stopListening_;
};

}  // namespace quorvalen
