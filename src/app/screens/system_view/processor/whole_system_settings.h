#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/device_control/input_row/processor_input_row.h"
#include "screens/device_control/models/processor_snapshot.h"
#include "screens/system_view/model/system_view_model.h"

class QLabel;

namespace quorvalen {

class DeviceControlController;
class LineIcon;

// What the whole-system line shows and where its taps go.
struct WholeSystemInputs {
    std::shared_ptr<DeviceControlController> device;
    std::optional<ProcessorSnapshot> snapshot;
    std::optional<QString> name;
    SettingState volumeState = SettingState::confirmed;
    bool sessionOpen = true;
    std::function<void()> onVolume;
    std::function<void()> onSaved;
};

// The head of the card list: model and processor name, saved settings, the main volume tile and the
// processor's input row.
class WholeSystemSettings : public QWidget {
    Q_OBJECT
public:
    WholeSystemSettings(Scheduler& scheduler, ProcessorInputRow::Parts inputRowParts, QWidget* parent = nullptr);
    ~WholeSystemSettings() override;
    void setInputs(WholeSystemInputs inputs);
    const WholeSystemInputs& inputs() const { return inputs_; }
    // Whether the volume tile takes taps now.
    bool volumeLocked() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void arrange();

    Scheduler& scheduler_;
    ProcessorInputRow::Parts inputRowParts_;
    WholeSystemInputs inputs_;
    QLabel* model_;
    QWidget* saved_;
    QWidget* volume_;
    LineIcon* lock_;
    LineIcon* masterSign_;
    QLabel* volumeText_;
    QLabel* inputLine_;
    ProcessorInputRow* inputRow_ = nullptr;
    QMetaObject::Connection watch_;
};

}  // namespace quorvalen
