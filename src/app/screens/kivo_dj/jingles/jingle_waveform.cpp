/*
 * Draws the peaks of a take and lets the user move the two ends of a cut by dragging or through
 * accessibility actions. A gesture on a strip goes to the waveform, which turns pixels or steps
 * into seconds, clamps them and hands the new pair to the on-cut callback. The waveform does not
 * change its own times: the picture and the strips follow when the owner calls setValues with the
 * new cut. Without a callback, gestures and actions do nothing.
 */
#include "screens/kivo_dj/jingles/jingle_waveform.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "screens/kivo_dj/theme/kivo_palette.h"

namespace quorvalen {

namespace {

const QColor kGround = QColor::fromRgba(0xFF0E0E11);
const QColor kOutside = QColor::fromRgba(0xFF55555C);

QString seconds(double value) { return QString::number(value, 'f', 2); }

// Presents a strip to assistive technology as a slider. The value and the two actions come from
// the strip itself, so an action takes the same clamped path as a drag.
class CutStripAccessible : public QAccessibleWidget {
public:
    explicit CutStripAccessible(JingleCutStrip* strip) : QAccessibleWidget(strip, QAccessible::Slider), strip_(strip) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return strip_->valueText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return strip_->actionNames(); }
    void doAction(const QString& name) override { strip_->doAction(name); }

private:
    JingleCutStrip* strip_;
};

QAccessibleInterface* cutStripAccessible(const QString&, QObject* object) {
    if (auto* strip = qobject_cast<JingleCutStrip*>(object)) return new CutStripAccessible(strip);
    return nullptr;
}

}  // namespace

Peaks::Peaks(QList<double> peaks, double startFraction, double endFraction)
    : peaks_(std::move(peaks)), startFraction_(startFraction), endFraction_(endFraction) {}

// Compares the address of the shared list data instead of the numbers. A copy of the same QList
// counts as unchanged at no cost, while a newly built list with equal numbers causes a repaint.
bool Peaks::shouldRepaint(const Peaks& old) const {
    return peaks_.constData() != old.peaks_.constData() || peaks_.size() != old.peaks_.size() ||
           startFraction_ != old.startFraction_ || endFraction_ != old.endFraction_;
}

bool Peaks::inCut(int i, int n, double startFraction, double endFraction) {
    const double at = double(i) / n;
    return startFraction < endFraction && startFraction <= at && at <= endFraction;
}

void Peaks::paint(QPainter& painter, const QSizeF& size) const {
    painter.fillRect(QRectF(QPointF(0, 0), size), kGround);
    const int n = int(peaks_.size());
    if (n == 0) return;
    const double w = size.width();
    const double h = size.height();
    const QColor kept = KivoPalette::jingleRecordedWave();
    for (int i = 0; i < n; ++i) {
        const double v = std::clamp(peaks_[i], 0.0, 1.0);
        const double left = i * w / n;
        const double right = (i + 1) * w / n;
        // The bar is mirrored about the middle: a peak of 0.5 at height 100 runs from 25 to 75.
        painter.fillRect(QRectF(left, h / 2 - v * h / 2, right - left, v * h),
                         inCut(i, n, startFraction_, endFraction_) ? kept : kOutside);
    }
}

