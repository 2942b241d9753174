#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "screens/device_control/models/channel_state.h"
#include "screens/device_control/widgets/framed_card.h"
#include "screens/device_control/widgets/processor_tab.h"
#include "widgets/line_icon.h"

class QLabel;
class QToolButton;

namespace quorvalen {

// "80 · 2.5k Hz", "— · 120 Hz", "no crossover" (noCrossover is the text of the last case).
QString cutSummary(const ChannelState& channel, const QString& noCrossover);

// An icon and a text side by side in one colour (the secondary text colour when none is given).
class OverviewMetric : public QWidget {
    Q_OBJECT
public:
    OverviewMetric(LineIconKind icon, QWidget* parent = nullptr, int iconSize = 14);
    void set(const QString& text, std::optional<QColor> color = std::nullopt);
    QString text() const;
    QColor color() const { return color_; }

private:
    LineIcon* icon_;
    QLabel* label_;
    QColor color_;
};

// One channel on the overview: label, gain, cuts, delay, an inverted polarity and the mute button,
// framed by its state (muted, else unverified, else plain).
class OverviewRow : public FramedCard {
    Q_OBJECT
public:
    OverviewRow(Scheduler& scheduler, QWidget* parent = nullptr);
    void set(const ChannelState& channel, bool unverified, std::function<void()> onMute);

private:
    QLabel* label_;
    OverviewMetric* gain_;
    OverviewMetric* cuts_;
    OverviewMetric* delay_;
    OverviewMetric* polarity_;
    QToolButton* mute_;
    std::function<void()> onMute_;
};

// The overview tab: one row per channel of the snapshot.
class OverviewSubScreen : public ProcessorTab {
    Q_OBJECT
public:
    OverviewSubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                      QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    std::vector<OverviewRow*> rows_;
};

}  // namespace quorvalen
