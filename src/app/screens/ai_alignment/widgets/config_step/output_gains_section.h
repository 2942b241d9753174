#pragma once

#include <QAbstractButton>
#include <functional>

#include "screens/ai_alignment/models/output_gain_mode.h"
#include "screens/ai_alignment/widgets/config_step/themed_section.h"

class QLabel;

namespace quorvalen {

class LineIcon;

// An on/off switch: a rounded track with a round thumb at the end that is on.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& key, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Whether the alignment may change the processor's output gains: one row with its icon, text and
// switch, read by accessibility as one element. Without a change action it does not react.
class OutputGainsSection : public ThemedSection {
    Q_OBJECT
public:
    explicit OutputGainsSection(QWidget* parent = nullptr);

    void setState(OutputGainMode mode, std::function<void(OutputGainMode)> change);
    ToggleSwitch* toggle() const { return switch_; }

protected:
    void applyLook() override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(OutputGainMode mode);

    OutputGainMode mode_ = OutputGainMode::adjust;
    std::function<void(OutputGainMode)> change_;
    LineIcon* icon_;
    QLabel* text_;
    ToggleSwitch* switch_;
};

}  // namespace quorvalen
