/*
 * Lays out a back button and a title label in a fixed-height bar, and paints the background and
 * bottom border by hand from the theme. The constructor sets texts and colours once; later
 * changeEvent refreshes the tooltip on a language change, and palettes, font and icon on a palette
 * or parent change. Without theme data applyTheme and paintEvent do nothing, so a bar built
 * outside a theme gets its colours once it is given a themed parent.
 */
#include "widgets/page_app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPainter>
#include <QToolButton>

#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "theme/app_theme.h"

namespace quorvalen {

namespace {
Navigator* appBarNavigatorOf(QWidget* widget) {
    // The search starts at the widget itself and climbs, so the nearest of several nested
    // navigators wins.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator;
    return nullptr;
}
// A left arrow in the bar's ink, 20 logical pixels.
QIcon backArrowIcon(const QColor& ink) {
    constexpr int kSize = 20;
    constexpr qreal kScale = 2.0;
    QPixmap pixmap(int(kSize * kScale), int(kSize * kScale));
    // With ratio 2 the 40 by 40 pixmap is drawn in 20 by 20 logical coordinates. Set after the
    // painter opens, the arrow would fill only the top left quarter.
    pixmap.setDevicePixelRatio(kScale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(4, 10), QPointF(16, 10));
    painter.drawPolyline(QPolygonF{QPointF(10, 4), QPointF(4, 10), QPointF(10, 16)});
    return QIcon(pixmap);
}

}  // namespace

PageAppBar::PageAppBar(const QString& title, QWidget* parent)
    : QWidget(parent), back_(new QToolButton(this)), title_(new QLabel(this)) {
    setObjectName("app_bar");
    setFixedHeight(kHeight);
    back_->setObjectName("app_bar_back");
    back_->setIconSize(QSize(20, 20));
    back_->setAutoRaise(true);
    title_->setObjectName("app_bar_title");
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 16, 0);
    layout->addWidget(back_);
    layout->addWidget(title_, 1);
    // The navigator is looked up at each click, so the bar can be moved to another parent; with
    // none above it the click does nothing.
    connect(back_, &QToolButton::clicked, this, [this] {
        if (Navigator* navigator = appBarNavigatorOf(this)) navigator->maybePop();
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
    const AppThemeData* theme = findThemeData(this);
    if (!theme) return;
    const AppBarTheme& bar = theme->appBar;
    QPalette ink = title_->palette();
    ink.setColor(QPalette::WindowText, bar.foreground);
    // The label draws with WindowText and the button with ButtonText, so one palette serves both.
    ink.setColor(QPalette::ButtonText, bar.foreground);
    title_->setPalette(ink);
    back_->setPalette(ink);
    title_->setFont(bar.title.font(font()));
    back_->setIcon(backArrowIcon(bar.foreground));
}

void PageAppBar::paintEvent(QPaintEvent*) {
    const AppThemeData* theme = findThemeData(this);
    if (!theme) return;
    const AppBarTheme& bar = theme->appBar;
    QPainter painter(this);
    painter.fillRect(rect(), bar.background);
    painter.fillRect(QRect(0, height() - 1, width(), 1), bar.border);
}

void PageAppBar::retranslate() {
    const AppLocalizations* table = AppLocalizations::of(this);
    back_->setToolTip((table ? *table : currentL10n()).backTooltip());
}

}  // namespace quorvalen
