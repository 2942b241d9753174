/*
 * Shows a question's options as tiles in wrapping rows inside a scroll area and lets the user mark
 * one before continuing. Pressing a tile goes through mark, which stores the option and refreshes
 * the tiles, so marked_ alone decides what the button answers. The constructor fixes the content's
 * width from the screen and then its height from that width, and sizeHint caps the height to the
 * parent so that the rest scrolls.
 */
#include "screens/ai_alignment/widgets/prestart/mic_choice_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "screens/ai_alignment/widgets/prestart/mic_tile.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/flow_layout.h"
#include "widgets/line_icon.h"

namespace quorvalen {

// A row of n tiles has only n - 1 gaps, so one gap is added to the room before dividing by the
// pitch. With a screen 400 wide, 400 - 32 - 32 + 12 = 348, and 348 / 168 gives 2 tiles, or 2 * 156
// + 12 = 324. A narrower screen still gets one tile, and the inner max keeps the clamp's bounds in
// order when there are no options.
int MicChoiceDialog::contentWidth(int screenWidth, int optionCount) {
    const int pitch = MicTile::kWidth + kGap;
    const int fits = (screenWidth - 2 * kSideMargin - 2 * kInner + kGap) / pitch;
    const int n = std::clamp(fits, 1, std::max(1, optionCount));
    return n * MicTile::kWidth + (n - 1) * kGap;
}

// marked_ and contentWidth_ read question_, so question_ has to stay declared before them: members
// are initialised in the order of declaration.
MicChoiceDialog::MicChoiceDialog(Scheduler& scheduler, MicQuestion question, int screenWidth, QWidget* parent)
    : ModalDialog(parent),
      question_(std::move(question)),
      marked_(question_.preselected),
      contentWidth_(contentWidth(screenWidth, int(question_.options.size()))),
      icon_(new LineIcon(LineIconKind::microphone, 32)),
      title_(new QLabel),
      continue_(new QPushButton),
      content_(new QWidget) {
    setObjectName("ai_mic_choice");
    setFill(&QuorvalenTheme::background);
    title_->setText(pickFor(this, "Microphone", "Micrófono", "Microfone"));
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addStretch(1);
    titleRow->addWidget(icon_);
    titleRow->addWidget(title_);
    titleRow->addStretch(1);

    auto* tiles = new QWidget;
    tiles->setObjectName("ai_mic_tiles");
    tiles->setFixedWidth(contentWidth_);
    auto* flow = new FlowLayout(tiles, kGap, kGap);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const MicOption& option : question_.options) {
        auto* tile = new MicTile(scheduler, option, question_.recommended && option == *question_.recommended);
        tile->setMarked(option == marked_);
        // The option is captured by value, as the connection outlives this loop.
        connect(tile, &MicTile::pressed, this, [this, option] { mark(option); });
        flow->addWidget(tile);
        tiles_ << tile;
    }

    continue_->setObjectName("ai_mic_continue");
    continue_->setText(pickFor(this, "Continue", "Continuar", "Continuar"));
    continue_->setFixedHeight(48);
    // The answer is a position in question_.options, or -1 if the marked option is not among them,
    // which askWhichMic turns into no choice.
    connect(continue_, &QPushButton::clicked, this, [this] { finish(int(question_.options.indexOf(marked_))); });

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(kInner, kInner, kInner, kInner);
    column->setSpacing(16);
    column->addLayout(titleRow);
    column->addWidget(tiles, 0, Qt::AlignHCenter);
    column->addWidget(continue_);
    content_->setFixedWidth(contentWidth_ + 2 * kInner);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("ai_mic_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // This comes after the rows are added and the width is fixed, because the number of tile rows
    // depends on the width. The scroll area does not resize its content, so the size set here is
    // what it scrolls.
    content_->setFixedHeight(column->heightForWidth(content_->width()));
    applyLook();
}

QSize MicChoiceDialog::sizeHint() const {
    const int height = content_->height();
    // A parent 400 high leaves 352, so content 500 high is shown 352 high and scrolls.
    const int room = parentWidget() ? parentWidget()->height() - 2 * kTopMargin : height;
    return {contentWidth_ + 2 * kInner, std::min(height, room)};
}

void MicChoiceDialog::mark(const MicOption& option) {
    marked_ = option;
    // Options are compared by value, so the previous tile loses its mark in the same pass.
    for (MicTile* tile : tiles_) tile->setMarked(tile->option() == option);
}

void MicChoiceDialog::changeEvent(QEvent* event) {
    ModalDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void MicChoiceDialog::applyLook() {
    // Only the title row and the button are styled here; the tiles follow the theme by themselves.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    icon_->setColor(colors.accent);
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    styleFilledButton(continue_, colors.buttonFill, colors.onButtonFill);
}

}  // namespace quorvalen
