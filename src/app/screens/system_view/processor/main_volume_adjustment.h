#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "core/time/scheduler.h"
#include "screens/device_control/models/write_outcome.h"
#include "screens/system_view/model/system_view_model.h"

class QLabel;

namespace quorvalen {

class DeviceControlController;
class Heading;
class OnItsWaySign;
class ParamSlider;

// What the main-volume panel shows and where its writes go.
struct MainVolumeInputs {
    std::shared_ptr<DeviceControlController> controller;
    SettingState state = SettingState::confirmed;
    // Runs the write in turn; it counts as confirmed when its outcome is ok.
    std::function<void(std::function<QCoro::Task<WriteOutcome>()> write)> onWrite;
    std::function<void()> onClose;
};

// The panel that sets the processor's main volume; inert while a working-volume step holds the master.
class MainVolumeAdjustment : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMin = -53;
    static constexpr double kMax = 0;

    MainVolumeAdjustment(Scheduler& scheduler, MainVolumeInputs inputs, QWidget* parent = nullptr);
    ~MainVolumeAdjustment() override;
    void setInputs(MainVolumeInputs inputs);
    ParamSlider* slider() const { return slider_; }
    bool locked() const;
    void writeVolume(double db);

private:
    void refresh();

    Scheduler& scheduler_;
    MainVolumeInputs inputs_;
    Heading* heading_;
    ParamSlider* slider_;
    QWidget* lockLine_;
    QLabel* lockText_;
    OnItsWaySign* sign_ = nullptr;
};

}  // namespace quorvalen
