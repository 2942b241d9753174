/*
 * Times a window's repaints and shows the resulting frame rates and durations as short lines of
 * text. An event filter wraps each update request, records its start, first paint and end, and
 * passes the timings on in batches. The meter adds the batches to its window of frames, keeps the
 * latest reading and repaints. Measuring, size hints and painting share one layout routine, so
 * text and reserved space agree. Listening has to end before the meter goes, because the callbacks
 * point back to it.
 */
#include "screens/system_view/preview/frame_rate_meter.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/system_view/system_view_format.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

namespace {
constexpr double kGap = 16.0;
constexpr double kRowGap = 2.0;
constexpr double kPadX = 12.0;
constexpr double kPadY = 6.0;
constexpr double kLineHeight = 1.25;
const QString kNothing = QString::fromUtf8("—");
}  // namespace

WindowFrameClock::WindowFrameClock(QWidget* window, Scheduler& scheduler, FrameTimingsHandler handler)
    : window_(window), scheduler_(scheduler), handler_(std::move(handler)) {
    clock_.start();
    if (window_) window_->installEventFilter(this);
    // The application-wide filter is what lets the clock see paint events of the window's child
    // widgets.
    qApp->installEventFilter(this);
}

WindowFrameClock::~WindowFrameClock() {
    // The pending flush refers to this object, so it must not fire after destruction.
    flushTimer_.cancel();
    qApp->removeEventFilter(this);
    if (window_) window_->removeEventFilter(this);
}

bool WindowFrameClock::eventFilter(QObject* watched, QEvent* event) {
    // The first paint event inside a frame marks the end of building and the start of drawing;
    // later ones leave the mark alone.
    if (event->type() == QEvent::Paint && inFrame_ && !firstPaintAt_) {
        firstPaintAt_ = nowMicros();
        return false;
    }
    // The inFrame_ test lets the event sent again below pass through to the window; without it the
    // filter would call itself endlessly.
    if (watched != window_ || event->type() != QEvent::UpdateRequest || inFrame_) return false;
    // Deliver the repaint here to time it from start to finish.
    FrameTiming timing;
    timing.vsyncStart = timing.buildStart = nowMicros();
    inFrame_ = true;
    firstPaintAt_.reset();
    QCoreApplication::sendEvent(watched, event);
    inFrame_ = false;
    timing.rasterFinish = nowMicros();
    // If nothing was painted, the finish time stands in and the drawing phase has zero length.
    timing.buildFinish = timing.rasterStart = firstPaintAt_.value_or(timing.rasterFinish);
    pending_.append(timing);
    // One timer serves the whole batch; frames that arrive while it runs just join the list.
    if (!flushTimer_.active()) flushTimer_ = scheduler_.singleShot(kBatch, [this] { flush(); });
    // The window has already handled the event through sendEvent, so the original is stopped here
    // to avoid a second repaint.
    return true;
}

void WindowFrameClock::flush() {
    QList<FrameTiming> batch;
    // The list is emptied before the handler runs, so frames recorded during the call go into the
    // next batch.
    batch.swap(pending_);
    if (!batch.isEmpty() && handler_) handler_(batch);
}

// The clock is created without a parent, so the caller must run the returned function to end it.
// The QPointer turns null once the clock is deleted, and a second call then does nothing.
StopListening listenToTheEngine(QWidget* window, Scheduler& scheduler, FrameTimingsHandler handler) {
    QPointer<WindowFrameClock> clock = new WindowFrameClock(window, scheduler, std::move(handler));
    return [clock] {
        if (clock) delete clock.data();
    };
}

