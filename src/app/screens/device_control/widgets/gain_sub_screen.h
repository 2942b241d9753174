#pragma once

#include <QAbstractButton>
#include <vector>

#include "screens/device_control/models/channel_state.h"
#include "screens/device_control/widgets/framed_card.h"
#include "screens/device_control/widgets/processor_tab.h"

class QLabel;

namespace quorvalen {

class DeviceControlController;
class ParamSlider;
class ProcessorWaitIndicator;

// The chip that mutes and unmutes a channel; stays tappable while the channel's slider is disabled.
class MuteToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit MuteToggle(QWidget* parent = nullptr);
    void setMuted(bool muted);
    bool muted() const { return muted_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool muted_ = false;
};

// The wait note of the master lock: hidden while the lock is free, else the running target and the
// number of master writes queued behind it.
class MasterWait : public QWidget {
    Q_OBJECT
public:
    MasterWait(DeviceControlController& controller, Scheduler& scheduler, QWidget* parent = nullptr);
    void refresh();

private:
    DeviceControlController& controller_;
    ProcessorWaitIndicator* indicator_;
};

// One channel's gain card: slider, value and the mute chip; framed in the error colour while muted.
class GainRow : public FramedCard {
    Q_OBJECT
public:
    GainRow(Scheduler& scheduler, QWidget* parent = nullptr);
    ParamSlider* slider() const { return slider_; }
    MuteToggle* muteToggle() const { return mute_; }
    // gainDb: the gain to show (the newest one on its way, else the channel's).
    void set(const ChannelState& channel, double gainDb, DeviceControlController& controller,
             std::function<void(double)> commit, std::function<void()> onMute);

private:
    ParamSlider* slider_;
    MuteToggle* mute_;
    std::function<void()> onMute_;
};

// The gain tab: the master card (locked while a working-volume step holds the master), the master
// wait note and one gain row per channel.
class GainSubScreen : public ProcessorTab {
    Q_OBJECT
public:
    GainSubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                  QWidget* parent = nullptr);

    ParamSlider* masterSlider() const { return master_; }

protected:
    void refresh() override;

private:
    void commitMaster(double db);

    FramedCard* masterCard_;
    ParamSlider* master_;
    QLabel* lockedReason_;
    MasterWait* wait_;
    std::vector<GainRow*> rows_;
};

}  // namespace quorvalen
