#include "theme/tooltip_style.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>
#include <QToolTip>

namespace quorvalen {

int TooltipStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) return theme_.waitMs;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int TooltipStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ToolTipLabelFrameWidth) return 6;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void TooltipStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element != PE_PanelTipLabel) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(option->rect, theme_.background);
    const qreal inset = theme_.borderWidth / 2;
    painter->setPen(QPen(theme_.border, theme_.borderWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option->rect).adjusted(inset, inset, -inset, -inset));
    painter->restore();
}

void applyTooltipTheme(const TooltipTheme& theme) {
    auto* style = qobject_cast<TooltipStyle*>(QApplication::style());
    if (!style) {
        style = new TooltipStyle;
        QApplication::setStyle(style);  // the application owns it
    }
    style->setTheme(theme);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, theme.background);
    palette.setColor(QPalette::ToolTipText, theme.text);
    palette.setColor(QPalette::Window, theme.background);
    palette.setColor(QPalette::WindowText, theme.text);
    QToolTip::setPalette(palette);
    QFont font = QToolTip::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    QToolTip::setFont(font);
}

}  // namespace quorvalen
