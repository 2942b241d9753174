/*
 * Builds a question out of a title, a text and two buttons, and turns a press on either button
 * into the dialog's answer through finish. The constructor sets names, texts and layout once,
 * while restyle does the colours and fonts and runs again whenever the palette or the parent
 * changes. The tone is fixed at construction and affects the confirming button's colours.
 */
#include "widgets/question_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/quorvalen_theme.h"
#include "widgets/plain_text_label.h"

namespace quorvalen {

QuestionDialog::QuestionDialog(const QString& key, Texts texts, Tone tone, QWidget* parent)
    : ModalDialog(parent),
      title_(new QLabel(texts.title, this)),
      text_(new QLabel(texts.question, this)),
      cancel_(new QPushButton(texts.cancel, this)),
      confirm_(new QPushButton(texts.confirm, this)),
      tone_(tone) {
    // Each object name is the key plus a suffix, so a key of "leave" names the dialog
    // "leave_dialog" and its confirming button "leave_confirm".
    setObjectName(key + QStringLiteral("_dialog"));
    setFixedWidth(380);
    title_->setObjectName(key + QStringLiteral("_title"));
    text_->setObjectName(key + QStringLiteral("_text"));
    cancel_->setObjectName(key + QStringLiteral("_cancel"));
    confirm_->setObjectName(key + QStringLiteral("_confirm"));
    // An explicitly hidden widget takes no room in the layout, so a question without a title
    // starts at the top margin.
    title_->setVisible(!texts.title.isEmpty());
    text_->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    column->addWidget(title_);
    column->addWidget(text_);
    auto* buttons = new QHBoxLayout;
    // The stretch takes the spare width, which pushes both buttons to the trailing edge.
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addSpacing(6);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    connect(confirm_, &QPushButton::clicked, this, [this] { finish(true); });
    restyle();
}

// A new parent can bring other theme data, so it restyles just as a palette change does.
void QuestionDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) restyle();
    ModalDialog::changeEvent(event);
}

// Without theme data it returns and leaves the look as it was. That lets the constructor call it
// before the dialog has a themed parent; the later ParentChange event brings it back here.
void QuestionDialog::restyle() {
    if (!findThemeData(this)) return;
    const QuorvalenTheme& colors = QuorvalenTheme::of(this);
    applyTextStyle(title_, AppTypography::cardTitle(colors.textPrimary));
    applyTextStyle(text_, (title_->isVisible() ? AppTypography::bodySmall : AppTypography::body)(colors.textSecondary));
    cancel_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                          "padding: 6px 10px; font-size: 13px; font-weight: 600; }")
                               .arg(colors.accent.name()));
    const bool danger = tone_ == Tone::danger;
    confirm_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; "
                                           "border-radius: 10px; padding: 8px 16px; font-size: 14px; "
                                           "font-weight: 700; }")
                                .arg((danger ? colors.alwaysWhite : colors.onButtonFill).name(),
                                     (danger ? colors.danger : colors.buttonFill).name()));
}

}  // namespace quorvalen