FrameRateMeter::FrameRateMeter(Scheduler& scheduler, FrameTimingsListen listen, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("system_view_frame_rate"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without a listen function no timings arrive, and the figures stay at the dash.
    if (listen) stopListening_ = listen([this](const QList<FrameTiming>& timings) { onFrames(timings); });
    // Asks for a frame on every tick, so the figures describe continuous drawing.
    everyFrame_ = scheduler.repeating(Millis(16), [this] { update(); });
}

FrameRateMeter::~FrameRateMeter() {
    // The callback captures this meter, so listening stops before its members are destroyed.
    if (stopListening_) stopListening_();
    everyFrame_.cancel();
}

void FrameRateMeter::onFrames(const QList<FrameTiming>& timings) {
    window_.add(timings);
    reading_ = window_.reading();
    update();
}

QStringList FrameRateMeter::lines() const {
    const AppLocalizations* table = AppLocalizations::of(this);
    const SystemViewFormat format((table ? *table : currentL10n()).localeName());
    auto whole = [&](double v) { return reading_ ? format.fixed(v, 0) : kNothing; };
    auto millis = [&](std::int64_t us) { return reading_ ? format.fixed(us / 1000.0, 1) : kNothing; };
    // The empty reading merely avoids reading a missing value; the helpers above test reading_ and
    // return the dash in that case.
    const FrameRateReading r = reading_.value_or(FrameRateReading{});
    const QString fps = whole(r.framesPerSecond), worstSecond = whole(r.worstSecond);
    const QString average = millis(r.averageFrame), worst = millis(r.worstFrame);
    const QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
    const QString hz = display ? format.fixed(display->refreshRate(), 0) : kNothing;
    auto pick = [this](const char* en, const char* es, const char* pt) { return pickFor(this, en, es, pt); };
    const QString dot = QString::fromUtf8(" · ");
    return {pick("avg ", "media ", "média ") + fps + dot + pick("worst ", "peor ", "pior ") + worstSecond +
                pick(" frames/s", " cuadros/s", " quadros/s"),
            pick("frame: avg ", "cuadro: media ", "quadro: média ") + average + dot + pick("worst ", "peor ", "pior ") +
                worst + QStringLiteral(" ms"),
            pick("display: ", "pantalla: ", "tela: ") + hz + QStringLiteral(" Hz")};
}

QFont FrameRateMeter::figureFont() const {
    QFont f = font();
    f.setFamily(AppTypography::tabularFamily());
    f.setPixelSize(11);
    return f;
}

// Places the texts left to right, starts a new row when one no longer fits, and centres each row.
// With a width of 324 the room is 300: texts of 140, 120 and 90 put two in the first row, 276
// wide, and the third in a second row at y 22.
QList<QRectF> FrameRateMeter::arrange(const QStringList& texts, double width) const {
    const QFontMetricsF metrics(figureFont());
    const double lineHeight = std::ceil(11 * kLineHeight);
    const double room = std::max(0.0, width - 2 * kPadX);
    QList<QList<QRectF>> rows{{}};
    QList<double> rowWidths{0.0};
    for (const QString& text : texts) {
        const double w = std::ceil(metrics.horizontalAdvance(text));
        double& rowWidth = rowWidths.last();
        // An empty row accepts its text whatever the width, so a text wider than the room gets its
        // own row and no empty row is left behind.
        if (!rows.last().isEmpty() && rowWidth + kGap + w > room) {
            rows.append(QList<QRectF>());
            rowWidths.append(0.0);
        }
        // Fetched again because appending a row may have moved the list's storage and left the
        // earlier reference dangling.
        double& current = rowWidths.last();
        const double x = rows.last().isEmpty() ? 0.0 : current + kGap;
        rows.last().append(QRectF(x, 0, w, lineHeight));
        current = x + w;
    }
    QList<QRectF> placed;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const double shift = kPadX + (room - rowWidths[r]) / 2.0;
        const double y = kPadY + r * (lineHeight + kRowGap);
        for (QRectF cell : rows[r]) placed.append(cell.translated(shift, y));
    }
    return placed;
}

// Runs the same layout as painting, so the height follows the wrapping: two rows need 42 pixels.
int FrameRateMeter::heightForWidth(int width) const {
    const QList<QRectF> cells = arrange(lines(), width);
    return cells.isEmpty() ? int(2 * kPadY) : int(std::ceil(cells.last().bottom() + kPadY));
}

QSize FrameRateMeter::sizeHint() const {
    const QFontMetricsF metrics(figureFont());
    double w = 2 * kPadX;
    const QStringList texts = lines();
    // Adds one gap per text, one too many, which is taken off below. The result is the width of a
    // single row, which the strict comparison in arrange() still accepts.
    for (const QString& text : texts) w += std::ceil(metrics.horizontalAdvance(text)) + kGap;
    return {int(w - kGap), heightForWidth(int(w - kGap))};
}

void FrameRateMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QuorvalenTheme& theme = QuorvalenTheme::of(this);
    const QStringList texts = lines();
    const QList<QRectF> cells = arrange(texts, width());
    painter.setFont(figureFont());
    // Cells come back in the order of the texts, so one index serves both; the first line gets the
    // stronger colour.
    for (qsizetype i = 0; i < cells.size(); ++i) {
        painter.setPen(i == 0 ? theme.textPrimary : theme.textSecondary);
        painter.drawText(cells[i], Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
    }
}

}  // namespace quorvalen
