#pragma once

#include <QWidget>
#include <optional>

#include "widgets/line_icon.h"

class QLabel;

namespace quorvalen {

// How far one step of the preparation is: done, the first one not yet done, or later.
enum class PrepSignState { done, next, notYet };

// One sign: the circle with its icon between the links to its neighbours, the label below.
class PrepSign : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCircle = 44;

    PrepSign(LineIconKind icon, const QString& label, const QString& key, QWidget* parent = nullptr);
    // Links: none draws no line, true the line of a step done, false a plain line.
    void setInputs(PrepSignState state, std::optional<bool> left, std::optional<bool> right, std::optional<double> progress);

    PrepSignState state() const { return state_; }
    std::optional<bool> leftLink() const { return left_; }
    std::optional<bool> rightLink() const { return right_; }
    std::optional<double> progress() const { return progress_; }
    QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyLook();

    LineIconKind icon_;
    PrepSignState state_ = PrepSignState::notYet;
    std::optional<bool> left_, right_;
    std::optional<double> progress_;
    QLabel* label_;
};

// The three signs of the preparation: connection, channels, zero.
class PrepSigns : public QWidget {
    Q_OBJECT
public:
    explicit PrepSigns(QWidget* parent = nullptr);
    void setInputs(bool connected, bool channels, bool zeroed, std::optional<double> progress);

    PrepSign* connection() const { return connection_; }
    PrepSign* channels() const { return channels_; }
    PrepSign* zero() const { return zero_; }

private:
    PrepSign* connection_;
    PrepSign* channels_;
    PrepSign* zero_;
};

}  // namespace quorvalen
