#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

#include "widgets/modal_dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvalen {

// The rules of the value dialog for one range: start text, number format, parse and range test.
class ValueDialogState {
public:
    ValueDialogState(double min, double max, int decimals) : min_(min), max_(max), decimals_(decimals) {}

    // max <= 0 and min < 0: a fixed minus sign, the entry holds the magnitude.
    bool isAlwaysNegative() const { return max_ <= 0 && min_ < 0; }
    bool isNeverNegative() const { return min_ >= 0; }
    // The value with the decimals, trailing zeros and then a trailing point removed.
    QString fmt(double value) const;
    QString startText(double value) const;
    // Commas read as points; none unless a decimal number; negated when always negative.
    std::optional<double> parse(const QString& text) const;
    bool isOutOfRange(const QString& text) const;
    bool canConfirm(const QString& text) const;
    // "-33 – 9 dB".
    QString rangeLine(const QString& unit) const;

private:
    double min_;
    double max_;
    int decimals_;
};

// The numeric entry dialog of a parameter: title, entry with unit, range line, Cancel and OK.
class ValueDialog : public ModalDialog {
    Q_OBJECT
public:
    ValueDialog(const QString& label, double value, double min, double max, const QString& unit, int decimals,
                QWidget* parent = nullptr);

    const ValueDialogState& state() const { return state_; }
    // Closes with the parsed value when it can be confirmed; otherwise nothing happens.
    void confirm();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ValueDialogState state_;
    QLabel* title_;
    QLabel* sign_ = nullptr;
    QLineEdit* field_;
    QLabel* unit_;
    QLabel* range_;
    QPushButton* cancel_;
    QPushButton* ok_;
    QString unitText_;
};

class ValueKeypad {
public:
    // Opens the dialog over the screen of context; the confirmed number as typed, or none when cancelled
    // or dismissed.
    static QCoro::Task<std::optional<double>> show(QWidget* context, int decimals, QString label, QString unit,
                                                   double max, double min, double value);
};

}  // namespace quorvalen
