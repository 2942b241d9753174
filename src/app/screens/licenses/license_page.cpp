/*
 * Shows the registry's licences as a list of packages with the chosen text beside it. The
 * constructor collects the entries once and stores each text in its list item, so later selections
 * read from the item and not from the registry. A status line tells a failed collection from an
 * empty one, and retranslate() refreshes it with the title when the language changes.
 */
#include "screens/licenses/license_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "providers/license_registry.h"
#include "widgets/page_app_bar.h"

namespace quorvalen {

LicensePage::LicensePage(const LicenseRegistry& registry, QWidget* parent)
    : QWidget(parent),
      bar_(new PageAppBar(QString(), this)),
      list_(new QListWidget(this)),
      text_(new QPlainTextEdit(this)),
      status_(new QLabel(this)) {
    setObjectName("license_page");
    setAutoFillBackground(true);
    list_->setObjectName("license_list");
    text_->setObjectName("license_text");
    text_->setReadOnly(true);
    status_->setObjectName("license_status");
    status_->setTextFormat(Qt::PlainText);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->addWidget(list_, 1);
    body->addWidget(text_, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar_);
    layout->addWidget(status_);
    layout->addLayout(body, 1);

    const auto entries = registry.collect();
    // An empty optional means the collection failed; an empty vector is a success with nothing to
    // list.
    loadFailed_ = !entries;
    if (entries) {
        for (const LicenseEntry& entry : *entries) {
            auto* item = new QListWidgetItem(entry.packageName, list_);
            item->setData(Qt::UserRole, entry.text);
        }
    }
    // Connected before the first row is chosen below, so that this selection already fills the
    // text field. A null item clears it.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        text_->setPlainText(item ? item->data(Qt::UserRole).toString() : QString());
    });
    if (list_->count() > 0) list_->setCurrentRow(0);
    retranslate();
}

QStringList LicensePage::packageNames() const {
    QStringList names;
    for (int i = 0; i < list_->count(); ++i) names << list_->item(i)->text();
    return names;
}

QString LicensePage::shownText() const { return text_->toPlainText(); }

void LicensePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void LicensePage::retranslate() {
    const AppLocalizations* table = AppLocalizations::of(this);
    const AppLocalizations& texts = table ? *table : currentL10n();
    bar_->setTitle(texts.licensesTitle());
    // A failed load also leaves the list empty, so the failure has to be tested first. With
    // entries present the label keeps its old text but is hidden.
    if (loadFailed_) status_->setText(texts.licensesLoadFailed());
    else if (list_->count() == 0) status_->setText(texts.licensesEmpty());
    status_->setVisible(loadFailed_ || list_->count() == 0);
}

void openLicensePage(Navigator& navigator, const LicenseRegistry& registry) {
    navigator.pushPage(new LicensePage(registry));
}

}  // namespace quorvalen
