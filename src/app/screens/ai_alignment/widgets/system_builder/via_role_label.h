#pragma once

#include <QString>

namespace quorvalen {

class AppLocalizations;

// The display label of a way role: "sub", "low", "mid", "driver", "tweeter"; any other key as it is.
QString viaRoleLabel(const AppLocalizations& l10n, const QString& role);

}  // namespace quorvalen
