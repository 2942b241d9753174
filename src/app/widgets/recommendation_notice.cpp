/*
 * Shows a recommended update as a rounded card and passes its two buttons on: one to the dismiss
 * callback, the other to the updater as a detached coroutine. The link arrives through
 * setRecommendation, apart from construction, and is read at the moment of the press. Texts and
 * colours are applied in the constructor and again on show and on language, palette or parent
 * changes, since both are looked up from the widget's place in the tree.
 */
#include "widgets/recommendation_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "core/async/detach.h"
#include "l10n/app_localizations.h"
#include "services/app_updater.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/plain_text_label.h"
#include "widgets/update_button.h"

namespace quorvalen {

namespace {

// The coroutine uses no part of the notice: the link is its own copy and the updater comes by
// reference. The notice may therefore be destroyed while the store is opening, but the updater has
// to outlive the wait.
QCoro::Task<void> openStore(const AppUpdater& updater, std::optional<QUrl> link) {
    // The notice stays whatever the launcher answered.
    auto updating = updater.update(std::move(link));
    co_await std::move(updating);
}

}  // namespace

// The updater is kept by reference, so it must live longer than the notice.
RecommendationNotice::RecommendationNotice(const AppUpdater& updater, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      updater_(updater),
      dismiss_(std::move(dismiss)),
      icon_(new QLabel(this)),
      text_(new QLabel(this)),
      notNow_(new QPushButton(this)),
      update_(new QPushButton(this)) {
    setObjectName("update_recommendation_notice");
    setMaximumWidth(kMaxWidth);
    icon_->setObjectName("update_recommendation_icon");
    text_->setObjectName("update_recommendation_text");
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    notNow_->setObjectName("update_recommendation_not_now");
    update_->setObjectName("update_recommendation_update");
    // Both buttons are flat, as the card behind them is painted in paintEvent.
    for (QPushButton* button : {notNow_, update_}) {
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(icon_);
    // The text alone has a stretch factor, so it takes the spare width and wraps within it while
    // the icon and buttons keep their own sizes.
    layout->addWidget(text_, 1);
    layout->addWidget(notNow_);
    layout->addWidget(update_);
    connect(notNow_, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function would throw.
        if (dismiss_) dismiss_();
    });
    connect(update_, &QPushButton::clicked, this, [this] { detach(openStore(updater_, link_), "app_updater"); });
    applyTexts();
    applyTheme();
}

// The link is stored before the button is shown or hidden by it, so a press uses the link that was
// just checked. Each call replaces the earlier recommendation.
void RecommendationNotice::setRecommendation(const RecommendedUpdate& recommendation) {
    link_ = recommendation.storeLink;
    update_->setVisible(AppUpdater::canUpdate(link_));
}

void RecommendationNotice::applyTexts() {
    const AppLocalizations* table = AppLocalizations::of(this);
    // Falls back to the current language when no localizations are found from this widget, as can
    // happen before it is placed.
    const AppLocalizations& texts = table ? *table : currentL10n();
    text_->setText(texts.updateRecommendationText());
    notNow_->setText(texts.updateRecommendationNotNow());
    update_->setText(texts.updateButtonLabel());
}

void RecommendationNotice::applyTheme() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    icon_->setPixmap(systemUpdateIcon(colors.accent).pixmap(QSize(22, 22)));
    applyTextStyle(text_, AppTypography::body(colors.textPrimary));
    // One template serves both buttons: %1 is the text colour, which differs, and %2 the focus
    // frame, which is shared. HexArgb keeps the alpha of the theme colours.
    const QString style = QString("QPushButton { color: %1; border: none; padding: 8px 12px; font-weight: 700; } "
                                  "QPushButton:focus { border: 1px solid %2; border-radius: 6px; }");
    notNow_->setStyleSheet(style.arg(colors.textSecondary.name(QColor::HexArgb), colors.focus.name(QColor::HexArgb)));
    update_->setStyleSheet(style.arg(colors.accent.name(QColor::HexArgb), colors.focus.name(QColor::HexArgb)));
    update();
}

void RecommendationNotice::paintEvent(QPaintEvent*) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surfaceRaised);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole border
    // within the widget: at a width of 520 the path runs from 0.5 to 519.5 and the stroke from 0
    // to 520.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// Themed and worded once it is placed under the root.
void RecommendationNotice::showEvent(QShowEvent* event) {
    applyTexts();
    applyTheme();
    QWidget::showEvent(event);
}

void RecommendationNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) applyTexts();
    QWidget::changeEvent(event);
}

}  // namespace quorvalen
