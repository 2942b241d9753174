/*
 * Paints a fade into the stage background and builds scroll areas that show what lies behind them.
 * The fade's setters store their value and ask for a repaint; paintEvent reads both.
 */
#include "screens/system_view/widgets/edge_fade.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>

#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

EdgeFade::EdgeFade(Qt::Orientation along, QWidget* parent) : QWidget(parent), along_(along) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EdgeFade::setAlong(Qt::Orientation along) {
    along_ = along;
    update();
}

void EdgeFade::setOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void EdgeFade::paintEvent(QPaintEvent*) {
    // The opacity starts at 0, so a new fade stays unseen until setOpacity is called.
    if (opacity_ <= 0 || !findThemeData(this)) return;
    const QColor deep = QuorvalenTheme::of(this).stageBackground;
    // The same colour with alpha 0, so the gradient changes only in transparency and not in hue.
    QColor clear = deep;
    clear.setAlpha(0);
    // Only the chosen axis gets a length, which makes the gradient run straight down or to the
    // right.
    QLinearGradient gradient(0, 0, along_ == Qt::Horizontal ? width() : 0, along_ == Qt::Vertical ? height() : 0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, deep);
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.fillRect(rect(), gradient);
}

QScrollArea* clearScrollArea(QWidget* parent, bool resizable, QWidget* content) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(resizable);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clear without a style sheet: one would fix the palettes below it, and a theme change would not reach the content.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // setWidget turns the fill on.
    content->setAutoFillBackground(false);
    return scroll;
}

}  // namespace quorvalen
