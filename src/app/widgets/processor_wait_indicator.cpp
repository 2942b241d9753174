/*
 * Builds a strip with a small looping drawing beside a message, and presents the two to assistive
 * technology as one node. A single pulse animation supplies the phase from which the drawing
 * places its dot. The message is held in one string that feeds the label, the accessible name and
 * the announcements, so it is stored before anything is notified. Showing the strip picks up the
 * motion setting again and announces the message. Theme colours are applied once a theme can be
 * found from the widget, and again on palette or parent changes.
 */
#include "widgets/processor_wait_indicator.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "core/motion/motion_settings.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

// One node for the whole strip: its message as name, no children, a live status region.
class WaitIndicatorAccessible : public QAccessibleWidget {
public:
    explicit WaitIndicatorAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Description)
            return static_cast<ProcessorWaitIndicator*>(widget())->message();
        return QAccessibleWidget::text(t);
    }
    // The label is kept out of the accessibility tree, so the message is not met a second time as
    // a child.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;
        s.readOnly = true;
        return s;
    }
};

// Qt offers a factory class names it may not handle; null leaves the object to other factories.
// The widget check is what makes the cast valid.
QAccessibleInterface* waitIndicatorFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("quorvalen::ProcessorWaitIndicator") && object && object->isWidgetType())
        return new WaitIndicatorAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installAccessibleFactory() {
    // The static initialiser runs once per process, so many indicators still install one factory.
    static const bool installed = [] {
        QAccessible::installFactory(waitIndicatorFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace

PhoneToProcessorPainter::PhoneToProcessorPainter(FrameAnimation* pulse, QWidget* parent)
    : AnimatedDrawing(pulse, 0.5, parent) {
    setObjectName("processor_wait_drawing");
    setFixedSize(56, 20);
}

void PhoneToProcessorPainter::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

// A raised cosine: 0 at t = 0, 0.5 at t = 0.25, 1 at t = 0.5 and back to 0 at t = 1. Its slope is
// zero at both ends, so the dot slows as it turns and the loop has no jump.
double PhoneToProcessorPainter::signalFraction(double t) { return (1 - std::cos(2 * std::numbers::pi * t)) / 2; }

void PhoneToProcessorPainter::paint(QPainter& painter, const QSizeF& size, double t, const QColor& color) {
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    const QRectF phone(0.5, 0.5, 0.52 * h, h - 1);
    const QRectF processor(w - 0.95 * h - 0.5, 0.16 * h, 0.95 * h, 0.68 * h);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlphaF(color, 0.85), 1.2));
    painter.drawRoundedRect(phone, 2.5, 2.5);
    painter.drawRoundedRect(processor, 2.5, 2.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(color, 0.6));
    for (double x : {0.3, 0.55}) painter.drawEllipse(QPointF(processor.left() + x * processor.width(), processor.center().y()), 1.2, 1.2);
    // The link stops 4 pixels short of each outline. At 56 by 20 it runs from x = 14.9 to 32.5, so
    // a fraction of 0.5 puts the dot at 23.7.
    const QPointF from(phone.right() + 4, h / 2);
    const QPointF to(processor.left() - 4, h / 2);
    painter.setPen(QPen(withAlphaF(color, 0.22), 1));
    painter.drawLine(from, to);
    const QPointF dot = from + (to - from) * signalFraction(t);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(color, 0.16));
    painter.drawEllipse(dot, 5, 5);
    painter.setBrush(color);
    painter.drawEllipse(dot, 2.6, 2.6);
}

ProcessorWaitIndicator::ProcessorWaitIndicator(Scheduler& scheduler, const QString& message, QWidget* parent)
    : QWidget(parent),
      message_(message),
      pulse_(new FrameAnimation(scheduler, kPulsePeriod, this)),
      drawing_(new PhoneToProcessorPainter(pulse_, this)),
      label_(new QLabel(this)) {
    installAccessibleFactory();
    setObjectName("processor_wait_indicator");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setObjectName("processor_wait_message");
    // Plain text shows markup characters in a message literally.
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setText(message_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    row->addWidget(drawing_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 1);
    setAccessibleName(message_);
    applyTheme();
    updateAnimation();
}

void ProcessorWaitIndicator::setMessage(const QString& message) {
    // An unchanged message returns here, so repeated calls do not make a screen reader repeat it.
    if (message == message_) return;
    message_ = message;
    label_->setText(message);
    setAccessibleName(message);
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    announce();
}

void ProcessorWaitIndicator::announce() {
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit announced(message_);
}

void ProcessorWaitIndicator::updateAnimation() {
    if (!MotionSettings::animationsEnabled()) {
        pulse_->stop();
        // Phase 0.5 gives a signal fraction of 1, so the still picture shows the dot at the
        // processor end.
        pulse_->setValue(0.5);
    } else {
        pulse_->repeat();
    }
}

void ProcessorWaitIndicator::applyTheme() {
    // Outside any theme scope yet: themed once it is placed.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    drawing_->setColor(colors.accent);
    const TextStyle style = AppTypography::bodySmall(colors.textSecondary);
    label_->setFont(style.font(font()));
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label_->setPalette(palette);
    update();
}

void ProcessorWaitIndicator::changeEvent(QEvent* event) {
    // A strip built without a parent finds no theme in the constructor; the parent change is what
    // gives it its colours later.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
    QWidget::changeEvent(event);
}

void ProcessorWaitIndicator::showEvent(QShowEvent*) {
    updateAnimation();
    announce();
}

void ProcessorWaitIndicator::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colors.surface);
    painter.setPen(QPen(withAlphaF(colors.accent, 0.35), 1));
    // The half-pixel inset keeps the one-pixel border wholly inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

}  // namespace quorvalen
