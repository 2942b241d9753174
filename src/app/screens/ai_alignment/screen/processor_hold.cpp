/*
 * Lays a card over the step view while processor work has to wait, and offers the button that
 * leads on. ProcessorHold owns both: setInputs chooses the card's look and action, and hold fades
 * and disables the content or gives it back. ProcessorHoldCard paints its own frame and works out
 * its height from its width, while ProcessorHold sets that width and centres it.
 */
#include "screens/ai_alignment/screen/processor_hold.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"

namespace quorvalen {

namespace {
constexpr int kIconSize = 32;
constexpr int kHoldButtonHeight = 48;
constexpr int kPadding = 16;
constexpr int kGap = 12;
constexpr double kHoldRadius = 14;
constexpr double kBorder = 1.6;
constexpr int kMaxCardWidth = 520;
}  // namespace

ProcessorHoldCard::ProcessorHoldCard(QWidget* parent)
    : QWidget(parent), icon_(new LineIcon(LineIconKind::warning, kIconSize, this)), text_(new QLabel(this)),
      button_(new QPushButton(this)) {
    text_->setObjectName("ai_hold_text");
    text_->setWordWrap(true);
    button_->setFixedHeight(kHoldButtonHeight);
    button_->setCursor(Qt::PointingHandCursor);
    // Connected once for the life of the card; setLook just swaps action_, so clicks do not pile
    // up handlers. An empty action makes the click do nothing.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void ProcessorHoldCard::setLook(const Look& look, std::function<void()> action) {
    look_ = look;
    action_ = std::move(action);
    icon_->setKind(look.icon);
    text_->setText(look.text);
    button_->setObjectName(look.buttonKey);
    button_->setText(look.buttonLabel);
    // Styling comes before arrange, because the text style and the button's icon affect the size
    // hints that arrange measures.
    applyLook();
    arrange();
}

QString ProcessorHoldCard::text() const { return text_->text(); }

void ProcessorHoldCard::paintEvent(QPaintEvent*) {
    if (!look_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    // The look holds a pointer to a theme member rather than a colour, so each repaint takes the
    // colour from the current theme.
    painter.setPen(QPen(colors.*(look_->color), kBorder));
    painter.setBrush(colors.surface);
    // The pen is centred on the outline, so moving it in by half of 1.6, that is 0.8, keeps the
    // whole border inside the widget.
    const double inset = kBorder / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kHoldRadius, kHoldRadius);
}

void ProcessorHoldCard::resizeEvent(QResizeEvent*) { arrange(); }

void ProcessorHoldCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void ProcessorHoldCard::applyLook() {
    // Needs both a look and theme data. If either is missing, the next setLook or a parent or
    // palette change tries again.
    if (!look_ || !findThemeData(this)) return;
    const AppThemeData& theme = themeDataOf(this);
    const QColor color = theme.colors.*(look_->color);
    icon_->setColor(color);
    applyTextStyle(text_, AppTypography::body(theme.colors.textPrimary));
    button_->setIcon(lineIcon(look_->buttonIcon, theme.colors.onButtonFill, 20));
    styleFilledButton(button_, color, theme.colors.onButtonFill);
    update();
}

// The row of icon and text beside the button when both fit, else the button under the row.
void ProcessorHoldCard::arrange() {
    // With a button 140 wide and long text, side by side needs 32 + 12 + 220 + 12 + 140 = 416. A
    // card of 520 has 488 inside, so they fit and the text gets 292. A card of 400 has 368 inside,
    // so the button goes underneath and the text gets 324.
    const int inner = width() - 2 * kPadding;
    const int buttonWidth = button_->sizeHint().width();
    // The cap lets long text wrap beside the button instead of forcing the button underneath;
    // shorter text asks for no more than its own width.
    const int textMin = std::min(text_->sizeHint().width(), 220);
    const bool sideBySide = kIconSize + kGap + textMin + kGap + buttonWidth <= inner;
    const int textWidth = sideBySide ? inner - kIconSize - 2 * kGap - buttonWidth : inner - kIconSize - kGap;
    // The lower bound of 1 keeps the width positive when the card is narrower than its icon and
    // padding.
    const int textHeight = text_->heightForWidth(std::max(1, textWidth));
    const int rowHeight = std::max(kIconSize, textHeight);
    icon_->move(kPadding, kPadding + (rowHeight - kIconSize) / 2);
    text_->setGeometry(kPadding + kIconSize + kGap, kPadding + (rowHeight - textHeight) / 2, std::max(1, textWidth), textHeight);
    int height = 0;
    if (sideBySide) {
        // For a row of 32 the centred top would be 16 - 8 = 8, inside the padding, so it is held
        // at 16 and the card becomes 16 + 48 + 16 = 80 high.
        const int top = kPadding + (rowHeight - kHoldButtonHeight) / 2;
        button_->setGeometry(width() - kPadding - buttonWidth, std::max(kPadding, top), buttonWidth, kHoldButtonHeight);
        height = kPadding + std::max(rowHeight, kHoldButtonHeight) + kPadding;
    } else {
        button_->setGeometry(kPadding, kPadding + rowHeight + kGap, inner, kHoldButtonHeight);
        height = kPadding + rowHeight + kGap + kHoldButtonHeight + kPadding;
    }
    // Fixing the height can cause another resize and so another arrange. The height depends on the
    // width and not on the old height, so the second pass gives the same result and the loop ends.
    setFixedHeight(height);
}

ProcessorHold::ProcessorHold(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), card_(new ProcessorHoldCard(this)) {
    setObjectName("ai_processor_hold");
    card_->hide();
}

void ProcessorHold::setContent(QWidget* content) {
    // Setting the same view again must not reach the delete below, which would destroy the view
    // being set.
    if (content_ == content) return;
    delete content_;
    content_ = content;
    // The opacity effect belonged to the deleted content and went with it, so the pointer has to
    // be cleared before hold looks at it.
    fade_ = nullptr;
    if (content_) {
        content_->setParent(this);
        content_->show();
        // A newly added child is stacked above its siblings, so the card has to be brought back to
        // the front.
        card_->raise();
    }
    hold(card_->isVisible());
    arrange();
}

bool ProcessorHold::isHolding() const { return !card_->isHidden(); }

// A zeroing problem takes precedence over the tie, whatever the tie is. When no branch applies,
// the card keeps its last look, and whether it shows is decided separately by the hold call at the
// end.
void ProcessorHold::setInputs(ProcessorTie tie, std::optional<QString> zeroingProblem, LineIconKind problemIcon) {
    if (zeroingProblem) {
        card_->setObjectName("ai_zeroing_unconfirmed");
        card_->setLook({&QuorvalenTheme::warning, problemIcon, *zeroingProblem, "ai_prepare_again", LineIconKind::restart,
                        pickFor(this, "Prepare again", "Preparar de nuevo", "Preparar novamente")},
                       actions_.prepareAgain);
    } else if (tie == ProcessorTie::lost) {
        card_->setObjectName("ai_processor_lost");
        card_->setLook({&QuorvalenTheme::danger, LineIconKind::bluetoothOff,
                        pickFor(this, "Processor disconnected", "Procesador desconectado", "Processador desconectado"),
                        "ai_processor_connect", LineIconKind::bluetooth, pickFor(this, "Connect", "Conectar", "Conectar")},
                       actions_.connect);
    } else if (tie == ProcessorTie::resuming) {
        card_->setObjectName("ai_processor_back");
        card_->setLook({&QuorvalenTheme::success, LineIconKind::bluetoothConnected,
                        pickFor(this, "Processor connected", "Procesador conectado", "Processador conectado"),
                        "ai_processor_resume", LineIconKind::play, pickFor(this, "Continue", "Continuar", "Continuar")},
                       actions_.resume);
    }
    hold(zeroingProblem.has_value() || awaitsProcessor(tie));
    arrange();
}

void ProcessorHold::hold(bool on) {
    card_->setVisible(on);
    if (!content_) return;
    // fade_ doubles as the mark that the content is already faded, so repeated calls with the same
    // value neither stack nor recreate effects.
    if (on && !fade_) {
        fade_ = new QGraphicsOpacityEffect(content_);
        fade_->setOpacity(kHeldOpacity);
        content_->setGraphicsEffect(fade_);
    } else if (!on && fade_) {
        // The widget owns its effect and deletes it here, so fade_ has to be cleared along with
        // it.
        content_->setGraphicsEffect(nullptr);
        fade_ = nullptr;
    }
    // Held, the step view takes no pointer, focus or accessibility.
    content_->setEnabled(!on);
    content_->setAttribute(Qt::WA_TransparentForMouseEvents, on);
    if (on && content_->isAncestorOf(QApplication::focusWidget())) setFocus();
}

void ProcessorHold::resizeEvent(QResizeEvent*) { arrange(); }

void ProcessorHold::arrange() {
    if (content_) content_->setGeometry(rect());
    // Leaves 16 on either side until the card reaches its limit: a hold 400 wide gives a card of
    // 368 at x = 16, and one 800 wide gives 520 at x = 140.
    const int cardWidth = std::min(kMaxCardWidth, width() - 32);
    card_->resize(std::max(0, cardWidth), card_->height());
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

}  // namespace quorvalen
