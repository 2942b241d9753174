/*
 * Creates the measure button, gives it to the manual card to lay out, and passes each set of
 * inputs on to both.
 */
#include "screens/landing/widgets/delay_section.h"

#include <QVBoxLayout>

#include "screens/landing/widgets/delay_manual_card.h"
#include "screens/landing/widgets/delay_measure_button.h"

namespace quorvalen {

DelaySection::DelaySection(Scheduler& scheduler, Actions actions, QWidget* parent)
    : QWidget(parent),
      measure_(new DelayMeasureButton(scheduler, std::move(actions.onMeasure))),
      card_(new DelayManualCard(scheduler, std::move(actions.onApplyManualDelayMs), std::move(actions.onResetDelay),
                                measure_, this)) {
    setObjectName("delay_section");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(card_);
    setInputs({});
}

void DelaySection::setInputs(const Inputs& inputs) {
    inputs_ = inputs;
    // The fixed label size of 16 overrides the scaled one, so the scale changes this button's
    // mark, padding and least height but not its text.
    measure_->setInputs({inputs.isMeasuring, inputs.compact, inputs.scale, 16.0});
    card_->setInputs({inputs.appliedDelaySeconds, inputs.isMeasuring, inputs.scale});
}

}  // namespace quorvalen
