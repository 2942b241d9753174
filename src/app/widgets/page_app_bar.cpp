#include "widgets/page_app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "theme/app_theme.h"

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
    setFixedHeight(kHeight);
    back_->setObjectName("app_bar_back");
    back_->setArrowType(Qt::LeftArrow);
    back_->setIconSize(QSize(20, 20));
    back_->setAutoRaise(true);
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
    applyTheme();
}

void PageAppBar::setTitle(const QString& title) { title_->setText(title); }

QString PageAppBar::title() const { return title_->text(); }

void PageAppBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) applyTheme();
    QWidget::changeEvent(event);
}

void PageAppBar::applyTheme() {
    const AppBarTheme& bar = themeDataOf(this).appBar;
    QPalette ink = title_->palette();
    ink.setColor(QPalette::WindowText, bar.foreground);
    ink.setColor(QPalette::ButtonText, bar.foreground);
    title_->setPalette(ink);
    back_->setPalette(ink);
    title_->setFont(bar.title.font(font()));
}

void PageAppBar::paintEvent(QPaintEvent*) {
    const AppBarTheme& bar = themeDataOf(this).appBar;
    QPainter painter(this);
    painter.fillRect(rect(), bar.background);
    painter.fillRect(QRect(0, height() - 1, width(), 1), bar.border);
}

void PageAppBar::retranslate() {
    const AppLocalizations* table = AppLocalizations::of(this);
    back_->setToolTip((table ? *table : currentL10n()).backTooltip());
}

}  // namespace quorvalen
