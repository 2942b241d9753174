#pragma once

#include <QWidget>

#include "core/time/scheduler.h"

class QLabel;
class QGraphicsOpacityEffect;

namespace quorvalen {

class FrameAnimation;

// While the service thinks: a spinning ring around a sparkle, the title, and a sub-line that moves
// on every two seconds through three texts.
class ThinkingView : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kTick{2000};
    static constexpr Millis kFade{300};

    ThinkingView(Scheduler& scheduler, const QString& title, QWidget* parent = nullptr);
    ~ThinkingView() override;

    int ticks() const { return ticks_; }
    QString subLine() const;
    QString title() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void tick();
    void applyLook();

    Scheduler& scheduler_;
    QLabel* title_;
    QLabel* subLine_;
    QGraphicsOpacityEffect* fade_;
    FrameAnimation* fadeIn_;
    TimerHandle timer_;
    int ticks_ = 0;
};

}  // namespace quorvalen
