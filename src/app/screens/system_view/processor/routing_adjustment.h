#pragma once

#include <QMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/device_control/models/input_source.h"
#include "screens/device_control/models/routing_choice.h"
#include "screens/system_view/model/system_view_model.h"
#include "screens/system_view/processor/adjustment_controls.h"

class QVBoxLayout;

namespace quorvalen {

class Heading;
class ProcessorSnapshot;

// What the routing panel edits and where its writes go.
struct RoutingAdjustmentInputs {
    std::shared_ptr<DeviceControlController> controller;
    SystemVia via;
    bool outputsAgree = true;
    // Routing may not change now (an alignment session is open or not known to be closed).
    bool held = true;
    SettingState state = SettingState::confirmed;
    std::function<void(std::optional<int> output, PerOutputWrite write)> onWrite;
    std::function<void()> onClose;
};

// The panel that chooses the input feeding a way's outputs among the model's routing choices for the
// processor's input source.
class RoutingAdjustment : public QWidget {
    Q_OBJECT
public:
    RoutingAdjustment(Scheduler& scheduler, RoutingAdjustmentInputs inputs, QWidget* parent = nullptr);
    ~RoutingAdjustment() override;
    void setInputs(RoutingAdjustmentInputs inputs);
    const RoutingAdjustmentInputs& inputs() const { return inputs_; }
    // Records and writes one choice for a group of outputs.
    void choose(const QList<int>& outputs, const QString& key, const RoutingChoice& choice);

private:
    void refresh();
    QWidget* control(const ProcessorSnapshot& snapshot, const QList<int>& outputs, std::optional<QString> caption);

    Scheduler& scheduler_;
    RoutingAdjustmentInputs inputs_;
    Heading* heading_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_;
    QMap<QString, InputSource> chosenSources_;
    QMap<QString, RoutingChoice> lastChoices_;
    QMetaObject::Connection watch_;
};

}  // namespace quorvalen
