/*
 * Declares one final class per language by expanding a shared entry list, so the three tables
 * override the same methods.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace quorvalen {

#define QUORVALEN_L10N_OVERRIDE(type, name, params) type name params const override;
// QUORVALEN_L10N_ENTRIES has to be defined by the invocations below, not yet at this line.
#define QUORVALEN_L10N_LANGUAGE(ClassName)                  \
    class ClassName final : public AppLocalizations {       \
    public:                                                 \
        QString localeName() const override;                \
        QUORVALEN_L10N_ENTRIES(QUORVALEN_L10N_OVERRIDE)     \
    };

QUORVALEN_L10N_LANGUAGE(AppLocalizationsEn)
QUORVALEN_L10N_LANGUAGE(AppLocalizationsEs)
QUORVALEN_L10N_LANGUAGE(AppLocalizationsPt)

#undef QUORVALEN_L10N_LANGUAGE
#undef QUORVALEN_L10N_OVERRIDE

}  // namespace quorvalen
