#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include <qcorotask.h>

#include "core/time/scheduler.h"

namespace quorvalen {

class DeviceControlController;
class FramedTarget;
class HeldTarget;
class LineIcon;
class ProgressRing;

// Zeroes gain, delay, polarity and the input equalizer of the connected processor in one held
// gesture. Locked, it is a tile without action; active, a hold-to-confirm target whose zeroing
// asks before every sending step whether an alignment session has opened.
class ZeroProcessorButton : public QWidget {
    Q_OBJECT
public:
    using SessionCheck = std::function<QCoro::Task<bool>()>;

    ZeroProcessorButton(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler, bool locked,
                        SessionCheck isSessionOpenNow, std::function<void()> onSessionFound,
                        QWidget* parent = nullptr);
    ~ZeroProcessorButton() override;

    void setLocked(bool locked);
    bool isLocked() const { return locked_; }
    HeldTarget* heldTarget() const { return held_; }
    FramedTarget* lockedTarget() const { return lockedTile_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void zero();

    std::shared_ptr<DeviceControlController> controller_;
    SessionCheck isSessionOpenNow_;
    std::function<void()> onSessionFound_;
    bool locked_;
    FramedTarget* lockedTile_;
    HeldTarget* held_;
    QWidget* zeroingRing_;
    LineIcon* zeroingStill_;
    LineIcon* warning_;
    QWidget* zeroSign_;
    QWidget* lockedSign_;
    QMetaObject::Connection watch_;
};

}  // namespace quorvalen