JingleWaveform::JingleWaveform(QWidget* parent) : QWidget(parent) {
    // A function-local static installs the factory once per process, however many waveforms are
    // made.
    static const bool installed = [] {
        QAccessible::installFactory(cutStripAccessible);
        return true;
    }();
    (void)installed;
    setObjectName(QStringLiteral("jingle-waveform"));
    setMinimumWidth(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    start_ = new JingleCutStrip(*this, CutHandle::start);
    end_ = new JingleCutStrip(*this, CutHandle::end);
}

JingleCutStrip* JingleWaveform::strip(CutHandle handle) const { return handle == CutHandle::start ? start_ : end_; }

void JingleWaveform::setValues(Values values) {
    values_ = std::move(values);
    start_->setAccessibleName(values_.startLabel);
    end_->setAccessibleName(values_.endLabel);
    const double d = values_.duration;
    // A take without duration puts both fractions at 0 instead of dividing by zero.
    Peaks next(values_.peaks, d > 0 ? values_.cutStart / d : 0, d > 0 ? values_.cutEnd / d : 0);
    const bool repaint = next.shouldRepaint(peaks_);
    peaks_ = std::move(next);
    // Losing the callback in the middle of a drag also drops the handle that drag had chosen.
    if (!values_.onCut) dragged_.reset();
    const Qt::CursorShape cursor = values_.onCut ? Qt::SizeHorCursor : Qt::ArrowCursor;
    start_->setCursor(cursor);
    end_->setCursor(cursor);
    place();
    if (repaint) update();
}

// The left edge of a strip travels over this width, so a strip at fraction 1 still ends inside the
// widget: 320 wide gives a track of 272.
double JingleWaveform::trackWidth() const { return std::max(0, width() - kHandle); }

double JingleWaveform::step() const {
    return values_.peaks.isEmpty() ? values_.duration : values_.duration / values_.peaks.size();
}

double JingleWaveform::timeOf(CutHandle handle) const {
    return handle == CutHandle::start ? values_.cutStart : values_.cutEnd;
}

std::pair<double, double> JingleWaveform::rangeOf(CutHandle handle) const {
    if (handle == CutHandle::start) return {0.0, values_.cutEnd};
    return {values_.cutStart, values_.duration};
}

// Only reports the wish; values_ stays as it is until the owner answers with setValues. The start
// may go up to the current end but not past it, and the inner max keeps the clamp bounds in order
// if the end is negative.
void JingleWaveform::moveStart(double to) {
    if (values_.onCut) values_.onCut(std::clamp(to, 0.0, std::max(0.0, values_.cutEnd)), values_.cutEnd);
}

void JingleWaveform::moveEnd(double to) {
    if (values_.onCut)
        values_.onCut(values_.cutStart, std::clamp(to, values_.cutStart, std::max(values_.cutStart, values_.duration)));
}

void JingleWaveform::stepHandle(CutHandle handle, int direction) {
    const double to = timeOf(handle) + direction * step();
    if (handle == CutHandle::start)
        moveStart(to);
    else
        moveEnd(to);
}

void JingleWaveform::dragStart() { dragged_.reset(); }

void JingleWaveform::dragEnd() { dragged_.reset(); }

void JingleWaveform::dragUpdate(CutHandle strip, double dx) {
    if (!values_.onCut) return;
    const double w = trackWidth();
    if (w <= 0) return;
    // On a track of 272 with a take of 4 seconds, 34 pixels are 0.5 seconds. The change is added
    // to the cut times last given, so the owner has to feed each reported cut back for a drag to
    // build up.
    const double change = dx / w * values_.duration;
    if (!dragged_) {
        // When both ends lie at the same time the strips cover each other and the end strip takes
        // the press. The direction of the first movement then picks the handle, and that choice
        // holds until the drag ends.
        if (values_.cutStart != values_.cutEnd)
            dragged_ = strip;
        else
            dragged_ = change >= 0 ? CutHandle::end : CutHandle::start;
    }
    if (*dragged_ == CutHandle::start)
        moveStart(values_.cutStart + change);
    else
        moveEnd(values_.cutEnd + change);
}

void JingleWaveform::place() {
    const double w = trackWidth();
    const auto& painterValues = peaks_;
    start_->setGeometry(int(std::lround(painterValues.startFraction() * w)), 0, kHandle, height());
    end_->setGeometry(int(std::lround(painterValues.endFraction() * w)), 0, kHandle, height());
    end_->raise();
}

void JingleWaveform::resizeEvent(QResizeEvent*) { place(); }

void JingleWaveform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    peaks_.paint(painter, size());
}

JingleCutStrip::JingleCutStrip(JingleWaveform& owner, CutHandle handle)
    : QWidget(&owner), owner_(owner), handle_(handle) {
    setObjectName(handle == CutHandle::start ? QStringLiteral("jingle-cut-start") : QStringLiteral("jingle-cut-end"));
    setAttribute(Qt::WA_TranslucentBackground);
}

QString JingleCutStrip::valueText() const { return seconds(owner_.timeOf(handle_)); }

std::optional<QString> JingleCutStrip::stepped(int direction) const {
    if (!owner_.values().onCut) return std::nullopt;
    const auto [low, high] = owner_.rangeOf(handle_);
    // Previews the value a step would give, under the same limits as the move itself. The max
    // keeps the bounds valid for std::clamp when the range is inverted.
    return seconds(std::clamp(owner_.timeOf(handle_) + direction * owner_.step(), low, std::max(low, high)));
}

std::optional<QString> JingleCutStrip::increasedValue() const { return stepped(+1); }

std::optional<QString> JingleCutStrip::decreasedValue() const { return stepped(-1); }

QStringList JingleCutStrip::actionNames() const {
    if (!owner_.values().onCut) return {};
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void JingleCutStrip::doAction(const QString& name) {
    if (!owner_.values().onCut) return;
    if (name == QAccessibleActionInterface::increaseAction()) owner_.stepHandle(handle_, +1);
    if (name == QAccessibleActionInterface::decreaseAction()) owner_.stepHandle(handle_, -1);
}

void JingleCutStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(width() / 2.0 - 2, 4, 4, std::max(0, height() - 8)), 2, 2);
}

void JingleCutStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !owner_.values().onCut) return QWidget::mousePressEvent(event);
    drag_.press(event->globalPosition());
}

void JingleCutStrip::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !owner_.values().onCut) return;
    const bool wasDragging = drag_.isDragging();
    bool across = false;
    const std::optional<double> dx = drag_.move(event->globalPosition(), Qt::Horizontal, &across);
    // An ignored mouse event goes on to the parent widget, which can then use a movement across
    // the strip's axis.
    if (across) event->ignore();
    if (!dx) return;
    if (!wasDragging) owner_.dragStart();
    owner_.dragUpdate(handle_, *dx);
}

void JingleCutStrip::mouseReleaseEvent(QMouseEvent*) {
    if (drag_.isDragging()) owner_.dragEnd();
    drag_.release();
}

// A strip hidden in the middle of a drag may get no release event, so the drag is ended here as
// well.
void JingleCutStrip::hideEvent(QHideEvent*) {
    if (drag_.isDragging()) owner_.dragEnd();
    drag_.release();
}

}  // namespace quorvalen
