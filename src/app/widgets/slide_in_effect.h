#pragma once

#include <QGraphicsEffect>

#include "core/time/scheduler.h"

class QWidget;

namespace quorvalen {

// How far below its place a widget starts: a fixed distance plus a share of its height.
struct SlideDistance {
    double pixels = 0;
    double ofHeight = 0;
    double of(double height) const { return pixels + ofHeight * height; }
};

// Draws its widget at the progress's opacity, shifted down by (1 − progress) × the slide distance.
class SlideInEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit SlideInEffect(SlideDistance slide, QObject* parent = nullptr) : QGraphicsEffect(parent), slide_(slide) {}
    void setProgress(double t);
    double progress() const { return progress_; }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override {
        return rect.adjusted(0, 0, 0, slide_.of(rect.height()));
    }
    void draw(QPainter* painter) override;

private:
    SlideDistance slide_;
    double progress_ = 1;
};

// Fades the widget in over the duration while it slides up into place (ease-out cubic), or shows
// it in place at once when animate is false or motion is reduced. The effect goes away at the end.
void slideIn(QWidget* widget, Scheduler& scheduler, Millis duration, SlideDistance slide, bool animate = true);

}  // namespace quorvalen
