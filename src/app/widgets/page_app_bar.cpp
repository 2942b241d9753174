#include "widgets/page_app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"

namespace quorvalen {

namespace {
Navigator* navigatorOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
    return nullptr;
}
}  // namespace

PageAppBar::PageAppBar(const QString& title, QWidget* parent)
    : QWidget(parent), back_(new QToolButton(this)), title_(new QLabel(this)) {
    setObjectName("app_bar");
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(kHeight);
    back_->setObjectName("app_bar_back");
    back_->setArrowType(Qt::LeftArrow);
    back_->setIconSize(QSize(20, 20));
    title_->setObjectName("app_bar_title");
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 16, 0);
    layout->addWidget(back_);
    layout->addWidget(title_, 1);
    connect(back_, &QToolButton::clicked, this, [this] {
        if (Navigator* navigator = navigatorOf(this)) navigator->maybePop();
    });
    retranslate();
}

void PageAppBar::setTitle(const QString& title) { title_->setText(title); }

QString PageAppBar::title() const { return title_->text(); }

void PageAppBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void PageAppBar::retranslate() {
    const AppLocalizations* table = AppLocalizations::of(this);
    back_->setToolTip((table ? *table : currentL10n()).backTooltip());
}

}  // namespace quorvalen
