#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include "core/time/scheduler.h"
#include "widgets/animated_drawing.h"

class QLabel;

namespace quorvalen {

class FrameAnimation;

// The drawing of a phone sending to a processor: a dot that eases along the link and back once
// per cycle of the pulse.
class PhoneToProcessorPainter : public AnimatedDrawing {
    Q_OBJECT
public:
    explicit PhoneToProcessorPainter(FrameAnimation* pulse, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return color_; }

    // Where the signal dot sits for phase t (0 at the phone, 1 at the processor).
    static double signalFraction(double t);
    static void paint(QPainter& painter, const QSizeF& size, double t, const QColor& color);

protected:
    void draw(QPainter& painter, double phase) override { paint(painter, QSizeF(size()), phase, color_); }

private:
    QColor color_;
};

// The inline strip shown while a screen waits for the processor: the drawing and the caller's
// message, one accessibility node announced again whenever the message changes.
class ProcessorWaitIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kPulsePeriod{1600};

    ProcessorWaitIndicator(Scheduler& scheduler, const QString& message, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const { return message_; }
    FrameAnimation& pulse() const { return *pulse_; }
    // Follows the motion setting: still at mid-cycle when reduced, else repeating.
    void updateAnimation();

signals:
    // The message as a screen reader is told it (on showing and on every change).
    void announced(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTheme();
    void announce();
    QString message_;
    FrameAnimation* pulse_;
    PhoneToProcessorPainter* drawing_;
    QLabel* label_;
};

}  // namespace quorvalen
