/*
 * Shows three band values as knobs on a smooth curve and turns presses and drags into requests.
 * ChartPainter holds the geometry, and the widget uses the same functions for hit tests, so what
 * is drawn and what can be grabbed agree. Touch and mouse both pass through down() and moved(),
 * with drag_ naming the one pointer in charge. Nothing changes on screen until the owner answers a
 * callback with setValues().
 */
#include "screens/kivo_dj/widgets/kivo_eq_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_cut_button.h"

namespace quorvalen {

namespace {

constexpr double kChartSide = 28;
constexpr double kEdge = 20;
// Stands for the mouse in drag_, where touch points use their own ids.
constexpr int kMousePointer = -1;
const QColor kChartGrey = QColor::fromRgba(0xFF999999);
const QColor kChartLight = QColor::fromRgba(0xFFDEDEDE);
constexpr std::array<EqBand, 3> kBands{EqBand::bass, EqBand::mid, EqBand::treble};

}  // namespace

// Leaves a margin on each side for the axis marks and band names. A size of 296 by 200 gives x
// from 28 to 268 and y from 20 to 180. In a widget too small for the margins the plot shrinks to
// zero width or height instead of turning inside out.
QRectF ChartPainter::plotOf(const QSizeF& size) {
    const double right = std::max(size.width() - kChartSide, kChartSide);
    const double bottom = std::max(size.height() - kEdge, kEdge);
    return QRectF(QPointF(kChartSide, kEdge), QPointF(right, bottom));
}

// The band's enum value is both its index in values and its column. With a plot from 28 to 268 the
// knobs stand at x 68, 148 and 228. The height is subtracted from the bottom because y grows
// downwards.
QPointF ChartPainter::knobCenter(const QRectF& plot, EqBand band) const {
    const int i = int(band);
    return {plot.left() + plot.width() * (i + 0.5) / 3,
            plot.bottom() - plot.height() * scale.positionOf(std::clamp(values[size_t(i)], -1.0, 1.0))};
}

QPainterPath ChartPainter::curveThrough(const QRectF& plot) const {
    QPainterPath path;
    QPointF previous = knobCenter(plot, EqBand::bass);
    path.moveTo(plot.left(), previous.y());
    path.lineTo(previous);
    for (EqBand band : {EqBand::mid, EqBand::treble}) {
        const QPointF next = knobCenter(plot, band);
        const double midX = (previous.x() + next.x()) / 2;
        // Both control points sit halfway across, each at the height of its own end. The curve is
        // therefore level at every knob and never rises above or falls below the two knobs it
        // joins.
        path.cubicTo(QPointF(midX, previous.y()), QPointF(midX, next.y()), next);
        previous = next;
    }
    path.lineTo(plot.right(), previous.y());
    return path;
}

// Looks at x alone. The strict comparison gives a tie to the earlier band: with knobs at 68 and
// 148, x = 108 picks bass. A plot without width answers mid.
EqBand ChartPainter::nearestBand(const QRectF& plot, double x) {
    if (plot.width() <= 0) return EqBand::mid;
    EqBand best = EqBand::bass;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (EqBand band : kBands) {
        const double centre = plot.left() + plot.width() * (int(band) + 0.5) / 3;
        const double distance = std::abs(x - centre);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = band;
        }
    }
    return best;
}

