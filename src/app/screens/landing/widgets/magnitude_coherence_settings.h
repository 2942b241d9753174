#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace quorvalen {

class LabSwitchTile;
class LabUnitSlider;

// The switch that hides the live magnitude where coherence is low, and its threshold (0..1 in
// 100 steps). Holds no state: the owner gives both values and hears both on every change.
class MagnitudeCoherenceSettings : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(bool hide, double threshold)>;

    MagnitudeCoherenceSettings(bool hide, double threshold, OnChanged onChanged, QWidget* parent = nullptr);
    void setInputs(bool hide, double threshold);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLook();

    bool hide_;
    double threshold_;
    OnChanged onChanged_;
    LabSwitchTile* switch_;
    QLabel* thresholdText_;
    LabUnitSlider* slider_;
    QLabel* note_;
};

}  // namespace quorvalen
