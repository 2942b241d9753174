#include "theme/tooltip_style.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>
#include <QToolTip>
#include <QtMath>
#include <algorithm>

namespace quorvalen {

namespace {
// The tip window's own label margin (one pixel beside the frame, which is none here).
constexpr int kLabelMargin = 1;

bool isTipLabel(const QWidget* widget) { return widget && widget->inherits("QTipLabel"); }
}  // namespace

QMargins TooltipStyle::shadowRoom() const {
    const int blur = qCeil(theme_.shadowBlurRadius);
    return {blur, std::max(0, blur - kShadowOffsetY), blur, blur + kShadowOffsetY};
}

int TooltipStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    if (hint == SH_ToolTip_WakeUpDelay) return theme_.waitMs;
    // The rounded corners and the shadow are drawn on a see-through window, never cut by a mask.
    if (hint == SH_ToolTip_Mask) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int TooltipStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ToolTipLabelFrameWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QMargins TooltipStyle::tipMargins() const {
    const QMargins room = shadowRoom();
    return {room.left() + kPaddingHorizontal - kLabelMargin, room.top() + kPaddingVertical - kLabelMargin,
            room.right() + kPaddingHorizontal - kLabelMargin, room.bottom() + kPaddingVertical - kLabelMargin};
}

void TooltipStyle::polish(QWidget* widget) {
    QProxyStyle::polish(widget);
    if (!isTipLabel(widget)) return;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    widget->setContentsMargins(tipMargins());
    // The tip's frame sets its own contents margins whenever its frame changes (first while it is built, before it
    // measures its text): the padding and the shadow's room are put back each time.
    widget->removeEventFilter(this);
    widget->installEventFilter(this);
}

bool TooltipStyle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContentsRectChange) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (isTipLabel(widget) && widget->contentsMargins() != tipMargins()) widget->setContentsMargins(tipMargins());
    }
    return QProxyStyle::eventFilter(watched, event);
}

void TooltipStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element != PE_PanelTipLabel) return QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool roomy = isTipLabel(widget);
    const QRectF panel = roomy ? QRectF(option->rect).marginsRemoved(QMarginsF(shadowRoom())) : QRectF(option->rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (roomy) {
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        painter->fillRect(option->rect, Qt::transparent);
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The shadow: rings of falling opacity around the moved panel, as a blur of its radius spreads it.
        const int steps = qCeil(theme_.shadowBlurRadius);
        painter->setPen(Qt::NoPen);
        for (int i = steps; i >= 1; --i) {
            const double weight = 1.0 - double(i) / (steps + 1);
            QColor shade(0, 0, 0, std::clamp(int(theme_.shadowAlpha * weight * weight / steps * 3), 0, 255));
            painter->setBrush(shade);
            const QRectF ring = panel.translated(0, kShadowOffsetY).adjusted(-i, -i, i, i);
            painter->drawRoundedRect(ring, theme_.cornerRadius + i, theme_.cornerRadius + i);
        }
    }
    const qreal inset = theme_.borderWidth / 2;
    painter->setPen(QPen(theme_.border, theme_.borderWidth));
    painter->setBrush(theme_.background);
    painter->drawRoundedRect(panel.adjusted(inset, inset, -inset, -inset), theme_.cornerRadius, theme_.cornerRadius);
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
