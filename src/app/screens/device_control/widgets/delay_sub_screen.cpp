/*
 * Builds and refreshes the delay tab from the controller's snapshot. Each refresh() first matches
 * the number of cards to the channels, then gives every slider new inputs and callbacks, and last
 * rewrites the note on the maximum. While a slider moves, the value goes to previewDelay(); when
 * the movement ends or a keypad value arrives, it goes through sendEdit() to setDelay(). Cards are
 * matched to channels by position, while edits address the channel's own index.
 */
#include "screens/device_control/widgets/delay_sub_screen.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/widgets/framed_card.h"
#include "screens/device_control/widgets/param_slider.h"
#include "screens/device_control/widgets/processor_tab_texts.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {


// The metres are taken from the already rounded millimetres, so the two figures agree: 1.25 ms at
// 345 mm per ms gives 431.25, rounded to 431 and shown as 431 mm and 0.43 m.
QString DelaySubScreen::distanceText(double ms, double mmPerMs) {
    const double mm = std::round(ms * mmPerMs);
    return QString::number(mm, 'f', 0) + QStringLiteral(" mm \u00b7 ") + QString::number(mm / 1000, 'f', 2) +
           QStringLiteral(" m");
}

DelaySubScreen::DelaySubScreen(std::shared_ptr<DeviceControlController> controller, Scheduler& scheduler,
                               QWidget* parent)
    : ProcessorTab(std::move(controller), scheduler, parent), note_(new QLabel(content())) {
    setObjectName("dc_delay");
    note_->setObjectName("dc_delay_note");
    note_->setWordWrap(true);
    column()->addWidget(note_);
    column()->addStretch(1);
    // Comes last, so that a refresh finds the note and the stretch already in the column.
    start();
}

void DelaySubScreen::refresh() {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    const auto& snapshot = controller().snapshot();
    const std::vector<ChannelState> channels = snapshot ? snapshot->channels() : std::vector<ChannelState>{};
    const double mmPerMs = snapshot ? snapshot->profile().mmPerMs() : 0.0;
    while (cards_.size() > channels.size()) {
        // The slider and the distance label were created under the card, so deleting it takes them
        // along.
        delete cards_.back().card;
        cards_.pop_back();
    }
    while (cards_.size() < channels.size()) {
        auto* card = new FramedCard(scheduler(), Millis(200), content());
        card->setObjectName(QStringLiteral("delay_card_%1").arg(cards_.size()));
        ParamSliderInputs initial;
        auto* slider = new ParamSlider(scheduler(), initial, card);
        auto* distance = new QLabel(card);
        distance->setObjectName("delay_distance");
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->addWidget(slider);
        // cards_ does not hold the new card yet, so its size is the position after the last card
        // and before the note: with two cards present the third goes in at 2.
        column()->insertWidget(int(cards_.size()), card);
        cards_.push_back({card, slider, distance});
    }
    DeviceControlController* c = &controller();
    for (size_t i = 0; i < channels.size(); ++i) {
        const ChannelState& channel = channels[i];
        const Card& card = cards_[i];
        card.card->setFrame(colors.border);
        applyTextStyle(card.distance, AppTypography::labelCompact(colors.textSecondary));
        const int index = channel.index;
        const QString key = QStringLiteral("delay/%1").arg(index);
        const double delayMs = shown(key, channel.delayMs);
        card.distance->setText(distanceText(delayMs, mmPerMs));
        // Everything is captured by value, because channels and key are gone once refresh()
        // returns, while the callback is used later.
        auto commit = [this, c, index, key](double ms) {
            sendEdit(key, c->delayAsSent(ms), [c, index, ms](MayResend newest) { return c->setDelay(index, ms, newest); });
        };
        ParamSliderInputs inputs;
        inputs.label = channel.label();
        inputs.value = delayMs;
        inputs.min = 0;
        // Exactly 835 steps of 1/48 ms, about 17.40 ms.
        inputs.max = kMaxDelayMs;
        inputs.step = kStepMs;
        inputs.valueText = delayText(delayMs);
        inputs.trailing = card.distance;
        inputs.onChanged = [c, index](double ms) { c->previewDelay(index, ms); };
        inputs.onChangeEnd = commit;
        inputs.onKeypadValue = commit;
        inputs.enabled = true;
        inputs.unit = QStringLiteral("ms");
        inputs.decimals = 2;
        inputs.steadyRepeat = false;
        card.slider->setInputs(std::move(inputs));
    }
    note_->setText(processor_tab_texts::maximumDelay(this) + QString::number(kMaxDelayMs, 'f', 1) +
                   QStringLiteral(" ms (") + QString::number(std::round(kMaxDelayMs * mmPerMs) / 1000, 'f', 2) +
                   QStringLiteral(" m)."));
    applyTextStyle(note_, AppTypography::bodySmall(colors.textMuted));
}

}  // namespace quorvalen
