#pragma once

#include <QCoro/QCoroTask>

#include "widgets/modal_dialog.h"

class QLabel;
class QPushButton;

namespace quorvalen {

// The measured delay against the applied one: the difference in milliseconds and in metres at
// 344 m/s, with Cancel and Insert. A tap outside does not close it; Insert answers true.
class DelayMeasuredDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr double kSpeedOfSound = 344.0;
    static constexpr int kWidth = 340;

    explicit DelayMeasuredDialog(double deltaSeconds, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    QLabel* title_;
    QLabel* delayLabel_;
    QLabel* delayValue_;
    QLabel* distanceLabel_;
    QLabel* distanceValue_;
    QPushButton* cancel_;
    QPushButton* insert_;
};

// True when the user chose Insert.
QCoro::Task<bool> showDelayMeasuredDialog(QWidget* context, double deltaSeconds);

}  // namespace quorvalen
