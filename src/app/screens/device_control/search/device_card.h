#pragma once

#include <functional>

#include "core/time/scheduler.h"
#include "screens/device_control/services/discovered_processor.h"
#include "screens/device_control/widgets/framed_card.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quorvalen {

class FrameAnimation;
class SignalBars;

// True when the processor has a profile of a model this app controls.
bool isControllableProcessor(const DiscoveredProcessor& processor);
// The profile's model name, else the advertised name (fallback when that is empty too).
QString processorModelName(const DiscoveredProcessor& processor, const QString& fallback = {});

// A found processor: signal, names, an optional trailing widget and Connect. Only controllable
// processors can be connected, by the button or a tap on the card.
class DeviceCard : public FramedCard {
    Q_OBJECT
public:
    DeviceCard(DiscoveredProcessor processor, std::function<void(const DiscoveredProcessor&)> onConnect,
               QWidget* trailing, Scheduler& scheduler, bool animateEntry = true, QWidget* parent = nullptr);

    const DiscoveredProcessor& processor() const { return processor_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    void activate();

    DiscoveredProcessor processor_;
    std::function<void(const DiscoveredProcessor&)> onConnect_;
    bool controllable_;
    QVBoxLayout* outer_;
    SignalBars* bars_;
    QLabel* model_;
    QLabel* display_;
    QLabel* controlOnly_ = nullptr;
    QPushButton* connect_;
};

}  // namespace quorvalen
