#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace quorvalen {

// Laid over the caller's content while a sound start waits for the user to accept the phone's own
// speaker. A slide of the knob to at least 95 % of the track confirms (once); a shorter one snaps
// back. The slider takes the focus: Enter, Return or Space confirms as a full slide. It only
// reports: the caller tells the sound gate and retries.
class SpeakerRehearsalConfirm : public QWidget {
    Q_OBJECT
public:
    static constexpr double kConfirmAt = 0.95;
    static constexpr int kKnob = 48;

    SpeakerRehearsalConfirm(std::function<void()> onConfirm, std::function<void()> onCancel, QWidget* parent);

    double progress() const { return progress_; }
    bool done() const { return done_; }
    // The knob's travel: the track's width less the knob.
    int travel() const;

    // The slider's horizontal drag.
    void dragUpdate(double deltaX);
    void dragEnd();
    void dragCancel();
    // The keyboard's confirmation: the knob goes to the end and confirms (once).
    void confirmByKey();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Slider;
    void applyTexts();
    void setProgress(double progress);

    std::function<void()> onConfirm_;
    std::function<void()> onCancel_;
    double progress_ = 0;
    bool done_ = false;
    QLabel* title_;
    QLabel* explanation_;
    Slider* slider_;
    QPushButton* cancel_;
};

}  // namespace quorvalen
