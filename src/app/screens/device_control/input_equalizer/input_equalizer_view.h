#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "screens/device_control/services/input_equalizer_results.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace quorvalen {

class DeviceControlController;
class InputEqualizerChart;
class InputEqualizerControls;
class InputEqualizerCustomStore;
class InputEqualizerPresetsRow;
class InputEqualizerLayout;
class LineIcon;
class Turning;
class ZeroAllButton;

// The haptic answer to a band write or a zero-all.
void feel(InputEqualizerWrite result);

// The nearest band to hz among the layout's centres, the lower of two as near; 0 without a layout.
int nearestBandTo(const InputEqualizerLayout* bandLayout, int hz);

// The input equalizer of one controller, edited band by band: header, presets, chart, finding note and
// band controls, or the reading and failure view. It reads once after its first frame; the first
// successful read of a controller gives the gains at opening.
class InputEqualizerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWide = 600;

    InputEqualizerView(Scheduler& scheduler, std::shared_ptr<DeviceControlController> controller,
                       std::function<void()> onBack, InputEqualizerCustomStore& customStore,
                       QWidget* parent = nullptr);
    ~InputEqualizerView() override;

    // Moves to another controller: drops the gains at opening and reads again.
    void setController(std::shared_ptr<DeviceControlController> controller);

    int chosenHz() const { return chosenHz_; }
    int chosenBand() const;
    const std::optional<std::vector<int>>& gainsAtOpening() const { return openingGains_; }
    InputEqualizerChart* chart() const { return chart_; }
    void zeroAll();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void listen();
    void readOnce();
    void rebuild();
    void choose(int band);
    void write(int band, int tenths);
    const InputEqualizerLayout* bandLayout() const;
    std::map<int, int> onTheWay() const;
    void showFinding();

    Scheduler& scheduler_;
    std::shared_ptr<DeviceControlController> controller_;
    std::function<void()> onBack_;
    InputEqualizerCustomStore& customStore_;
    int chosenHz_ = 1000;
    std::optional<std::vector<int>> openingGains_;
    int generation_ = 0;
    bool started_ = false;
    bool shown_ = false;
    QMetaObject::Connection watch_;

    QToolButton* back_;
    LineIcon* icon_;
    QLabel* title_;
    QToolButton* reread_;
    Turning* rereading_;
    ZeroAllButton* zeroAll_;
    InputEqualizerPresetsRow* presets_;
    QWidget* plate_;
    InputEqualizerChart* chart_;
    QWidget* noCurve_;
    QWidget* unreadable_;
    LineIcon* unreadableIcon_;
    QLabel* unreadableText_;
    QPushButton* readAgain_;
    QWidget* reading_;
    Turning* readingSign_;
    QLabel* readingText_;
    QWidget* finding_;
    LineIcon* findingIcon_;
    QLabel* findingHeadline_;
    QLabel* findingDetail_;
    InputEqualizerControls* controls_;
};

}  // namespace quorvalen
