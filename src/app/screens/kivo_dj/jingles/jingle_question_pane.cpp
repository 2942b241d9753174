/*
 * Lays out a question with two answers and reports the choice as a bool through one callback. The
 * constructor sets no wording on the labels or actions, so setTexts() must follow before the
 * question can be read, and again when the language changes. The pane neither stores the answer
 * nor hides itself; both are left to its owner.
 */
#include "screens/kivo_dj/jingles/jingle_question_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "screens/kivo_dj/jingles/jingle_action.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"

namespace quorvalen {

JingleQuestionPane::JingleQuestionPane(Keys keys, LineIconKind yesIcon, std::function<void(bool)> onAnswer,
                                       QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(12);
    // Equal stretches above the title and below the answers centre the block vertically.
    column->addStretch();
    title_ = jingleTextLabel(KivoTextStyles::bold18(), this, keys.title);
    title_->setWordWrap(true);
    text_ = jingleTextLabel(KivoTextStyles::semibold14(QColor::fromRgba(0xFF9A9AA2)), this);
    text_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(text_);
    auto* answers = new QHBoxLayout;
    answers->setSpacing(12);
    JingleAction::Options no;
    no.icon = LineIconKind::close;
    no.key = keys.no;
    no.width = 144;
    // Each action holds its own copy of onAnswer, so both stay usable after the constructor's
    // argument is gone.
    no.onPressed = [onAnswer] { onAnswer(false); };
    no_ = new JingleAction(no, this);
    JingleAction::Options yes;
    yes.icon = yesIcon;
    yes.key = keys.yes;
    yes.width = 240;
    yes.onPressed = [onAnswer] { onAnswer(true); };
    yes_ = new JingleAction(yes, this);
    answers->addWidget(no_);
    answers->addWidget(yes_);
    answers->addStretch();
    column->addLayout(answers);
    column->addStretch();
}

void JingleQuestionPane::setTexts(const QString& title, const QString& text, const QString& action) {
    title_->setText(title);
    text_->setText(text);
    const QString cancel = pickFor(this, "Cancel", "Cancelar", "Cancelar");
    no_->setCaption(cancel);
    no_->setLabel(cancel);
    yes_->setCaption(action);
    yes_->setLabel(action);
}

}  // namespace quorvalen
