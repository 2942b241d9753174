#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"
#include "screens/device_control/input_row/phone_sound.h"
#include "screens/device_control/input_row/phone_sound_reading.h"

namespace quorvalen {

class DeviceControlController;
class InputSourceSelector;
class PhoneSoundButton;

// The row under the processor's name: the input-source selector and, once the processor is read,
// the phone-sound button, which tells where the device's own sound plays. When it plays into this
// processor while the processor listens to a wired input, the selector's Bluetooth option pulses.
class ProcessorInputRow : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        std::shared_ptr<platform::MethodChannels> channels;
        // The platform's audio session; none here.
        std::optional<PhoneSound::Session> session;
        // Asks afresh whether an alignment session is open.
        std::function<bool()> isAlignmentSessionOpen;
    };

    ProcessorInputRow(Scheduler& scheduler, QColor accent, Parts parts, QWidget* parent = nullptr);
    ~ProcessorInputRow() override;

    void setController(std::shared_ptr<DeviceControlController> controller);
    void setHeld(bool held);

    // Unknown until the probe reported an output.
    PhoneSoundReading reading() const;
    bool phoneOnProcessor() const { return phoneOnProcessor_.value(); }
    InputSourceSelector* selector() const { return selector_; }
    PhoneSoundButton* phoneSoundButton() const { return button_; }
    PhoneSound& phoneSound() { return *phoneSound_; }
    // The tap of the phone-sound button: nothing while an alignment session is open; this platform
    // has no output choice of its own to open, so it reads the output again.
    void openSystemChoice();

private:
    void updateHint();
    void updateButton();

    Parts parts_;
    std::shared_ptr<DeviceControlController> controller_;
    QMetaObject::Connection changed_;
    bool held_ = false;
    std::unique_ptr<PhoneSound> phoneSound_;
    ListenableValue<std::optional<ActiveAudioOutput>> output_;
    ListenableValue<bool> phoneOnProcessor_{false};
    std::unique_ptr<AudioRouteService::Watch> subscription_;
    int outputKey_ = 0;
    int measurementKey_ = 0;
    InputSourceSelector* selector_;
    QWidget* phoneArea_;
    PhoneSoundButton* button_;
};

}  // namespace quorvalen
