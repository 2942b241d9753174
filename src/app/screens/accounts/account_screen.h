#pragma once

#include <QWidget>

namespace quorvalen {

class AppLocalizations;
class BrandedBackgroundShell;

// The frame of the account screens: texts from the active table, applied again on a language
// change, and the theme applied again on a palette change.
class AccountScreen : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    // Fills the screen with the branded shell around the centred, scrolling card.
    BrandedBackgroundShell* mountCard(QWidget* card);
    const AppLocalizations& texts() const;
    // The language part of the current locale, as the e-mails of the service take it.
    QString languageCode() const;
    virtual void applyTexts() = 0;
    virtual void applyTheme() = 0;

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace quorvalen
