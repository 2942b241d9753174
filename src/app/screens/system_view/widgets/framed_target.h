#pragma once

#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"

class QGraphicsOpacityEffect;

namespace quorvalen {

class FrameAnimation;

// The framed square tile: a rounded square of `side` pixels with a hairline frame and a sign in its
// centre, running onTap on a click and onLongPress on a long press. Without onTap, or faded, it is drawn
// at 40 % opacity.
class FramedTarget : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kLongPress{500};
    static constexpr Millis kInk{200};

    FramedTarget(Scheduler& scheduler, QString tooltip, std::function<void()> onTap,
                 std::function<void()> onLongPress, QWidget* sign, double side, bool faded = false,
                 QWidget* parent = nullptr);

    void setOnTap(std::function<void()> onTap);
    void setOnLongPress(std::function<void()> onLongPress);
    void setFaded(bool faded);
    void setTooltipText(const QString& tooltip);
    bool isDimmed() const { return !onTap_ || faded_; }
    double side() const { return side_; }
    QWidget* sign() const { return sign_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyOpacity();

    Scheduler& scheduler_;
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    QWidget* sign_;
    double side_;
    bool faded_;
    bool pressed_ = false;
    bool longPressed_ = false;
    QPointF inkAt_;
    TimerHandle longPressTimer_;
    FrameAnimation* ink_;
    QGraphicsOpacityEffect* opacity_;
};

}  // namespace quorvalen
