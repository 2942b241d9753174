/*
 * Holds the field rules, widget builders and style sheets that the account screens share. Builders
 * create widgets without colours; the style functions add these from the theme of the `themed`
 * widget and are called again when the theme changes, each call replacing the previous sheet.
 * Rules return an empty string for valid input, which AccountField::show() takes as "no error".
 */
#include "screens/accounts/account_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

QString emailFieldError(const AppLocalizations& texts, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return texts.accountEnterEmail();
    if (!trimmed.contains('@') || !trimmed.contains('.')) return texts.accountInvalidEmail();
    return {};
}

// Not trimmed, unlike the e-mail, so a password of blanks passes.
QString passwordFieldError(const AppLocalizations& texts, const QString& text) {
    return text.isEmpty() ? texts.accountEnterPassword() : QString();
}

// Takes the result of a rule directly, and its return value tells the caller whether the field may
// be submitted.
bool AccountField::show(const QString& message) const {
    error->setText(message);
    error->setVisible(!message.isEmpty());
    return message.isEmpty();
}

// The three widgets belong to `parent` but are in no layout yet; the caller places them. Their
// object names derive from the key: "x" gives "x_label", "x" and "x_error".
AccountField makeAccountField(QWidget* parent, const QString& key) {
    AccountField field{new QLabel(parent), new QLineEdit(parent), new QLabel(parent)};
    field.label->setObjectName(key + "_label");
    field.edit->setObjectName(key);
    field.error->setObjectName(key + "_error");
    field.error->setWordWrap(true);
    // Plain text keeps Qt from reading markup out of a message.
    field.error->setTextFormat(Qt::PlainText);
    field.error->hide();
    field.label->setBuddy(field.edit);
    field.edit->setMinimumHeight(40);
    return field;
}

// Also switches the field to hidden text. Icon, click handling and position are left to the
// caller; the button has no useful geometry until placeEyeButton() runs.
QToolButton* makeEyeButton(QLineEdit* edit, const QString& key) {
    auto* eye = new QToolButton(edit);
    eye->setObjectName(key);
    eye->setCursor(Qt::PointingHandCursor);
    eye->setAutoRaise(true);
    eye->setStyleSheet("QToolButton { border: none; background: transparent; }");
    edit->setEchoMode(QLineEdit::Password);
    // Keeps typed text from running under the button at the right end.
    edit->setTextMargins(0, 0, 36, 0);
    return eye;
}

// The button is a square of the field's height: a field of 300 by 40 puts it at x = 260 with a
// side of 40.
void placeEyeButton(QLineEdit* edit, QToolButton* eye) {
    const int side = edit->height();
    eye->setGeometry(edit->width() - side, 0, side, side);
}

// The returned scroll area has no parent, so the caller must take it over; it owns the content
// and, through it, the card.
QWidget* centredCardBody(QWidget* card) {
    auto* content = new QWidget;
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Stretch 1:100:1 gives the card nearly the whole width until its maximum is reached, and the
    // rest goes to the sides equally. With 1020 pixels to share, a card capped at 400 leaves 310
    // on either side.
    row->addWidget(card, 100);
    row->addStretch(1);
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(16, 24, 16, 24);
    centring->addStretch();
    centring->addLayout(row);
    centring->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    // Without this the content would stay at its size hint and the stretches would have nothing to
    // share out.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet("QScrollArea { background: transparent; }");
    scroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which turns the content's background filling on; the shell
    // behind would be covered otherwise.
    content->setAutoFillBackground(false);
    return scroll;
}

// The theme is looked up from `themed`, so that widget should already stand under a theme scope;
// callers here test findThemeData() first.
void styleAccountField(const AccountField& field, const QWidget* themed) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(themed);
    field.label->setStyleSheet(QString("color: %1; font-size: 13px;").arg(colors.textSecondary.name()));
    field.error->setStyleSheet(QString("color: %1; font-size: 12px;").arg(colors.danger.name()));
    field.edit->setStyleSheet(QString("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                      " padding: 0 10px; font-size: 14px; }"
                                      "QLineEdit:focus { border-color: %4; }"
                                      "QLineEdit:disabled { color: %5; }")
                                  .arg(colors.textPrimary.name(), colors.surfaceRaised.name(), colors.inputBorder.name(),
                                       colors.focus.name(), colors.textMuted.name()));
}

namespace {

// Common shape of the main and danger buttons, which differ in their two enabled colours; disabled
// ones look the same in both.
void styleFilledButton(QPushButton* button, const QWidget* themed, const QColor& text, const QColor& fill) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(themed);
    button->setMinimumHeight(44);
    button->setStyleSheet(QString("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                  " padding: 0 16px; font-size: 14px; font-weight: 600; }"
                                  "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(text.name(), fill.name(), colors.textMuted.name(), colors.surfaceHighest.name()));
}

}  // namespace

// The name selector keeps border and background off the card's children, so the object name must
// be set before this call.
void styleAccountCard(QWidget* card, const QWidget* themed) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(themed);
    card->setStyleSheet(QString("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                            .arg(card->objectName(), colors.surface.name(), colors.border.name()));
}

void styleMainButton(QPushButton* button, const QWidget* themed) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(themed);
    styleFilledButton(button, themed, colors.onButtonFill, colors.buttonFill);
}

void styleDangerButton(QPushButton* button, const QWidget* themed) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(themed);
    styleFilledButton(button, themed, colors.alwaysWhite, colors.danger);
}

void styleTextButton(QPushButton* button, const QWidget* themed) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(themed);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QString("QPushButton { color: %1; background: transparent; border: none; padding: 6px 8px;"
                                  " font-size: 13px; font-weight: 600; }"
                                  "QPushButton:disabled { color: %2; }")
                              .arg(colors.accent.name(), colors.textMuted.name()));
}

void styleOutlinedButton(QPushButton* button, const QWidget* themed) {
    const QuorvalenTheme& colors = QuorvalenTheme::of(themed);
    button->setMinimumHeight(40);
    // The muted colour is used twice when disabled, for text and border, so the whole outline
    // fades with the label.
    button->setStyleSheet(QString("QPushButton { color: %1; background: transparent; border: 1px solid %2;"
                                  " border-radius: 8px; padding: 0 14px; font-size: 13px; font-weight: 600; }"
                                  "QPushButton:disabled { color: %3; border-color: %3; }")
                              .arg(colors.accent.name(), colors.borderStrong.name(), colors.textMuted.name()));
}

}  // namespace quorvalen
