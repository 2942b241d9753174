#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quorvalen {

class HoldToRepeatButton;

// The value rules of the manual delay: 0 to 1500 ms with two decimals.
struct DelayManualCardState {
    static constexpr double kMaxMs = 1500.0;
    static constexpr double kStepMs = 0.01;

    // Clamped to 0..1500 and rounded to two decimals.
    static double normalizeManualDelayMs(double milliseconds);
    // Commas read as points; empty, a lone point or no number give 0. Digits too many for a
    // double are above the maximum and give 1500.
    static double parseManualDelayMs(const QString& text);
    // Digits and the first separator, written as separator; everything else dropped.
    static QString sanitize(const QString& text, QChar separator);
    // Two decimals in the current language's number format.
    static QString displayText(double milliseconds);
};

// The block of the delay sidebar where a delay is typed or stepped, applied and reset; it shows
// the measure button it is given. The field is the only copy of the value being edited.
class DelayManualCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 120;

    struct Inputs {
        std::optional<double> appliedDelaySeconds;
        bool isMeasuring = false;
        // The sidebar's scale; only the buttons' least height follows it.
        double scale = 1.0;
    };

    DelayManualCard(Scheduler& scheduler, std::function<void(double)> onApplyManualDelayMs,
                    std::function<void()> onResetDelay, QWidget* measureButton, QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);
    double appliedValue() const;
    double manualValue() const;
    bool canApply() const;
    bool canReset() const;
    // Writes the parsed value back in the display form and gives it; applies nothing.
    double commitManualDelayInput();
    void step(double deltaMs);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setManualDelayText(double milliseconds);
    void syncManualDelayFromApplied();
    void onTextEdited(const QString& text);
    void rebuild();
    void applyLook();

    std::function<void(double)> onApply_;
    std::function<void()> onReset_;
    Inputs inputs_;
    bool hasInputs_ = false;
    QLabel* title_;
    QLineEdit* field_;
    QLabel* unit_;
    HoldToRepeatButton* decrease_;
    HoldToRepeatButton* increase_;
    QToolButton* decreaseButton_ = nullptr;
    QToolButton* increaseButton_ = nullptr;
    QPushButton* apply_;
    QPushButton* reset_;
};

}  // namespace quorvalen
