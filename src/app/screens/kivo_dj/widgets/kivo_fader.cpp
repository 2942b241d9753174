/*
 * Draws and drives two faders whose value runs from 0 to 1, a general one for either axis and an
 * upright one for the master level. Mouse presses go through FaderDrag, which decides whether a
 * movement belongs to the fader and then hands out distances; the fader turns these into a value
 * and reports it through onChange_. The drawn cap follows value_, which changes through
 * setValue(), so the owner has to answer a report for the cap to move. Values requested by
 * keyboard or assistive steps are remembered meanwhile, so quick steps add up.
 */
#include "screens/kivo_dj/widgets/kivo_fader.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {

const QColor kFaderGrey = QColor::fromRgba(0xFF999999);
const QColor kFocus = QColor::fromRgba(0xFF00D4FF);
// Movement before a press becomes a drag, and decides whether it runs along the fader.
constexpr double kClaim = 4;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

void paintTrack(QPainter& painter, const QRectF& bounds, Qt::Orientation axis) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFaderGrey);
    const QRectF track = axis == Qt::Vertical
                             ? QRectF(bounds.center().x() - 2, bounds.top(), 4, bounds.height())
                             : QRectF(bounds.left(), bounds.center().y() - 2, bounds.width(), 4);
    painter.drawRoundedRect(track, 2, 2);
}

void paintFocus(QPainter& painter, const QRectF& bounds) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kFocus, 2));
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 10, 10);
}

}  // namespace

void FaderDrag::press(const QPointF& at) {
    pressedAt_ = at;
    last_ = at;
    claimed_ = false;
}

// Takes the pointer through three states: undecided, claimed, or given up. On an upright fader
// pressed at (100, 100), a move to (102, 102) is about 2.8 px away and yields none; a move to
// (102, 110) then claims the press and yields -10, since y grows downwards and upward movement
// counts as positive. last_ stays at the press point until the claim, so those first pixels are
// not lost.
std::optional<double> FaderDrag::move(const QPointF& at, Qt::Orientation axis, bool* across) {
    if (!pressedAt_) return std::nullopt;
    if (!claimed_) {
        const QPointF d = at - *pressedAt_;
        if (std::hypot(d.x(), d.y()) < kClaim) return std::nullopt;
        // An exact diagonal counts as horizontal, so it claims a horizontal fader and is given up
        // by an upright one.
        if ((std::abs(d.x()) >= std::abs(d.y())) != (axis == Qt::Horizontal)) {
            // Without a press point, later moves fall out at the top until press() runs again.
            pressedAt_.reset();
            if (across) *across = true;
            return std::nullopt;
        }
        claimed_ = true;
    }
    const double delta = axis == Qt::Horizontal ? at.x() - last_.x() : last_.y() - at.y();
    last_ = at;
    return delta;
}

KivoFader::KivoFader(double value, std::function<void(double)> onChange, const QString& label, Qt::Orientation axis,
                     QColor capColor, std::optional<double> snapDistance, QWidget* parent)
    : QWidget(parent),
      value_(value),
      onChange_(std::move(onChange)),
      axis_(axis),
      capColor_(std::move(capColor)),
      snap_(snapDistance) {
    ensureAccessible();
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(axis == Qt::Horizontal ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                  axis == Qt::Horizontal ? QSizePolicy::Fixed : QSizePolicy::Expanding);
}

QSize KivoFader::sizeHint() const { return axis_ == Qt::Horizontal ? QSize(240, 48) : QSize(48, 240); }
QSize KivoFader::minimumSizeHint() const { return axis_ == Qt::Horizontal ? QSize(96, 48) : QSize(48, 96); }

// Goes negative when the widget is shorter than the 48 px cap; the code that divides by it or
// places the cap guards against that.
double KivoFader::travel() const { return (axis_ == Qt::Horizontal ? width() : height()) - kCap; }

// Steps from 0.5 may have asked for 0.55 and 0.6 before the owner answers. Showing 0.55 drops just
// that entry, so a third step goes on from 0.6; showing 0.2 matches neither and clears the list.
// The tolerance of 1e-6 absorbs small rounding differences. An unchanged value returns early and
// leaves the list alone.
void KivoFader::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    // Asked values up to the one the owner now shows are done; when none matches, all are stale.
    const auto shown = std::find_if(asked_.begin(), asked_.end(), [&](double v) { return std::abs(v - value) <= 1e-6; });
    if (shown == asked_.end()) asked_.clear();
    else asked_.erase(asked_.begin(), shown + 1);
    update();
}

double KivoFader::snapped(double value) const {
    // Measured in pixels, not in value: on a 240 px fader the travel is 192, so a snap distance of
    // 8 catches values within about 0.042 of the middle.
    if (snap_ && std::abs(value - 0.5) * travel() <= *snap_) return 0.5;
    return value;
}

QRectF KivoFader::capRect() const {
    const double at = clamp01(value_) * std::max(0.0, travel());
    if (axis_ == Qt::Horizontal) return {at, (height() - kCap) / 2, kCap, kCap};
    // Upright faders count from the bottom: at 240 px high, value 0.25 lies 48 px up, which puts
    // the cap's top at 240 - 48 - 48 = 144.
    return {(width() - kCap) / 2, height() - kCap - at, kCap, kCap};
}

