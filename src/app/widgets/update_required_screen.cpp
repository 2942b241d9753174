/*
 * Fills its area with a centred, scrollable column that tells the user an update is required.
 * setLock decides whether the column offers the update button or a hint in its place, and
 * takeFocus follows that choice, so it belongs after setLock. The screen paints the background
 * itself and keeps the scroll area transparent above it. Texts, colours and the logo are applied
 * at construction and again on show and on change events.
 */
#include "widgets/update_required_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "rta_app.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/brand_images.h"
#include "widgets/plain_text_label.h"
#include "widgets/update_button.h"

namespace quorvalen {

// The labels and the button take column_ as their parent, so it has to be initialised before them.
// It starts without a parent and is adopted by the centring widget when its row joins that
// widget's layout.
UpdateRequiredScreen::UpdateRequiredScreen(const AppUpdater& updater, QWidget* parent)
    : QWidget(parent),
      scroll_(new QScrollArea(this)),
      column_(new QWidget),
      logo_(new QLabel(column_)),
      title_(centredPlainLabel(column_, "update_required_title")),
      message_(centredPlainLabel(column_, "update_required_message")),
      storeHint_(centredPlainLabel(column_, "update_required_store_hint")),
      button_(new UpdateButton(updater, column_)) {
    setObjectName("update_required_screen");
    // Lets the screen itself hold the focus, which takeFocus needs when the button is hidden.
    setFocusPolicy(Qt::StrongFocus);
    logo_->setObjectName("update_required_logo");
    logo_->setAlignment(Qt::AlignHCenter);
    logo_->setFixedHeight(kLogoHeight);
    logo_->setAccessibleName(QString());
    column_->setObjectName("update_required_content");
    column_->setMaximumWidth(kContentWidth);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(24, 32, 24, 32);
    column->setSpacing(16);
    column->addWidget(logo_);
    column->addSpacing(12);
    column->addWidget(title_);
    column->addWidget(message_);
    column->addSpacing(8);
    column->addWidget(button_);
    column->addWidget(storeHint_);

    auto* content = new QWidget;
    content->setObjectName("update_required_centring");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // With stretches of 1, 100 and 1 the column gets nearly the whole width on a narrow screen.
    // Once it reaches its maximum width, the two side stretches share the rest and centre it.
    row->addWidget(column_, 100);
    row->addStretch(1);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(8, 0, 8, 0);
    centring->addStretch();
    centring->addLayout(row);
    centring->addStretch();
    scroll_->setWidget(content);
    // Must follow setWidget, which turns on the background filling of the widget it receives.
    content->setAutoFillBackground(false);
    // The content grows to the viewport's size, so the stretches above and below can centre the
    // column; content taller than the viewport scrolls instead.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setStyleSheet("QScrollArea { background: transparent; }");
    scroll_->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    applyTexts();
    applyTheme();
}

// Shows exactly one of the button and the hint. Without a link the button keeps its earlier one
// but is hidden, so it cannot be pressed.
void UpdateRequiredScreen::setLock(const RequiredUpdate& lock) {
    button_->setVisible(lock.storeLink.has_value());
    storeHint_->setVisible(!lock.storeLink);
    if (lock.storeLink) button_->setStoreLink(*lock.storeLink);
}

void UpdateRequiredScreen::takeFocus() {
    // Asks for visibility relative to this screen, so the answer is right even before the screen
    // itself is shown.
    if (button_->isVisibleTo(this)) button_->button()->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);
}

void UpdateRequiredScreen::applyTexts() {
    const AppLocalizations* table = AppLocalizations::of(this);
    const AppLocalizations& texts = table ? *table : currentL10n();
    title_->setText(texts.updateRequiredTitle());
    message_->setText(texts.updateRequiredMessage());
    storeHint_->setText(texts.updateRequiredStoreHint());
}

void UpdateRequiredScreen::applyTheme() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    applyTextStyle(title_, AppTypography::instructionLarge(colors.textPrimary));
    // The body style is copied so that its size and weight can be changed for this label alone.
    TextStyle message = AppTypography::body(colors.textSecondary);
    message.size = 15;
    message.weight = 400;
    applyTextStyle(message_, message);
    applyTextStyle(storeHint_, AppTypography::body(colors.textPrimary));
    const QString key = BrandImages::of(this).logo;
    // The logo is loaded and scaled again only when its key changes, so repeated shows and palette
    // changes skip that work. This return ends the whole method, so styling that must run each
    // time belongs above it.
    if (key == logoKey_) return;
    logoKey_ = key;
    QPixmap pixmap;
    if (RTAApp* root = RTAApp::of(this))
        if (const std::optional<QByteArray> bytes = root->scope().assets().load(key)) pixmap.loadFromData(*bytes);
    logo_->setPixmap(pixmap.isNull() ? QPixmap()
                                     : pixmap.scaledToHeight(kLogoHeight * devicePixelRatioF(), Qt::SmoothTransformation));
}

void UpdateRequiredScreen::paintEvent(QPaintEvent*) {
    // Covers the whole widget, as the scroll area and its viewport draw no background of their
    // own.
    QPainter(this).fillRect(rect(), QuorvalenTheme::of(this).background);
}

// Themed and worded once it is placed under the root.
void UpdateRequiredScreen::showEvent(QShowEvent* event) {
    applyTexts();
    applyTheme();
    QWidget::showEvent(event);
}

void UpdateRequiredScreen::changeEvent(QEvent* event) {
    // Moving the screen to a new parent can change both the theme and the language it finds, so
    // that event refreshes both.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) applyTexts();
    QWidget::changeEvent(event);
}

}  // namespace quorvalen
