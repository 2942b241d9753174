/*
 * Shows in a panel whether the limiter is at work, with a word, a colour and a reduction bar. An
 * activity object built over the readings signals each change, and follow() then copies its state
 * into the widgets. The widgets must exist before setReadings() runs, because it ends by calling
 * follow(), so the constructor calls it last.
 */
#include "screens/kivo_dj/safety/kivo_limiter_status_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/safety/kivo_limiter_face.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"
#include "screens/kivo_dj/widgets/kivo_limiter_activity.h"

namespace quorvalen {

namespace {
const QColor kLimiterGrey = QColor::fromRgba(0xFF999999);
}

// The child widgets start without a parent; adding them to the layouts gives them their owners, so
// no explicit deletion is needed.
KivoLimiterStatusBlock::KivoLimiterStatusBlock(LimiterReadingHolder& readings, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), line_(new QWidget), state_(new QLabel), bar_(new KivoReductionBar(0, 8)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* lineColumn = new QVBoxLayout(line_);
    lineColumn->setContentsMargins(0, 0, 0, 0);
    lineColumn->setSpacing(6);
    auto* row = new QHBoxLayout;
    auto* title = new QLabel(pickFor(this, "Limiter", "Limitador", "Limitador"));
    applyTextStyle(title, KivoTextStyles::semibold11(kLimiterGrey));
    row->addWidget(title, 1);
    row->addWidget(state_);
    lineColumn->addLayout(row);
    bar_->setObjectName(QStringLiteral("kivoLimiterStatusBar"));
    lineColumn->addWidget(bar_);
    column->addWidget(line_);
    auto* ceiling = new QLabel(pickFor(this, "ceiling", "techo", "teto"));
    applyTextStyle(ceiling, KivoTextStyles::semibold11());
    column->addWidget(ceiling);
    column->addStretch();
    setReadings(readings);
}

// The activity is disposed before its unique_ptr deletes it, the same order setReadings() keeps.
KivoLimiterStatusBlock::~KivoLimiterStatusBlock() {
    if (activity_) activity_->dispose();
}

// The old activity is disposed first, then deleted by the assignment, which also ends its signal
// connection. The closing follow() shows the new readings at once instead of waiting for their
// first change.
void KivoLimiterStatusBlock::setReadings(LimiterReadingHolder& readings) {
    if (activity_) activity_->dispose();
    activity_ = std::make_unique<KivoLimiterActivity>(readings, scheduler_);
    connect(activity_.get(), &KivoLimiterActivity::changed, this, &KivoLimiterStatusBlock::follow);
    follow();
}

// Word, colour and accessible name all come from the one lit value, so they agree with each other;
// the bar's fraction is read separately.
void KivoLimiterStatusBlock::follow() {
    const bool lit = activity_->amberLit();
    state_->setText(lit ? pickFor(this, "working", "actuando", "agindo") : pickFor(this, "idle", "en reposo", "parado"));
    applyTextStyle(state_, KivoTextStyles::bold12(lit ? KivoPalette::amber() : kLimiterGrey));
    line_->setAccessibleName(lit ? pickFor(this, "Limiter working", "Limitador actuando", "Limitador agindo")
                                 : pickFor(this, "Limiter idle", "Limitador en reposo", "Limitador parado"));
    bar_->setFraction(activity_->reductionFraction());
}

}  // namespace quorvalen
