#include "screens/device_control/search/search_styles.h"

#include <QPushButton>

#include "theme/app_theme.h"
#include "theme/quorvalen_theme.h"

namespace quorvalen {

void stylePrimaryButton(QPushButton* button, const QuorvalenTheme& colors) {
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px; "
                                         "padding: 8px 16px; font-size: 14px; font-weight: 700; }"
                                         "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(colors.onButtonFill.name(), colors.buttonFill.name(), colors.textMuted.name(),
                                   colors.surfaceHighest.name()));
}

void styleTextButton(QPushButton* button, const QColor& color) {
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                         "padding: 6px 10px; font-size: 13px; font-weight: 600; }")
                              .arg(color.name()));
}

bool hasTheme(const QWidget* widget) { return findThemeData(widget) != nullptr; }

}  // namespace quorvalen
