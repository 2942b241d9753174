#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <vector>

#include "screens/device_control/models/slope.h"
#include "screens/device_control/widgets/framed_card.h"
#include "screens/device_control/widgets/processor_tab.h"

class QGraphicsOpacityEffect;
class QLabel;
#include <QMenu>
class QPushButton;

namespace quorvalen {

class ChannelBadge;
class CurveCard;
class ParamSlider;

// The slope chip of a filter card: the current slope's label and a drop-down arrow; a tap opens the
// menu of the offered slopes, and choosing one (also the current one) calls onSelected.
class SlopeChips : public QAbstractButton {
    Q_OBJECT
public:
    explicit SlopeChips(QWidget* parent = nullptr);
    void set(std::vector<Slope> slopes, Slope current, std::function<void(Slope)> onSelected);
    const Slope& current() const { return current_; }
    // The open menu, or null.
    QMenu* menu() const { return menu_; }
    void openMenu();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Slope> slopes_;
    Slope current_;
    std::function<void(Slope)> onSelected_;
    QPointer<QMenu> menu_;
};

// One cut of the chosen channel: title, slope chip and a cut-frequency slider on a logarithmic
// 20 Hz to 20 kHz scale, dimmed to 40 % and without input while the slope is off.
class FilterCard : public FramedCard {
    Q_OBJECT
public:
    struct Inputs {
        QString title;
        double frequencyHz = 20;
        Slope slope;
        std::vector<Slope> slopes;
        std::function<void(double)> onFrequency;
        std::function<void(double)> onPreview;
        std::function<void(Slope)> onSlope;
    };

    FilterCard(Scheduler& scheduler, QWidget* parent = nullptr);
    void set(Inputs inputs);

    ParamSlider* slider() const { return slider_; }
    SlopeChips* slopeChips() const { return chips_; }
    double sliderOpacity() const;

    // "999 Hz", "1.00 kHz".
    static QString frequencyText(double hz);
    static double positionOf(double hz);

private:
    QLabel* title_;
    SlopeChips* chips_;
    ParamSlider* slider_;
    QGraphicsOpacityEffect* dim_;
    Inputs inputs_;
};

// The crossover tab: channel badges, the curve of the chosen channel, its two filter cards and the
// reset button. Starts on the first channel every time it is made.
class CrossoverSubScreen : public ProcessorTab {
    Q_OBJECT
public:
    CrossoverSubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                       QWidget* parent = nullptr);

    int selectedChannel() const { return selectedChannel_; }
    void selectChannel(int channel);
    CurveCard* curveCard() const { return curve_; }
    FilterCard* highPassCard() const { return highPass_; }
    FilterCard* lowPassCard() const { return lowPass_; }

protected:
    void refresh() override;

private:
    int selectedChannel_ = 0;
    QWidget* badgeRow_;
    std::vector<ChannelBadge*> badges_;
    CurveCard* curve_;
    FilterCard* highPass_;
    FilterCard* lowPass_;
    QPushButton* reset_;
};

}  // namespace quorvalen
