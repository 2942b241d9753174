#pragma once

#include <vector>

#include "screens/device_control/widgets/processor_tab.h"

class QLabel;

namespace quorvalen {

class FramedCard;
class ParamSlider;

// The delay tab: one card per channel with its delay slider and the distance sound travels in that
// time, then the model's maximum.
class DelaySubScreen : public ProcessorTab {
    Q_OBJECT
public:
    static constexpr double kMaxDelayMs = 835.0 / 48.0;
    static constexpr double kStepMs = 1.0 / 48.0;

    DelaySubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                   QWidget* parent = nullptr);

    // "431 mm · 0.43 m" for 1.25 ms at mmPerMs.
    static QString distanceText(double ms, double mmPerMs);

protected:
    void refresh() override;

private:
    struct Card {
        FramedCard* card;
        ParamSlider* slider;
        QLabel* distance;
    };
    std::vector<Card> cards_;
    QLabel* note_;
};

}  // namespace quorvalen
