#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/device_control/models/channel_state.h"
#include "screens/system_view/model/system_view_model.h"
#include "screens/system_view/processor/adjustment_controls.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvalen {

class DeviceControlController;
class Heading;
class SettingTabs;

// Every channel holds exactly the first one's value of the setting, cuts compared as stored (also when
// off). routing is not kept on a channel: std::invalid_argument.
bool doOutputsAgreeOn(SystemSetting setting, const std::vector<ChannelState>& channels);

// What the way panel edits and where its writes go.
struct ProcessorAdjustmentInputs {
    std::shared_ptr<DeviceControlController> controller;
    SystemVia via;
    SystemSetting setting = SystemSetting::gain;
    bool outputsAgree = true;
    SettingState state = SettingState::confirmed;
    // The output of a per-output control, none for the whole way.
    std::function<void(std::optional<int> output, PerOutputWrite write)> onWrite;
    std::function<void(SystemSetting)> onSetting;
    std::function<void()> onClose;
};

// The panel in place of the cards that adjusts gain, a cut or the delay of one way: one control for
// the way while its outputs agree, one per output otherwise.
class ProcessorAdjustment : public QWidget {
    Q_OBJECT
public:
    ProcessorAdjustment(Scheduler& scheduler, ProcessorAdjustmentInputs inputs, QWidget* parent = nullptr);
    ~ProcessorAdjustment() override;
    void setInputs(ProcessorAdjustmentInputs inputs);
    const ProcessorAdjustmentInputs& inputs() const { return inputs_; }
    QList<SettingControl*> controls() const { return controls_; }
    // The label of a control without a caption; polarity, mute and routing: std::invalid_argument.
    static QString labelOf(const QWidget* context, SystemSetting setting);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void rebuildControls(const std::vector<ChannelState>& channels);
    std::vector<ChannelState> channels() const;
    SettingControlInputs controlInputs(const std::vector<ChannelState>& list, qsizetype index) const;

    Scheduler& scheduler_;
    ProcessorAdjustmentInputs inputs_;
    Heading* heading_;
    SettingTabs* tabs_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* columnLayout_;
    QList<SettingControl*> controls_;
    QString controlsShape_;
    bool lying_ = false;
};

}  // namespace quorvalen
