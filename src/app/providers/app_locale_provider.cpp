/*
 * Switches the locale before emitting changed(), so directly connected listeners already read the
 * new value, and saves it last.
 */
#include "providers/app_locale_provider.h"

namespace quorvalen {

AppLocaleProvider::AppLocaleProvider(AppLocaleService service, AppLocale initial)
    : service_(service), locale_(std::move(initial)) {}

void AppLocaleProvider::setLocale(const AppLocale& locale) {
    if (locale.sameAs(locale_)) return;
    locale_ = locale;
    emit changed();
    service_.saveLocale(locale_);
}

}  // namespace quorvalen
