/*
 * Builds a scrollable guide card from indexed texts and a matching icon table, and opens it
 * without making the caller wait. HelpModal creates one HelpItem per entry inside a scroll area,
 * under a fixed header with a close button. Colours are applied apart from construction:
 * HelpModal::applyLook styles the header and then passes the call on to the entries, since they
 * may have been built before a theme was reachable. The card's height follows its wrapped text up
 * to a limit, beyond which the list scrolls.
 */
#include "screens/landing/dialogs/help_modal.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async/detach.h"
#include "screens/landing/dialogs/lab_dialog_styles.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {

// The entries' icons, in the order of the guide's texts.
const LineIconKind kEntryIcons[LandingTexts::kQuickGuideEntries] = {
    LineIconKind::swapVertical, LineIconKind::touch, LineIconKind::sidebar, LineIconKind::bookmarkPlus,
    LineIconKind::eye,          LineIconKind::gear,  LineIconKind::arrowUp,
};

}  // namespace

// The icon is a child of the tile, so tile_ has to be initialised before icon_. The member order
// in the class guarantees that and must be kept.
HelpItem::HelpItem(LineIconKind icon, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent), tile_(new QWidget(this)), icon_(new LineIcon(icon, 18, tile_)), title_(new QLabel(title, this)),
      description_(new QLabel(this)) {
    setObjectName("help_item");
    tile_->setObjectName("help_item_tile");
    tile_->setFixedSize(36, 36);
    tile_->setAttribute(Qt::WA_StyledBackground);
    // Centres the 18 pixel icon in the 36 pixel tile: (36 − 18) / 2 = 9. No layout manages the
    // tile, so a change to either size needs a new offset.
    icon_->move(9, 9);
    description_->setWordWrap(true);
    // Setting the format explicitly keeps QLabel from guessing whether the text is markup.
    description_->setTextFormat(Qt::RichText);
    description_->setText(withLineHeight(description, 1.4));
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 20 is what separates the entries, because the column that holds them
    // has no spacing.
    row->setContentsMargins(0, 0, 0, 20);
    row->setSpacing(14);
    row->addWidget(tile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(title_);
    texts->addWidget(description_);
    row->addLayout(texts, 1);
}

QString HelpItem::title() const { return title_->text(); }

// Qt sends ParentChange just to the widget whose own parent changed, not to its descendants. An
// entry therefore misses the moment its dialog is attached, and HelpModal::applyLook has to
// restyle it.
void HelpItem::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::PaletteChange) applyLook();
    QWidget::changeEvent(event);
}

void HelpItem::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    QColor tint = colors.accent;
    // An alpha of 25 out of 255 leaves about a tenth of the accent colour as the tile's tint.
    tint.setAlpha(25);
    // The id selector limits the background to the tile, so the icon inside does not take it on.
    tile_->setStyleSheet(QStringLiteral("#help_item_tile { background: %1; border-radius: 8px; }").arg(cssColor(tint)));
    icon_->setColor(colors.accent);
    styleLabel(title_, colors.textPrimary, 14, 700);
    styleLabel(description_, colors.textSecondary, 12);
}

HelpModal::HelpModal(QWidget* parent)
    : ModalDialog(parent),
      headerIcon_(new LineIcon(LineIconKind::help, 20, this)),
      title_(new QLabel(LandingTexts::quickGuideTitle(), this)),
      divider_(new QWidget(this)),
      list_(new QScrollArea(this)),
      entries_(new QWidget) {
    setObjectName("help_modal");
    setFrame(20, 2, &QuorvalenTheme::accent);
    title_->setObjectName("help_modal_title");
    auto* close = new QPushButton(this);
    close->setObjectName("help_modal_close");
    close->setFlat(true);
    close->setFixedSize(32, 32);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, [this] { dismiss(); });
    divider_->setFixedHeight(1);
    divider_->setAttribute(Qt::WA_StyledBackground);

    auto* column = new QVBoxLayout(entries_);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(0);
    // Icon, title and description share the index i. The icon table is sized by the same constant,
    // so a raised count with no added icon would compile and fill the gap with the enum's zero
    // value.
    for (int i = 0; i < LandingTexts::kQuickGuideEntries; ++i)
        column->addWidget(new HelpItem(kEntryIcons[i], LandingTexts::quickGuideEntryTitle(i),
                                       LandingTexts::quickGuideEntryDescription(i)));
    list_->setObjectName("help_modal_list");
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of entries_, which was created without a parent.
    list_->setWidget(entries_);
    makeTransparent(list_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 8);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 14, 10, 12);
    header->setSpacing(8);
    header->addWidget(headerIcon_);
    header->addWidget(title_, 1);
    header->addWidget(close);
    outer->addLayout(header);
    outer->addWidget(divider_);
    outer->addWidget(list_, 1);
    applyLook();
}

// The width leaves 32 pixels of the host free and the height is capped at 85 percent of it. A host
// of 1000 × 600 gives a width of 420 and a limit of min(510, 520) = 510. Shorter content makes a
// shorter card.
QSize HelpModal::sizeHint() const {
    const QWidget* host = parentWidget();
    const QSize area = host ? host->size() : QSize(kMaxWidth, kMaxHeight);
    const int width = std::min(kMaxWidth, area.width() - 32);
    const int maxHeight = std::min(int(0.85 * area.height()), kMaxHeight);
    // Stands for the header row and divider: margins 14 + 12, the 32 pixel button and the 1 pixel
    // line make 59. Change it together with those sizes.
    const int header = 60;
    // The text wraps in the width left by the outer side margins, 2 + 2 = 4, and the final 10 is
    // their top and bottom, 2 + 8.
    const int content = header + entries_->layout()->heightForWidth(width - 4) + 10;
    return {std::max(0, width), std::max(0, std::min(content, maxHeight))};
}

void HelpModal::showEvent(QShowEvent* event) {
    applyLook();
    ModalDialog::showEvent(event);
}

void HelpModal::applyLook() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    headerIcon_->setColor(colors.accent);
    styleLabel(title_, colors.textPrimary, 18, 700);
    divider_->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(colors.divider)));
    for (HelpItem* item : entries_->findChildren<HelpItem*>()) item->applyLook();
    // The close button is not kept as a member, so its object name here must match the one set in
    // the constructor.
    if (auto* close = findChild<QPushButton*>("help_modal_close")) {
        close->setIcon(lineIcon(LineIconKind::close, colors.textSecondary, 20));
        close->setIconSize(QSize(20, 20));
        close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    }
}

void showHelpModal(QWidget* context) {
    // The widget is passed as a parameter and not captured: parameters are copied into the
    // coroutine frame, while the temporary lambda and its captures would be gone after the first
    // suspension.
    detach([](QWidget* where) -> QCoro::Task<void> {
        co_await ModalDialog::open(where, new HelpModal, QStringLiteral("help_modal"));
    }(context), "landing_help");
}

}  // namespace quorvalen
