#pragma once

#include <QWidget>
#include <memory>

namespace quorvalen {

class AppScope;
class DeviceControlController;
class InputEqualizerCustomStore;
class InputEqualizerView;
class Navigator;
class ProcessorConnection;

// The route "/device-control/input-equalizer": the input equalizer of the controller the app-wide
// connection held when the screen opened, an empty page without one. It leaves when the connection's
// controller is no longer that one.
class InputEqualizerScreen : public QWidget {
    Q_OBJECT
public:
    InputEqualizerScreen(AppScope& scope, Navigator& navigator, QWidget* parent = nullptr);
    ~InputEqualizerScreen() override;

    const std::shared_ptr<DeviceControlController>& device() const { return device_; }
    InputEqualizerView* view() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onConnectionChanged();
    void leave();

    Navigator& navigator_;
    std::shared_ptr<ProcessorConnection> connection_;
    std::shared_ptr<DeviceControlController> device_;
    std::unique_ptr<InputEqualizerCustomStore> customStore_;
    InputEqualizerView* view_ = nullptr;
    QMetaObject::Connection watch_;
    bool leaving_ = false;
};

}  // namespace quorvalen
