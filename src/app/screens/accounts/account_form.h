#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace quorvalen {

class AppLocalizations;

// The e-mail rule of the account forms: the trimmed text is not empty and holds an at sign and a dot.
QString emailFieldError(const AppLocalizations& texts, const QString& text);
// The password rule of the sign-in forms: not empty; blanks count.
QString passwordFieldError(const AppLocalizations& texts, const QString& text);

// A labelled field with its rule message below, as the account forms lay them out.
struct AccountField {
    QLabel* label;
    QLineEdit* edit;
    QLabel* error;

    // Shows the message (empty hides it); true when there was none.
    bool show(const QString& message) const;
};
AccountField makeAccountField(QWidget* parent, const QString& key);

// A hidden-text field's eye button inside the field's right end; placeEyeButton keeps it there
// (call it on the field's resize).
QToolButton* makeEyeButton(QLineEdit* edit, const QString& key);
void placeEyeButton(QLineEdit* edit, QToolButton* eye);

// The scrolling body that centres the screen's card, at most as wide as the card allows.
QWidget* centredCardBody(QWidget* card);

// Styles of the account forms, from the widget's theme.
void styleAccountField(const AccountField& field, const QWidget* themed);
// The card of an account screen (styled by its object name).
void styleAccountCard(QWidget* card, const QWidget* themed);
void styleMainButton(QPushButton* button, const QWidget* themed);
// A main button in the theme's error colour, for what cannot be undone.
void styleDangerButton(QPushButton* button, const QWidget* themed);
void styleTextButton(QPushButton* button, const QWidget* themed);
void styleOutlinedButton(QPushButton* button, const QWidget* themed);

}  // namespace quorvalen
