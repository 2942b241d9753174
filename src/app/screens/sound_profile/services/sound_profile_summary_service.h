#pragma once

#include <QString>

#include "screens/sound_profile/services/preference_engine_service.h"

namespace quorvalen {

class AppLocalizations;

// The one-line summary of a profile's scores, in the table's language. Holds nothing.
class SoundProfileSummaryService {
public:
    // "Bass: <lows>. Mids: <mids>. Highs: <highs>." with lows = subBass + bass, mids = lowMid + presence,
    // highs = treble.
    QString buildSummary(const AppLocalizations& l10n, const AxisScores& scores) const;
    // 3 or more boosted, 1..2 slightly boosted, 0 balanced, -1..-2 slightly relaxed, -3 or less relaxed.
    static QString describeZone(const AppLocalizations& l10n, int sum);
};

}  // namespace quorvalen
