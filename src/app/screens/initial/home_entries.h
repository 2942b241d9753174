#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <vector>

#include "screens/initial/home_facts.h"
#include "screens/initial/stage/stage_entry.h"

namespace quorvalen {

class AppLocalizations;

// Month and day of a local date-time as the language writes them short: "3/5" in English, "5/3" in
// Spanish, "05/03" in Portuguese.
QString homeShortDate(const QDateTime& moment, const QString& localeName);

// The title of the alignment card and shortcut: the session's when one is open.
QString homeAlignmentTitle(bool sessionOpen, const AppLocalizations& l10n);

// The four cards of home from the facts, in the language of the table.
std::vector<StageEntry> homeStageEntries(const HomeFacts& facts, const AppLocalizations& l10n);

// The route each card kind opens.
const QHash<StageEntryKind, QString>& homeRoutes();

}  // namespace quorvalen
