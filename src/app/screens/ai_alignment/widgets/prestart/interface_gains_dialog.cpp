/*
 * Builds a modal dialog that lists three settings to make on the audio interface, each an icon
 * beside a wrapping line, above a button that finishes with true. The constructor lays out the
 * widgets and keeps pointers to the icons and labels; applyLook colours them from the theme, once
 * at the end of construction and again whenever the palette or the parent changes. The height
 * offered to the layout is worked out from the width, because the lines wrap.
 */
#include "screens/ai_alignment/widgets/prestart/interface_gains_dialog.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/screen/frame_buttons.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icon.h"

namespace quorvalen {

InterfaceGainsDialog::InterfaceGainsDialog(QWidget* parent) : ModalDialog(parent), continue_(new QPushButton) {
    setObjectName("ai_interface_gains_check");
    setFill(&QuorvalenTheme::background);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* tuning = new LineIcon(LineIconKind::tune, 32);
    icons_ << tuning;
    column->addWidget(tuning);

    auto* order = new QWidget;
    order->setObjectName("ai_interface_gains_order");
    auto* lines = new QVBoxLayout(order);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    struct Line {
        LineIconKind icon;
        QString text;
        const char* key;
    };
    const Line table[] = {
        {LineIconKind::input, pickFor(this, "Both inputs at 60%", "Ambas entradas al 60%", "As duas entradas em 60%"),
         "ai_interface_gains_inputs"},
        {LineIconKind::speaker, pickFor(this, "Output at 60%", "Salida al 60%", "Saída em 60%"), "ai_interface_gains_output"},
        {LineIconKind::headsetOff,
         pickFor(this, "Direct Monitor off, if it has one", "Direct Monitor apagado, si lo tiene",
                 "Direct Monitor desligado, se houver"),
         "ai_interface_gains_direct_monitor"},
    };
    for (const Line& line : table) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* icon = new LineIcon(line.icon, 32);
        auto* text = new QLabel(line.text);
        text->setObjectName(line.key);
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        row->addWidget(text, 1);
        lines->addLayout(row);
        // The lists only point at the widgets so that applyLook can reach them; ownership passes
        // to Qt's parent tree when the row joins the layout.
        icons_ << icon;
        lines_ << text;
    }
    column->addWidget(order);
    continue_->setObjectName("ai_interface_gains_continue");
    continue_->setText(pickFor(this, "Continue", "Continuar", "Continuar"));
    continue_->setFixedHeight(48);
    connect(continue_, &QPushButton::clicked, this, [this] { finish(true); });
    column->addWidget(continue_);
    applyLook();
}

// The width is the parent's less 32, capped at kMaxWidth: a parent 360 wide gives 328, one 500
// wide gives 420. The height must be asked for at that same width, since a narrower dialog wraps
// its lines more often and grows taller.
QSize InterfaceGainsDialog::sizeHint() const {
    // Clear of the screen's sides.
    const int width = parentWidget() ? std::min(kMaxWidth, parentWidget()->width() - 32) : kMaxWidth;
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
    return {width, height};
}

void InterfaceGainsDialog::changeEvent(QEvent* event) {
    ModalDialog::changeEvent(event);
    // ParentChange matters because the dialog can be built without a parent and only come under a
    // theme when it is placed in a window.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyLook();
}

void InterfaceGainsDialog::applyLook() {
    // With no theme in reach the widgets keep their present look, and a later change event tries
    // again.
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    for (LineIcon* icon : icons_) icon->setColor(colors.warning);
    for (QLabel* line : lines_) applyTextStyle(line, AppTypography::instructionLarge(colors.textPrimary));
    styleFilledButton(continue_, colors.buttonFill, colors.onButtonFill);
}

}  // namespace quorvalen
