/*
 * Draws the update sign and runs the button that opens the store. A press starts attempt as a
 * detached coroutine, which records its outcome in the state object; the state's changed signal
 * then shows or hides the failure line. Texts and theme are applied apart from this, at
 * construction, on show and on change events.
 */
#include "widgets/update_button.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "services/app_updater.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

// Drawn on a transparent 48 by 48 canvas. The four-pixel pen adds 2 on each side, so the outline
// covers 8 to 40 across and 2 to 46 down and is not cut off.
QIcon systemUpdateIcon(const QColor& color) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // A device outline with an arrow pointing down into it.
    painter.drawRoundedRect(QRectF(10, 4, 28, 40), 5, 5);
    painter.drawLine(QPointF(24, 13), QPointF(24, 31));
    QPainterPath head;
    // The head is an open path whose tip meets the lower end of the shaft at (24, 31).
    head.moveTo(17, 24);
    head.lineTo(24, 31);
    head.lineTo(31, 24);
    painter.drawPath(head);
    return QIcon(pixmap);
}

void UpdateButtonState::setFailed(bool failed) {
    // Signals real changes alone, so a repeated value causes no update.
    if (failed == failed_) return;
    failed_ = failed;
    emit changed();
}

UpdateButton::UpdateButton(const AppUpdater& updater, QWidget* parent)
    : QWidget(parent), updater_(updater), button_(new QPushButton(this)), failure_(new QLabel(this)) {
    setObjectName("update_button_block");
    button_->setObjectName("update_button");
    button_->setIconSize(QSize(20, 20));
    button_->setMinimumHeight(44);
    button_->setCursor(Qt::PointingHandCursor);
    failure_->setObjectName("update_button_failed");
    failure_->setTextFormat(Qt::PlainText);
    failure_->setAlignment(Qt::AlignHCenter);
    failure_->setWordWrap(true);
    // Hidden by hand because the state begins as not failed and so emits nothing that would hide
    // it.
    failure_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addWidget(failure_);
    connect(button_, &QPushButton::clicked, this, [this] { detach(attempt(), "app_updater"); });
    connect(&state_, &UpdateButtonState::changed, this, [this] { failure_->setVisible(state_.failed()); });
    applyTexts();
    applyTheme();
}

// Clearing the failure first takes the old line away during a new attempt, and makes a second
// failure a change again, so the line comes back.
QCoro::Task<void> UpdateButton::attempt() {
    QPointer<UpdateButton> self(this);
    state_.setFailed(false);
    auto updating = updater_.update(link_);
    const bool opened = co_await std::move(updating);
    // The widget may be destroyed during the wait, and state_ with it; the guarded pointer is
    // checked before either is touched.
    if (!self) co_return;
    state_.setFailed(!opened);
}

void UpdateButton::applyTexts() {
    const AppLocalizations* table = AppLocalizations::of(this);
    const AppLocalizations& texts = table ? *table : currentL10n();
    button_->setText(texts.updateButtonLabel());
    failure_->setText(texts.updateOpenStoreFailed());
}

void UpdateButton::applyTheme() {
    // Without theme data the present look stays; showEvent and a parent change try again.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    button_->setIcon(systemUpdateIcon(colors.onButtonFill));
    button_->setFont(AppTypography::body(colors.onButtonFill).font(button_->font()));
    // The radius of 22 is half the minimum height of 44, which gives round ends at that height.
    button_->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; border-radius: 22px; "
                                   "padding: 0 28px; } QPushButton:focus { border: 2px solid %3; }")
                               .arg(colors.buttonFill.name(QColor::HexArgb), colors.onButtonFill.name(QColor::HexArgb),
                                    colors.focus.name(QColor::HexArgb)));
    applyTextStyle(failure_, AppTypography::bodySmall(colors.danger));
}

// Themed and worded once it is placed under the root.
void UpdateButton::showEvent(QShowEvent* event) {
    applyTexts();
    applyTheme();
    QWidget::showEvent(event);
}

void UpdateButton::changeEvent(QEvent* event) {
    // A parent change appears in both conditions because the theme and the localizations are both
    // looked up from this widget.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) applyTexts();
    QWidget::changeEvent(event);
}

}  // namespace quorvalen
