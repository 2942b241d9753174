#pragma once

#include <QWidget>

#include "core/time/scheduler.h"

namespace quorvalen {

class FrameAnimation;

// A green bar from the start edge that shrinks from full to empty over the given seconds,
// read once when it is made.
class KivoPadCountdown : public QWidget {
    Q_OBJECT
public:
    static QColor barColour() { return QColor(0x00, 0xFF, 0x88, 89); }

    KivoPadCountdown(Scheduler& scheduler, double seconds, QWidget* parent = nullptr);

    // The part left, 1 down to 0.
    double remaining() const;
    int durationMs() const { return durationMs_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int durationMs_;
    FrameAnimation* remaining_;
};

}  // namespace quorvalen
