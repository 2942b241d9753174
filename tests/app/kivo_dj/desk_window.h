#pragma once

#include <QPalette>
#include <QWidget>
#include <memory>
#include <optional>

#include "l10n/localization_scope.h"

namespace quorvalen::testing {

// A dark desk surface to show the controls on, under the locale when one is given.
inline std::unique_ptr<QWidget> deskWindow(int width, int height, std::optional<AppLocale> locale = std::nullopt) {
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(0xFF0A0A0C));
    window->setPalette(palette);
    window->resize(width, height);
    if (locale) installLocalizationLocale(window.get(), *locale);
    return window;
}

}  // namespace quorvalen::testing
