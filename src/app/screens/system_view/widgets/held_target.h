#pragma once

#include <QWidget>
#include <functional>

#include "core/time/scheduler.h"

namespace quorvalen {

class FrameAnimation;
class FramedTarget;

// The hold-to-confirm button: a press fills a ring around the sign over holdFor and only a press kept
// that long runs onHeld, once. Under accessible navigation a tap (or activation) asks the question on
// the dialog layer instead, and only its confirming button ("held_target_confirm") runs onHeld.
class HeldTarget : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kHoldFor{800};

    HeldTarget(Scheduler& scheduler, QString label, QString question, QString confirmLabel,
               std::function<void()> onHeld, QWidget* sign, Millis holdFor = kHoldFor, QWidget* parent = nullptr);

    // A rebuilt target keeps a running press; its completion runs the current action.
    void setOnHeld(std::function<void()> onHeld) { onHeld_ = std::move(onHeld); }
    void setTexts(QString label, QString question, QString confirmLabel);
    // The ring's fill, 0 when idle.
    double holdValue() const;
    FramedTarget* tile() const { return tile_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onHoldTick();
    void resetHold();
    void ask();

    std::function<void()> onHeld_;
    QString label_;
    QString question_;
    QString confirmLabel_;
    FramedTarget* tile_;
    QWidget* ring_;
    FrameAnimation* hold_;
    bool pressed_ = false;
};

}  // namespace quorvalen
