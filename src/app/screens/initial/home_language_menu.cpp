/*
 * Builds one flat button for each supported locale and finishes the dialog with the tag of the
 * clicked one. The constructor creates the rows without text, and showEvent fills in labels and
 * style, so both follow the language and theme in force when the menu appears. The object name
 * from itemKey ties the two steps together: the constructor sets it and retranslate finds each row
 * by it.
 */
#include "screens/initial/home_language_menu.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"

namespace quorvalen {

HomeLanguageMenu::HomeLanguageMenu(QWidget* parent) : ModalDialog(parent) {
    setObjectName(QStringLiteral("initial_language_menu"));
    setFrame(12, 1, &QuorvalenTheme::border);
    setScrimAlpha(0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    for (const AppLocale& locale : locales()) {
        auto* item = new QPushButton(this);
        item->setObjectName(itemKey(locale));
        item->setFlat(true);
        item->setFixedHeight(kItemHeight);
        item->setCursor(Qt::PointingHandCursor);
        const QString tag = locale.toString();
        connect(item, &QPushButton::clicked, this, [this, tag] { finish(tag); });
        column->addWidget(item);
    }
}

const QList<AppLocale>& HomeLanguageMenu::locales() {
    static const QList<AppLocale> list{AppLocale::brazilianPortuguese(), AppLocale::english(), AppLocale::spanish()};
    return list;
}

// Without a table for the context the current one decides. "Português" keeps its accent only when
// that table's language is Portuguese.
QString HomeLanguageMenu::itemText(const AppLocale& locale, const QWidget* context) {
    const AppLocalizations* table = AppLocalizations::of(context);
    const QString language = (table ? *table : currentL10n()).localeName();
    if (locale.languageCode == QLatin1String("pt"))
        return language == QLatin1String("pt") ? QStringLiteral("Português (Brasil)") : QStringLiteral("Portugues (Brasil)");
    if (locale.languageCode == QLatin1String("en")) return QStringLiteral("English");
    return pickFor(context, "Spanish", "Espanol", "Espanhol");
}

QString HomeLanguageMenu::itemKey(const AppLocale& locale) {
    return QStringLiteral("initial_language_") + locale.toString();
}

QSize HomeLanguageMenu::sizeHint() const {
    int width = 200;
    // Rows have no text before the first show, so the width is then the minimum of 200.
    for (const QPushButton* item : findChildren<QPushButton*>())
        width = std::max(width, item->fontMetrics().horizontalAdvance(item->text()) + 56);
    // Three rows of 48 plus the 6-pixel margins above and below make 156.
    return QSize(width, int(locales().size()) * kItemHeight + 12);
}

void HomeLanguageMenu::showEvent(QShowEvent* event) {
    // Texts come before the base class handles the event, because sizeHint measures them.
    retranslate();
    ModalDialog::showEvent(event);
}

void HomeLanguageMenu::retranslate() {
    const QColor text = QuorvalenTheme::of(this).textPrimary;
    const QString style = QStringLiteral("QPushButton { text-align: left; padding: 0 20px; font-size: 15px; border: none; color: %1; }"
                                         "QPushButton:hover, QPushButton:focus { background: rgba(128,128,128,40); }")
                              .arg(text.name());
    for (const AppLocale& locale : locales())
        if (auto* item = findChild<QPushButton*>(itemKey(locale))) {
            item->setText(itemText(locale, this));
            item->setStyleSheet(style);
        }
}

}  // namespace quorvalen
