#pragma once

#include <QList>

#include "models/app_locale.h"
#include "widgets/modal_dialog.h"

namespace quorvalen {

// The language button's menu on the dialog layer: Brazilian Portuguese, English and Spanish, each
// row 48 pixels high. Answers with the chosen locale's tag.
class HomeLanguageMenu : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 48;

    explicit HomeLanguageMenu(QWidget* parent = nullptr);

    // The locales in the menu's order.
    static const QList<AppLocale>& locales();
    // The row's text in the language of the widget's table.
    static QString itemText(const AppLocale& locale, const QWidget* context);
    // "initial_language_" + the locale's tag with "_" ("initial_language_pt_BR").
    static QString itemKey(const AppLocale& locale);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
};

}  // namespace quorvalen
