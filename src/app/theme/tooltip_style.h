#pragma once

#include <QMargins>
#include <QProxyStyle>

#include "theme/app_theme.h"

namespace quorvalen {

// The application's style with the theme's tooltips: shown after the theme's wait, drawn as a rounded panel of the
// theme's background with its border and shadow, in the theme's text colour, with the theme's padding.
class TooltipStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Padding between the panel's edge and the text.
    static constexpr int kPaddingHorizontal = 10;
    static constexpr int kPaddingVertical = 6;
    // Where the shadow falls: it is blurred over its radius and moved down by this much.
    static constexpr int kShadowOffsetY = 4;

    TooltipStyle() = default;

    void setTheme(const TooltipTheme& theme) { theme_ = theme; }
    const TooltipTheme& theme() const { return theme_; }
    // Room around the panel inside the tip window, for the shadow.
    QMargins shadowRoom() const;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins tipMargins() const;

    TooltipTheme theme_;
};

// Puts the tooltip style on the application once and gives tooltips the theme's look and wait.
void applyTooltipTheme(const TooltipTheme& theme);

}  // namespace quorvalen
