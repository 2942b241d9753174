#pragma once

#include <optional>

#include "models/app_locale.h"

class QWidget;

namespace quorvalen {

// The locale installed on a widget subtree (the root sets it on itself on every rebuild).
void installLocalizationLocale(QWidget* widget, const AppLocale& locale);
// The locale installed on the widget or its nearest ancestor that has one.
std::optional<AppLocale> localizationLocaleOf(const QWidget* widget);

}  // namespace quorvalen
