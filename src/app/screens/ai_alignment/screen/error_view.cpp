/*
 * Shows a failed step with its error text and up to two buttons. The constructor takes the text
 * from the flow state once, so a later error needs a new view. The title, button captions and
 * colours are set in applyLook() instead, which runs again when the parent or the palette changes.
 * Clicks only call the two functions handed in; the view changes no session state itself.
 */
#include "screens/ai_alignment/screen/error_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/ai_alignment/screen/frame_card.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
constexpr int kErrorBadge = 64;
constexpr int kBadgeIcon = 36;
constexpr int kButtonHeight = 48;
}  // namespace

ErrorView::ErrorView(const AiAlignmentFlowState& state, std::function<void()> retry, std::function<void()> end,
                     QWidget* parent)
    : QWidget(parent), badge_(new QWidget(this)), title_(new QLabel(this)), details_(new QLabel(this)),
      end_(new QPushButton(this)) {
    setObjectName("ai_error");
    badge_->setObjectName("ai_error_badge");
    badge_->setFixedSize(kErrorBadge, kErrorBadge);
    // Has Qt paint the style sheet's background, set in applyLook(), on this plain QWidget.
    badge_->setAttribute(Qt::WA_StyledBackground);
    auto* icon = new LineIcon(LineIconKind::errorOutline, kBadgeIcon, badge_);
    // The badge has no layout, so the icon is centred by hand: (64 - 36) / 2 = 14 px from the left
    // and top.
    icon->move((kErrorBadge - kBadgeIcon) / 2, (kErrorBadge - kBadgeIcon) / 2);
    title_->setObjectName("ai_error_title");
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    details_->setObjectName("ai_error_details");
    details_->setAlignment(Qt::AlignCenter);
    details_->setWordWrap(true);
    // Keeps Qt from guessing rich text: an error that contains tags is shown letter by letter.
    details_->setTextFormat(Qt::PlainText);
    QStringList lines;
    // The message, when there is one, comes first and the details follow on new lines.
    if (state.errorMessage) lines << *state.errorMessage;
    lines << state.errorDetails;
    details_->setText(lines.join('\n'));
    details_->setVisible(!lines.isEmpty());

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Without a retry function retry_ stays null; the stretch below and applyLook() both depend on
    // that.
    if (retry) {
        retry_ = new QPushButton(this);
        retry_->setObjectName("ai_error_retry");
        retry_->setFixedHeight(kButtonHeight);
        connect(retry_, &QPushButton::clicked, this, [retry] { retry(); });
        buttons->addWidget(retry_, 1);
    }
    end_->setObjectName("ai_error_abandon");
    end_->setFixedHeight(kButtonHeight);
    connect(end_, &QPushButton::clicked, this, [end] {
        if (end) end();
    });
    // Beside a retry button this one keeps its natural width and the other takes the rest; alone,
    // it fills the row.
    buttons->addWidget(end_, retry_ ? 0 : 1);

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(badge_, 0, Qt::AlignHCenter);
    column->addWidget(title_);
    column->addWidget(details_);
    column->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new FrameCard(inner, QMargins(24, 24, 24, 24), kMaxWidth, this);
    addCentredCard(outer, card);
    outer->addStretch(1);
    applyLook();
}

QString ErrorView::details() const { return details_->text(); }

void ErrorView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void ErrorView::applyLook() {
    // The title and captions stay empty until theme data is found, since they are set only below.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QColor tint = colors.danger;
    // 38 of 255 is about 15 % opacity; HexArgb below carries it into the style sheet, where a
    // radius of 64 / 2 = 32 makes the square a circle.
    tint.setAlpha(38);
    badge_->setStyleSheet(QStringLiteral("#ai_error_badge { background: %1; border-radius: %2px; }")
                              .arg(tint.name(QColor::HexArgb))
                              .arg(kErrorBadge / 2));
    for (LineIcon* icon : badge_->findChildren<LineIcon*>()) icon->setColor(colors.danger);
    title_->setText(pickFor(this, "Oops, something went wrong", "Vaya, algo salió mal", "Ops, algo deu errado"));
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    applyTextStyle(details_, AppTypography::bodySmall(colors.textSecondary));
    if (retry_) {
        retry_->setText(pickFor(this, "Try again", "Intentar de nuevo", "Tentar novamente"));
        styleFilledButton(retry_, colors.buttonFill, colors.onButtonFill);
    }
    end_->setText(pickFor(this, "End session", "Terminar sesión", "Encerrar sessão"));
    styleOutlinedButton(end_, colors.textPrimary, colors.borderStrong);
}

}  // namespace quorvalen
