#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/device_control/models/input_equalizer_preset.h"

class QHBoxLayout;
class QToolButton;

namespace quorvalen {

class DeviceControlController;
class InputEqualizerCustomStore;
class InputEqualizerLayout;
class LineIcon;
class ProgressRing;

// A tile's curve in its area: a zero line and the gains, 6.0 dB to half the height, clipped beyond.
class MiniatureCurve : public QWidget {
    Q_OBJECT
public:
    explicit MiniatureCurve(QWidget* parent = nullptr);
    void setCurve(std::vector<int> tenths, QColor curve, QColor zeroLine);
    const std::vector<int>& tenths() const { return tenths_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<int> tenths_;
    QColor curve_;
    QColor zeroLine_;
};

// One preset: its miniature, its sign (applying, not confirmed or marked) and its name.
class PresetTile : public QAbstractButton {
    Q_OBJECT
public:
    PresetTile(Scheduler& scheduler, InputEqualizerPresetId id, QWidget* parent = nullptr);
    InputEqualizerPresetId id() const { return id_; }
    struct Look {
        std::optional<std::vector<int>> tenths;
        bool marked = false;
        bool applying = false;
        bool notConfirmed = false;
        bool enabled = false;
    };
    void setLook(const Look& look);
    const Look& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InputEqualizerPresetId id_;
    Look look_;
    MiniatureCurve* curve_;
    ProgressRing* applying_;
    LineIcon* warning_;
    LineIcon* check_;
};

// The preset tiles above the chart: a tap writes the whole curve; the tile equal to the gains is marked;
// the last one is the user's own curve for this band count, stored by the button beside it.
class InputEqualizerPresetsRow : public QWidget {
    Q_OBJECT
public:
    InputEqualizerPresetsRow(Scheduler& scheduler, std::shared_ptr<DeviceControlController> controller,
                             InputEqualizerCustomStore& customStore, QWidget* parent = nullptr);
    void setInputs(const InputEqualizerLayout& bandLayout, std::vector<int> gains);
    const std::optional<std::vector<int>>& customCurve() const { return customCurve_; }
    // The tenths of a built-in preset sampled at the layout's bands.
    static std::vector<int> tenthsOf(const InputEqualizerPreset& preset, const InputEqualizerLayout& bandLayout);

private:
    void refresh();
    void apply(InputEqualizerPresetId id, std::vector<int> tenths);
    void saveCustom();

    std::shared_ptr<DeviceControlController> controller_;
    InputEqualizerCustomStore& customStore_;
    std::vector<int> bandsHz_;
    std::vector<int> gains_;
    std::optional<std::vector<int>> customCurve_;
    std::optional<size_t> loadedFor_;
    std::optional<InputEqualizerPresetId> applying_;
    std::optional<InputEqualizerPresetId> notConfirmed_;
    std::vector<PresetTile*> tiles_;
    QToolButton* save_;
};

}  // namespace quorvalen