void ChartPainter::paint(QPainter& painter, const QSizeF& size) const {
    const QRectF plot = plotOf(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double zeroY = plot.bottom() - plot.height() * scale.zeroPosition();
    painter.setPen(QPen(kChartGrey, 1));
    painter.drawLine(QPointF(plot.left(), zeroY), QPointF(plot.right(), zeroY));
    painter.setPen(QPen(kChartLight, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The curve is drawn before the knobs so that they cover it.
    painter.drawPath(curveThrough(plot));
    for (EqBand band : kBands) {
        const bool isSelected = band == selected;
        const QPointF centre = knobCenter(plot, band);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KivoCutButton::colorOf(band));
        painter.drawEllipse(centre, isSelected ? 13.0 : 8.0, isSelected ? 13.0 : 8.0);
        if (isSelected) {
            painter.setPen(QPen(kChartLight, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre, 13.0, 13.0);
        }
    }
    painter.restore();
}

KivoEqChart::KivoEqChart(MixerScale scale, std::array<double, 3> values, EqBand selected, Callbacks callbacks,
                         const QString& label, std::array<QString, 3> bandNames, QWidget* parent)
    : QWidget(parent), painter_{scale, values, selected}, callbacks_(std::move(callbacks)), bandNames_(std::move(bandNames)) {
    ensureAccessible();
    setAccessibleName(label);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(120, 100);
}

void KivoEqChart::setValues(std::array<double, 3> values, EqBand selected) {
    // The scale is carried over from construction; only values and selection can change here.
    ChartPainter next{painter_.scale, values, selected};
    if (next == painter_) return;
    painter_ = next;
    update();
}

bool KivoEqChart::startsOnKnob(const QPointF& local) const {
    if (width() <= 0 || height() <= 0) return false;
    // Tests the selected knob only, so a press on another band's knob counts as a selection.
    const QPointF knob = painter_.knobCenter(ChartPainter::plotOf(QSizeF(size())), painter_.selected);
    return std::hypot(local.x() - knob.x(), local.y() - knob.y()) <= kKnobReach;
}

void KivoEqChart::down(int pointer, const QPointF& at) {
    if (drag_) return;  // a second pointer neither selects nor drags
    // A press away from the selected knob asks for the nearest band and starts no drag; moving
    // that band takes a second press on its knob.
    if (!startsOnKnob(at)) {
        const EqBand band = ChartPainter::nearestBand(ChartPainter::plotOf(QSizeF(size())), at.x());
        if (band != painter_.selected && callbacks_.onSelect) callbacks_.onSelect(band);
        return;
    }
    const EqBand band = painter_.selected;
    // Keeps the band and the starting point. A selection that changes midway does not redirect the
    // drag, and grabbing a knob off its centre does not make the value jump.
    drag_ = Drag{pointer, band, at.y(), painter_.scale.positionOf(std::clamp(painter_.values[size_t(band)], -1.0, 1.0))};
}

void KivoEqChart::moved(int pointer, const QPointF& at) {
    if (!drag_ || drag_->pointer != pointer) return;
    const QRectF plot = ChartPainter::plotOf(QSizeF(size()));
    if (plot.height() <= 0) return;
    // Measured from the start of the drag, not from the last value, so changes the owner makes to
    // a value do not add up. On a plot 160 high, going from y 100 to y 68 adds 32 / 160 = 0.2, so
    // a start at 0.5 becomes 0.7.
    const double position = drag_->startPosition + (drag_->startY - at.y()) / plot.height();
    if (callbacks_.onDrag) callbacks_.onDrag(drag_->band, painter_.scale.positionAt(position));
}

bool KivoEqChart::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* touch = static_cast<QTouchEvent*>(event);
            for (const QEventPoint& point : touch->points()) {
                switch (point.state()) {
                    case QEventPoint::Pressed: down(point.id(), point.position()); break;
                    case QEventPoint::Updated: moved(point.id(), point.position()); break;
                    case QEventPoint::Released: drag_.reset(); break;
                    default: break;
                }
            }
            if (event->type() == QEvent::TouchCancel) drag_.reset();
            // Accepting the touch keeps the later updates coming here and stops Qt from turning it
            // into mouse events as well.
            event->accept();
            return true;
        }
        default: return QWidget::event(event);
    }
}

void KivoEqChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) down(kMousePointer, event->position());
}

void KivoEqChart::mouseMoveEvent(QMouseEvent* event) {
    // Move events report no single button, so the held ones are checked instead.
    if (event->buttons() & Qt::LeftButton) moved(kMousePointer, event->position());
}

void KivoEqChart::mouseReleaseEvent(QMouseEvent*) { drag_.reset(); }

void KivoEqChart::assistiveStep(int direction) {
    if (callbacks_.onStep) callbacks_.onStep(direction > 0 ? 1 : -1);
}

QStringList KivoEqChart::assistiveActions() const { return {bandNames_[0], bandNames_[1], bandNames_[2]}; }

// Finds the band by comparing names, so the text must be exactly one that assistiveActions()
// returned.
void KivoEqChart::doAssistiveAction(const QString& name) {
    for (EqBand band : kBands)
        if (bandNames_[size_t(band)] == name && callbacks_.onSelect) callbacks_.onSelect(band);
}

void KivoEqChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_.paint(painter, QSizeF(size()));
    const QRectF plot = ChartPainter::plotOf(QSizeF(size()));
    // Axis marks at the left, band names along the bottom.
    painter.setFont(KivoTextStyles::heavy14().font(font()));
    painter.setPen(kChartLight);
    const double zeroY = plot.bottom() - plot.height() * painter_.scale.zeroPosition();
    // Each mark is centred on its height in a box 20 high; the last one is the Unicode minus sign.
    for (const auto& [text, y] : {std::pair{QStringLiteral("+"), plot.top()}, std::pair{QStringLiteral("0"), zeroY},
                                  std::pair{QString(QChar(0x2212)), plot.bottom()}})
        painter.drawText(QRectF(0, y - kEdge / 2, kChartSide, kEdge), Qt::AlignCenter, text);
    painter.setFont(KivoTextStyles::style(600, kChartGrey, 14).font(font()));
    painter.setPen(kChartGrey);
    // The cells match the knob columns: at 296 wide each is 80, so the first runs from 28 to 108
    // and its centre is 68, right below the bass knob.
    const double cell = std::max(0.0, width() - 2 * kChartSide) / 3;
    for (EqBand band : kBands)
        painter.drawText(QRectF(kChartSide + cell * int(band), height() - kEdge, cell, kEdge), Qt::AlignCenter,
                         KivoCutButton::shortNameOf(this, band));
}

}  // namespace quorvalen
