#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

#include "screens/device_control/models/input_source.h"

class QPushButton;

namespace quorvalen {

class DeviceControlController;
class ProgressRing;
class Scheduler;

// After a session that moved the processor off the client's input source: the source the client
// had, whether the processor is back on it, and the give-back on request. Shown only once the
// processor has been seen on another source; it stays from then on.
class ClientInputSourceReturn : public QWidget {
    Q_OBJECT
public:
    ClientInputSourceReturn(Scheduler& scheduler, InputSource clientSource, std::shared_ptr<DeviceControlController> device,
                            std::function<QCoro::Task<void>()> onReturn, QWidget* parent = nullptr);

    bool hasDiffered() const { return hasDiffered_; }
    bool isReturning() const { return isReturning_; }
    QPushButton* button() const { return button_; }
    // The processor controller to give the source back to; none while that processor is not the connected one.
    void setDevice(std::shared_ptr<DeviceControlController> device);
    const std::shared_ptr<DeviceControlController>& device() const { return device_; }
    // Gives the source back, the button showing the wait meanwhile.
    QCoro::Task<void> giveBack();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    InputSource clientSource_;
    std::shared_ptr<DeviceControlController> device_;
    QMetaObject::Connection deviceSubscription_, lockSubscription_;
    std::function<QCoro::Task<void>()> onReturn_;
    bool hasDiffered_ = false;
    bool isReturning_ = false;
    QPushButton* button_;
    ProgressRing* ring_;
};

}  // namespace quorvalen
