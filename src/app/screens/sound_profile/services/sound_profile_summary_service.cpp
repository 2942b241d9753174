/*
 * Puts a set of axis scores into one sentence about bass, mids and highs. buildSummary adds up the
 * scores of each zone, describeZone turns each sum into a word, and l10n.pick chooses among the
 * English, Spanish and Portuguese texts.
 */
#include "screens/sound_profile/services/sound_profile_summary_service.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

// The checks run from high to low, so each needs one bound: 3 and up, 1 to 2, 0, -1 to -2, then -3
// and below. The Spanish and Portuguese words are plural to agree with the zone names.
QString SoundProfileSummaryService::describeZone(const AppLocalizations& l10n, int sum) {
    if (sum >= 3) return l10n.pick(QStringLiteral("boosted"), QStringLiteral("realzados"), QStringLiteral("realcados"));
    if (sum >= 1)
        return l10n.pick(QStringLiteral("slightly boosted"), QStringLiteral("ligeramente realzados"),
                         QStringLiteral("levemente realcados"));
    if (sum == 0)
        return l10n.pick(QStringLiteral("balanced"), QStringLiteral("equilibrados"), QStringLiteral("equilibrados"));
    if (sum >= -2)
        return l10n.pick(QStringLiteral("slightly relaxed"), QStringLiteral("ligeramente suavizados"),
                         QStringLiteral("levemente suavizados"));
    return l10n.pick(QStringLiteral("relaxed"), QStringLiteral("suavizados"), QStringLiteral("suavizados"));
}

QString SoundProfileSummaryService::buildSummary(const AppLocalizations& l10n, const AxisScores& scores) const {
    // Scores from buildAxisScores have subBass equal to bass, so bass counts twice: 1 sums to 2,
    // "slightly boosted", and 2 sums to 4, "boosted".
    const int lows = scoreOf(scores, SoundAxisId::subBass) + scoreOf(scores, SoundAxisId::bass);
    const int mids = scoreOf(scores, SoundAxisId::lowMid) + scoreOf(scores, SoundAxisId::presence);
    const int highs = scoreOf(scores, SoundAxisId::treble);
    return l10n.pick(QStringLiteral("Bass: "), QStringLiteral("Graves: "), QStringLiteral("Graves: ")) +
           describeZone(l10n, lows) +
           l10n.pick(QStringLiteral(". Mids: "), QStringLiteral(". Medios: "), QStringLiteral(". Médios: ")) +
           describeZone(l10n, mids) +
           l10n.pick(QStringLiteral(". Highs: "), QStringLiteral(". Agudos: "), QStringLiteral(". Agudos: ")) +
           describeZone(l10n, highs) + QStringLiteral(".");
}

}  // namespace quorvalen
