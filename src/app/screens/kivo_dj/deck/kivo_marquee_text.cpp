/*
 * Paints a single line of text and, when it does not fit, scrolls it to its end and back. A change
 * of text, style or size, or being shown, leads to refresh(), which measures the overflow and
 * queues startRoll(). The animation runs a value from 0 to 1, offset() turns it into pixels, and
 * each tick asks for a repaint that reads it.
 */
#include "screens/kivo_dj/deck/kivo_marquee_text.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "core/motion/motion_settings.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

KivoMarqueeText::KivoMarqueeText(Scheduler& scheduler, QString text, TextStyle style, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), text_(std::move(text)), style_(std::move(style)) {
    setFont(style_.font(font()));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Defined here because the header only forward declares FrameAnimation, and the unique_ptr needs
// the complete type to delete it.
KivoMarqueeText::~KivoMarqueeText() = default;

void KivoMarqueeText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    refresh();
}

void KivoMarqueeText::setStyle(const TextStyle& style) {
    style_ = style;
    setFont(style_.font(font()));
    refresh();
}

void KivoMarqueeText::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

double KivoMarqueeText::overflow() const {
    const double w = QFontMetricsF(font()).horizontalAdvance(text_);
    return std::max(0.0, w - width());
}

bool KivoMarqueeText::rolling() const { return roll_ && roll_->isRunning(); }

bool KivoMarqueeText::ellipsized() const { return overflow() > 0 && !MotionSettings::animationsEnabled(); }

void KivoMarqueeText::startRoll(double distance) {
    // An unchanged distance neither restarts a running roll nor repeats a finished one, so
    // repeated refreshes are harmless.
    if (distance == distance_) return;
    distance_ = distance;
    const int travel = int(std::lround(distance / kPixelsPerSecond * 1000));
    // An overflow of 100 px travels 100 / 40 * 1000 = 2500 ms each way, so the whole roll lasts
    // 1500 + 2500 + 1500 + 2500 = 8000 ms.
    rollMs_ = kRestMs + travel + kRestMs + travel;
    roll_ = std::make_unique<FrameAnimation>(scheduler_, Millis(rollMs_));
    connect(roll_.get(), &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    roll_->setValue(0);
    roll_->animateTo(1);
}

// Four phases: rest, move out, rest, move back. With 100 px and 8000 ms, v = 0.3125 is 2500 ms and
// gives 100 * 1000 / 2500 = 40; v = 0.75 is 6000 ms, 500 ms into the way back, and gives 80; v = 1
// ends at 0.
double KivoMarqueeText::offset(double v) const {
    if (rollMs_ <= 0) return 0;
    const double t = v * rollMs_;
    const double travel = (rollMs_ - 2.0 * kRestMs) / 2;
    // A travel that rounds to nothing rests at the start.
    if (travel <= 0 || t < kRestMs) return 0;
    if (t < kRestMs + travel) return distance_ * (t - kRestMs) / travel;
    if (t >= 2 * kRestMs + travel) return distance_ * (1 - (t - 2 * kRestMs - travel) / travel);
    return distance_;
}

double KivoMarqueeText::currentOffset() const { return roll_ ? offset(roll_->value()) : 0; }

void KivoMarqueeText::refresh() {
    updateGeometry();
    update();
    const double over = overflow();
    if (over <= 0 || !MotionSettings::animationsEnabled()) return;
    // After the frame, and only while still shown.
    QPointer<KivoMarqueeText> self(this);
    // Queued calls that find the widget hidden do nothing; showEvent() queues a new one.
    QMetaObject::invokeMethod(
        this,
        [self, over] {
            if (self && self->isVisible()) self->startRoll(over);
        },
        Qt::QueuedConnection);
}

void KivoMarqueeText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refresh();
}

void KivoMarqueeText::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

QSize KivoMarqueeText::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Rounded up, since a widget even a fraction narrower than its text would count as
    // overflowing.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_))), int(std::ceil(metrics.height())));
}

QSize KivoMarqueeText::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void KivoMarqueeText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(style_.color.isValid() ? style_.color : palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    const double over = overflow();
    if (over <= 0) {
        painter.drawText(rect(), Qt::AlignVCenter | alignment_, text_);
        return;
    }
    if (!MotionSettings::animationsEnabled()) {
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(text_, Qt::ElideRight, width()));
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Drawn on a separate transparent layer because the fade multiplies the alpha of whatever lies
    // beneath it; on the widget itself it would also eat into the background. The layer is sized
    // in device pixels to stay sharp on scaled screens.
    QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter text(&layer);
        text.setFont(font());
        text.setPen(painter.pen());
        const double h = metrics.height();
        text.drawText(QRectF(-currentOffset(), (height() - h) / 2, metrics.horizontalAdvance(text_) + 1, h),
                      Qt::AlignLeft | Qt::AlignVCenter, text_);
        QLinearGradient fade(0, 0, width(), 0);
        fade.setColorAt(0, Qt::black);
        // Opaque up to 88% of the width: at 200 px the fade runs from 176 to 200.
        fade.setColorAt(kFadeFrom, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        text.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        text.fillRect(QRectF(0, 0, width(), height()), fade);
    }
    painter.drawImage(0, 0, layer);
}

}  // namespace quorvalen
