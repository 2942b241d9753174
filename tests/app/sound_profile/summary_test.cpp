/*
 * Checks the sentence that describes a profile's bass, mids and highs, built from axis scores and
 * a language table. Each case names a language, a set of scores and the whole expected text, so
 * wording, zone order and thresholds are tested together.
 */
#include <gtest/gtest.h>

#include <QList>

#include "l10n/app_localizations.h"
#include "screens/sound_profile/services/sound_profile_summary_service.h"

#include "axis_scores.h"

using namespace quorvalen;
using quorvalen::testing::axisScores;

namespace {

// Throws for an unsupported language, so that a typing error in a case cannot pass with another
// language's texts.
const AppLocalizations& table(const char* language) {
    for (const AppLocale& locale : supportedAppLocales())
        if (locale.languageCode == language) return lookupAppLocalizations(locale);
    throw std::logic_error("no table");
}

}  // namespace

TEST(SoundProfileSummary, DescribesTheThreeZonesInEachLanguage) {
    const SoundProfileSummaryService summary;
    struct Case {
        const char* language;
        AxisScores scores;
        QString text;
    };
    const Case cases[] = {
        {"en", axisScores(2, 1, 0, 2), "Bass: boosted. Mids: slightly boosted. Highs: slightly boosted."},
        {"en", axisScores(-1, -2, -1, -1), "Bass: slightly relaxed. Mids: relaxed. Highs: slightly relaxed."},
        {"en", axisScores(0, 1, -1, 0), "Bass: balanced. Mids: balanced. Highs: balanced."},
        {"es", axisScores(-2, 2, 1, 1), "Graves: suavizados. Medios: realzados. Agudos: ligeramente realzados."},
        {"pt", axisScores(1, 0, -2, -2), "Graves: levemente realcados. Médios: levemente suavizados. Agudos: levemente suavizados."},
        {"pt", axisScores(2, 0, 0, 0), "Graves: realcados. Médios: equilibrados. Agudos: equilibrados."},
    };
    for (const Case& c : cases) EXPECT_EQ(summary.buildSummary(table(c.language), c.scores), c.text) << c.language;
    // A missing score counts 0.
    EXPECT_EQ(summary.buildSummary(table("en"), {{SoundAxisId::bass, 2}}),
              "Bass: slightly boosted. Mids: balanced. Highs: balanced.");
}
