/*
 * Builds a modal sheet with a fixed header above a scrolling column of paragraphs, and works out
 * its own size from the widget that hosts it. The constructor lays out the widgets once; applyLook
 * then colours them from the theme found through the parents, which is why it runs again on show
 * and after a change of parent. The size hint depends on the same title, close button and
 * paragraph column, so the margins set in the constructor and the sums in sizeHint must change
 * together.
 */
#include "screens/ai_alignment/widgets/assistant/help_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "widgets/line_icon.h"

namespace quorvalen {

namespace {
constexpr int kHeaderHeight = 56;
constexpr QMargins kBodyMargins{20, 4, 20, 24};
}  // namespace

HelpSheet::HelpSheet(QString title, QStringList paragraphs, QWidget* parent)
    : ModalDialog(parent),
      title_(new QLabel(std::move(title), this)),
      close_(new QPushButton(this)),
      scroll_(new QScrollArea(this)),
      paragraphs_(new QWidget) {
    setObjectName("help_sheet");
    setProperty("placeAtBottom", true);
    title_->setObjectName("help_sheet_title");
    title_->setWordWrap(true);
    close_->setObjectName("help_sheet_close");
    close_->setFlat(true);
    close_->setFixedSize(40, 40);
    close_->setCursor(Qt::PointingHandCursor);
    connect(close_, &QPushButton::clicked, this, [this] { dismiss(); });

    auto* column = new QVBoxLayout(paragraphs_);
    column->setContentsMargins(kBodyMargins);
    column->setSpacing(12);
    for (const QString& text : paragraphs) {
        auto* paragraph = new QLabel(text, paragraphs_);
        paragraph->setObjectName("help_sheet_paragraph");
        paragraph->setWordWrap(true);
        // Plain text keeps Qt from reading characters such as < in a paragraph as markup.
        paragraph->setTextFormat(Qt::PlainText);
        column->addWidget(paragraph);
    }
    // Takes up spare height so that short texts stay at the top at their natural spacing.
    column->addStretch(1);
    scroll_->setObjectName("help_sheet_body");
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column was created without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(paragraphs_);
    // Must follow setWidget, which turns on background filling for the widget it receives; both
    // fills are off so the sheet's own background shows through.
    scroll_->viewport()->setAutoFillBackground(false);
    paragraphs_->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 8, 8, 8);
    header->setSpacing(8);
    header->addWidget(title_, 1);
    header->addWidget(close_, 0, Qt::AlignTop);
    outer->addLayout(header);
    outer->addWidget(scroll_, 1);
    applyLook();
}

// Takes the width first, since the wrapped heights follow from it, then caps the height. A host of
// 1000 by 800 gives a width of 640 and a height of at most 680; without a host the area counts as
// 640 by 600.
QSize HelpSheet::sizeHint() const {
    const QWidget* host = parentWidget();
    const QSize area = host ? host->size() : QSize(kMaxWidth, 600);
    const int width = std::min(kMaxWidth, area.width());
    const int maxHeight = int(kMaxHeightShare * area.height());
    // What the header row leaves for the title: left margin 20, spacing 8, right margin 8 and the
    // close button. At a width of 640 that is 564.
    const int titleWidth = std::max(0, width - 20 - 8 - 8 - close_->width());
    // The 16 is the header's top and bottom margin of 8 each, so a title taller than 40 pixels
    // grows the header beyond its minimum.
    const int header = std::max(kHeaderHeight, title_->heightForWidth(titleWidth) + 16);
    const int content = header + paragraphs_->layout()->heightForWidth(width);
    return {width, std::min(content, maxHeight)};
}

void HelpSheet::showEvent(QShowEvent* event) {
    applyLook();
    ModalDialog::showEvent(event);
}

void HelpSheet::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange) applyLook();
    ModalDialog::changeEvent(event);
}

void HelpSheet::applyLook() {
    const AppThemeData* theme = findThemeData(this);
    if (!theme) return;
    const QuorvalenTheme& colors = theme->colors;
    applyTextStyle(title_, theme->textTheme.titleMedium.withColor(colors.textPrimary));
    for (QLabel* paragraph : paragraphs_->findChildren<QLabel*>("help_sheet_paragraph"))
        applyTextStyle(paragraph, theme->textTheme.bodyMedium.withColor(colors.textSecondary));
    close_->setToolTip(pickFor(this, "Close", "Cerrar", "Fechar"));
    close_->setIcon(lineIcon(LineIconKind::close, colors.textSecondary, 22));
    close_->setIconSize(QSize(22, 22));
    close_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
}

}  // namespace quorvalen
