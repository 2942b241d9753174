#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/time/scheduler.h"

class QLabel;

namespace quorvalen {

class DeviceControlController;
class FlatteningSign;
class FrameAnimation;
class LineIcon;
class Turning;

// Zeroes every equalizer band after an 800 ms hold that fills its ring; under accessible navigation a
// tap asks first. Its sign shows a zeroing in progress or one that was not confirmed.
class ZeroAllButton : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kHold{800};

    ZeroAllButton(Scheduler& scheduler, std::shared_ptr<DeviceControlController> controller,
                  std::function<void()> onZeroAll, QWidget* parent = nullptr);

    void setShowLabel(bool show);
    // Follows the controller: enabled state and sign.
    void refresh();
    double holdValue() const;
    bool isUsable() const { return usable_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onHoldTick();
    void resetHold();
    void ask();

    std::shared_ptr<DeviceControlController> controller_;
    std::function<void()> onZeroAll_;
    QLabel* label_;
    QWidget* ring_;
    Turning* zeroing_;
    LineIcon* warning_;
    FlatteningSign* flattening_;
    FrameAnimation* hold_;
    bool pressed_ = false;
    bool usable_ = false;
};

}  // namespace quorvalen
