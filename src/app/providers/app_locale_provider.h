#pragma once

#include <QObject>

#include "models/app_locale.h"
#include "services/app_locale_service.h"

namespace quorvalen {

// The app-wide language: English, Spanish or Brazilian Portuguese. Notifies before it stores.
class AppLocaleProvider : public QObject {
    Q_OBJECT
public:
    AppLocaleProvider(AppLocaleService service, AppLocale initial);

    const AppLocale& locale() const { return locale_; }
    // Same language and country as now: nothing happens. Else notifies, then stores; a refused
    // write keeps the new locale.
    void setLocale(const AppLocale& locale);

signals:
    void changed();

private:
    AppLocaleService service_;
    AppLocale locale_;
};

}  // namespace quorvalen
