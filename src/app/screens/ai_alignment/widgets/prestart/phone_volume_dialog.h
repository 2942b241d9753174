#pragma once

#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/services/phone_volume.h"
#include "widgets/modal_dialog.h"

class QPushButton;

namespace quorvalen {

class LineIcon;
class VolumeBar;

// Asks for a louder media volume before a start: shows the level, reads it again every 250 ms and
// closes with true once it reaches 90 %, or through "Skip"; "Raise" asks the platform for 90 % when
// the reading has steps. Dismissed, it gives no answer.
class PhoneVolumeDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr Millis kPoll{250};
    static constexpr double kEnough = 0.9;
    static constexpr int kMaxWidth = 420;

    PhoneVolumeDialog(std::shared_ptr<const PhoneVolume> volume, Scheduler& scheduler, PhoneVolumeReading reading,
                      QWidget* parent = nullptr);
    ~PhoneVolumeDialog() override;

    // The smallest step at or above 90 % of the steps.
    static int raiseStep(int maxStep) { return (90 * maxStep + 99) / 100; }

    const PhoneVolumeReading& reading() const { return reading_; }
    QSize sizeHint() const override;

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void readAgain();
    void follow(const std::optional<PhoneVolumeReading>& reading);
    void letAlignmentStart();
    void raiseTo(int step);
    void showReading();
    void applyLook();

    std::shared_ptr<const PhoneVolume> volume_;
    PhoneVolumeReading reading_;
    bool readInFlight_ = false;
    bool raising_ = false;
    TimerHandle poll_;
    LineIcon* icon_;
    VolumeBar* bar_;
    QPushButton* skip_;
    QPushButton* raise_;
};

}  // namespace quorvalen