std::optional<QLineF> KivoFader::centreMark() const {
    if (!snap_) return std::nullopt;
    const double along = std::max(0.0, travel()) / 2 + kCap / 2;
    if (axis_ == Qt::Horizontal) return QLineF(along, 0, along, height());
    return QLineF(0, height() - along, width(), height() - along);
}

void KivoFader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press_.press(event->position());
    drag_.reset();
}

void KivoFader::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    // Read before move(), which may claim the press: the change from false to true marks the first
    // drag event, and that is where drag_ starts from the shown value.
    const bool wasDragging = press_.isDragging();
    bool across = false;
    const std::optional<double> delta = press_.move(event->position(), axis_, &across);
    if (across) event->ignore();
    if (!delta) return;
    if (!wasDragging) drag_ = value_;
    const double t = travel();
    if (t <= 0 || !drag_) return;
    // drag_ holds the unsnapped position, so small movements near the middle add up until they
    // leave the snap range. Clamping at each event drops any overshoot, so turning back at an end
    // moves the value at once.
    drag_ = clamp01(*drag_ + *delta / t);
    if (onChange_) onChange_(snapped(*drag_));
}

void KivoFader::mouseReleaseEvent(QMouseEvent*) {
    press_.release();
    drag_.reset();
}

bool KivoFader::event(QEvent* event) {
    if (event->type() == QEvent::TouchCancel) {
        press_.release();
        drag_.reset();
        return true;
    }
    return QWidget::event(event);
}

void KivoFader::assistiveStep(int direction) {
    const double base = asked_.empty() ? value_ : asked_.back();
    const double next = clamp01(base + (direction > 0 ? kAssistiveStep : -kAssistiveStep));
    // Noted before the callback, because an owner that answers at once calls setValue(), which
    // looks for this value in the list.
    asked_.push_back(next);
    if (onChange_) onChange_(next);
}

void KivoFader::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Right: assistiveStep(+1); break;
        case Qt::Key_Down:
        case Qt::Key_Left: assistiveStep(-1); break;
        default: QWidget::keyPressEvent(event);
    }
}

void KivoFader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTrack(painter, QRectF(rect()), axis_);
    if (const auto mark = centreMark()) {
        painter.setPen(QPen(kFaderGrey, 2));
        painter.drawLine(*mark);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(capColor_);
    painter.drawRoundedRect(capRect(), 10, 10);
    if (hasFocus()) paintFocus(painter, QRectF(rect()));
}

KivoMasterFader::KivoMasterFader(double value, std::function<void(double)> onChange, const QString& label,
                                 QWidget* parent)
    : QWidget(parent), value_(value), onChange_(std::move(onChange)) {
    ensureAccessible();
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

double KivoMasterFader::capCentreFromBottom(double height, double value) {
    return clamp01(value) * (height - KivoFader::kCap) + KivoFader::kCap / 2;
}

void KivoMasterFader::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    // One pending value is kept here instead of a list, so any new value from the owner becomes
    // the base of the next step.
    asked_.reset();
    update();
}

QRectF KivoMasterFader::capRect() const {
    const double centre = height() - capCentreFromBottom(height(), value_);
    return {(width() - KivoFader::kCap) / 2, centre - KivoFader::kCap / 2, KivoFader::kCap, KivoFader::kCap};
}

void KivoMasterFader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press_.press(event->position());
    drag_.reset();
}

void KivoMasterFader::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const bool wasDragging = press_.isDragging();
    bool across = false;
    const std::optional<double> delta = press_.move(event->position(), Qt::Vertical, &across);
    if (across) event->ignore();
    if (!delta) return;
    if (!wasDragging) drag_ = value_;
    const double t = height() - KivoFader::kCap;
    if (t <= 0 || !drag_) return;
    drag_ = clamp01(*drag_ + *delta / t);
    if (onChange_) onChange_(*drag_);
}

void KivoMasterFader::mouseReleaseEvent(QMouseEvent*) {
    press_.release();
    drag_.reset();
}

bool KivoMasterFader::event(QEvent* event) {
    if (event->type() == QEvent::TouchCancel) {
        press_.release();
        drag_.reset();
        return true;
    }
    return QWidget::event(event);
}

void KivoMasterFader::assistiveStep(int direction) {
    const double base = asked_.value_or(value_);
    asked_ = clamp01(base + (direction > 0 ? KivoFader::kAssistiveStep : -KivoFader::kAssistiveStep));
    if (onChange_) onChange_(*asked_);
}

void KivoMasterFader::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up: assistiveStep(+1); break;
        case Qt::Key_Down: assistiveStep(-1); break;
        default: QWidget::keyPressEvent(event);
    }
}

void KivoMasterFader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTrack(painter, QRectF(rect()), Qt::Vertical);
    const QRectF cap = capRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xFFDEDEDE));
    painter.drawRoundedRect(cap, 10, 10);
    painter.setBrush(QColor::fromRgba(0xFF0A0A0C));
    painter.drawRect(QRectF(cap.center().x() - 12, cap.center().y() - 1, 24, 2));
    if (hasFocus()) paintFocus(painter, QRectF(rect()));
}

}  // namespace quorvalen
