#pragma once

#include <QProxyStyle>

#include "theme/app_theme.h"

namespace quorvalen {

// The application's style with the theme's tooltips: shown after the theme's wait, drawn as a panel
// of the theme's background with its border, in the theme's text colour.
class TooltipStyle : public QProxyStyle {
    Q_OBJECT
public:
    TooltipStyle() = default;

    void setTheme(const TooltipTheme& theme) { theme_ = theme; }
    const TooltipTheme& theme() const { return theme_; }

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    TooltipTheme theme_;
};

// Puts the tooltip style on the application once and gives tooltips the theme's look and wait.
void applyTooltipTheme(const TooltipTheme& theme);

}  // namespace quorvalen
