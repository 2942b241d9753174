/*
 * Shows the difference between two delays as milliseconds and metres and turns the user's choice
 * into a bool. showDelayMeasuredDialog builds the dialog without a parent, hands it to
 * ModalDialog::open and suspends until it closes. The constructor formats both values once, so
 * they stay fixed for the life of the dialog. Colours depend on theme data that may not be
 * reachable yet during construction, so applyLook runs again on show and on parent or palette
 * changes.
 */
#include "screens/landing/dialogs/delay_measured_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "utils/delay_estimate_collector.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {

// The key becomes the object name, which is how findChild and style sheet selectors can reach the
// label.
QLabel* keyed(const char* key, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    return label;
}

}  // namespace

DelayMeasuredDialog::DelayMeasuredDialog(double deltaSeconds, QWidget* parent)
    : ModalDialog(parent),
      title_(keyed("delay_measured_title", LandingTexts::delayCardTitle(), this)),
      delayLabel_(keyed("delay_measured_delay_label", QStringLiteral("Δ ") + LandingTexts::manualDelayTitle(), this)),
      delayValue_(keyed("delay_measured_delay_value",
                        LandingTexts::delayMsValue(QString::fromStdString(formatSignedDelayDelta(1000.0 * deltaSeconds))),
                        this)),
      distanceLabel_(keyed("delay_measured_distance_label", QStringLiteral("Δ ") + LandingTexts::distanceLabel(), this)),
      distanceValue_(keyed("delay_measured_distance_value",
                           LandingTexts::distanceMetersValue(
                               QString::fromStdString(formatSignedDelayDelta(deltaSeconds * kSpeedOfSound))),
                           this)),
      cancel_(new QPushButton(LandingTexts::cancelDelayButton(), this)),
      insert_(new QPushButton(LandingTexts::insertDelayButton(), this)) {
    setObjectName("delay_measured_dialog");
    setDismissOnTapOutside(false);
    setFrame(14, 1, &QuorvalenTheme::border);
    cancel_->setObjectName("delay_measured_cancel");
    insert_->setObjectName("delay_measured_insert");
    for (QPushButton* button : {cancel_, insert_}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(40);
    }
    // Both buttons close with an explicit answer, so Cancel arrives as a stored false and not as
    // an empty result.
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(insert_, &QPushButton::clicked, this, [this] { finish(true); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(0);
    column->addWidget(title_);
    column->addSpacing(16);
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(6);
    rows->addWidget(delayLabel_, 0, 0);
    rows->addWidget(delayValue_, 0, 1, Qt::AlignRight);
    rows->addWidget(distanceLabel_, 1, 0);
    rows->addWidget(distanceValue_, 1, 1, Qt::AlignRight);
    column->addLayout(rows);
    column->addSpacing(22);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    actions->addStretch(1);
    actions->addWidget(cancel_);
    actions->addWidget(insert_);
    column->addLayout(actions);
    applyLook();
}

// Keeps 16 pixels free on each side of a narrow host: a host 320 wide gives min(340, 288) = 288. A
// host under 32 wide would go negative, so the width stops at 0. The height follows the layout.
QSize DelayMeasuredDialog::sizeHint() const {
    const QWidget* host = parentWidget();
    const int width = host ? std::min(kWidth, host->width() - 32) : kWidth;
    return {std::max(0, width), layout()->sizeHint().height()};
}

void DelayMeasuredDialog::showEvent(QShowEvent* event) {
    applyLook();
    ModalDialog::showEvent(event);
}

// ParentChange matters because the dialog starts without a parent, and the theme is looked up from
// the widget itself.
void DelayMeasuredDialog::changeEvent(QEvent* event) {
    ModalDialog::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
}

void DelayMeasuredDialog::applyLook() {
    // Without theme data the labels and buttons keep their default look until a later call finds
    // it.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    styleLabel(title_, colors.textPrimary, 18, 700);
    for (QLabel* label : {delayLabel_, delayValue_, distanceLabel_, distanceValue_})
        styleLabel(label, colors.textPrimary, 15, label == delayValue_ || label == distanceValue_ ? 700 : 500);
    styleOutlinedButton(cancel_, colors.textPrimary, colors.borderStrong);
    styleFilledButton(insert_, colors.buttonFill, colors.onButtonFill);
}

QCoro::Task<bool> showDelayMeasuredDialog(QWidget* context, double deltaSeconds) {
    const std::optional<QVariant> answer =
        co_await ModalDialog::open(context, new DelayMeasuredDialog(deltaSeconds), QStringLiteral("delay_measured_dialog"));
    // An empty answer, from a close without a button, counts as false, the same as Cancel.
    co_return answer && answer->toBool();
}

}  // namespace quorvalen
