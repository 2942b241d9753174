/*
 * Turns HomeFacts into the cards of home, with their texts in the language of the given table.
 * homeStageEntries() builds the entries in a fixed order and fills fact and detail only where the
 * facts hold something to tell; homeRoutes() gives the route for an entry's kind. pick() is given
 * its texts in the order English, Spanish, Portuguese throughout, and a new text has to keep that
 * order.
 */
#include "screens/initial/home_entries.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

namespace {

// One or many of a counted noun, the number in plain digits.
QString counted(int count, const QString& one, const QString& many) {
    // Only 1 takes the singular; 0 takes the plural, as in "0 ways".
    return count == 1 ? QStringLiteral("1 ") + one : QString::number(count) + QLatin1Char(' ') + many;
}

// Number and noun are joined for each language before pick() chooses, so a count of 3 offers "3
// ways", "3 vías" and "3 vias".
QString waysOf(int count, const AppLocalizations& l10n) {
    return l10n.pick(counted(count, "way", "ways"), counted(count, QStringLiteral("vía"), QStringLiteral("vías")),
                     counted(count, "via", "vias"));
}

}  // namespace

QString homeShortDate(const QDateTime& moment, const QString& localeName) {
    const QDate date = moment.date();
    // The name is compared whole, so only a bare "pt" or "es" matches; a name with a region, such
    // as "pt_BR", falls through to month first.
    if (localeName == QLatin1String("pt")) return date.toString(QStringLiteral("dd/MM"));
    if (localeName == QLatin1String("es")) return date.toString(QStringLiteral("d/M"));
    return date.toString(QStringLiteral("M/d"));
}

QString homeAlignmentTitle(bool sessionOpen, const AppLocalizations& l10n) {
    if (sessionOpen)
        return l10n.pick("Continue the alignment", QStringLiteral("Continuar la alineación"),
                         "Continuar o alinhamento");
    return l10n.pick("Align the sound", "Alinear el sonido", "Alinhar o som");
}

std::vector<StageEntry> homeStageEntries(const HomeFacts& facts, const AppLocalizations& l10n) {
    const QString locale = l10n.localeName();
    std::vector<StageEntry> entries;

    StageEntry alignment{StageEntryKind::alignment, homeAlignmentTitle(facts.sessionOpen, l10n),
                         l10n.pick("AI", "IA", "IA")};
    // An open session hides the last plan, as the card then offers to continue that session and is
    // marked instead.
    if (!facts.sessionOpen && facts.planDate) {
        const QString date = homeShortDate(*facts.planDate, locale);
        const QString ways = waysOf(facts.planWays, l10n);
        // The same data in two lengths: fact is the short form, "3/5 · 3 ways", and detail the
        // sentence, "Last plan on 3/5, 3 ways".
        alignment.fact = date + QStringLiteral(" · ") + ways;
        alignment.detail = l10n.pick("Last plan on ", QStringLiteral("Último plan el "),
                                     QStringLiteral("Último plano em ")) +
                           date + QStringLiteral(", ") + ways;
    }
    alignment.marked = facts.sessionOpen;
    entries.push_back(alignment);

    StageEntry measurement{StageEntryKind::measurement,
                           l10n.pick("Measurement", "Medicion", QStringLiteral("Medição")), QStringLiteral("RTA")};
    // With nothing saved, fact and detail stay unset rather than showing a 0.
    if (const int count = facts.measurementCount; count >= 1) {
        measurement.fact = QString::number(count);
        measurement.detail = l10n.pick(counted(count, "saved measurement", "saved measurements"),
                                       counted(count, QStringLiteral("medición guardada"),
                                               QStringLiteral("mediciones guardadas")),
                                       counted(count, QStringLiteral("medição salva"),
                                               QStringLiteral("medições salvas")));
    }
    entries.push_back(measurement);

    StageEntry profile{StageEntryKind::soundProfile, l10n.pick("Sound Profile", "Perfil Sonoro", "Perfil Sonoro")};
    // The date is the whole fact here; without a profile the entry keeps only its title.
    if (facts.profileDate) {
        const QString date = homeShortDate(*facts.profileDate, locale);
        profile.fact = date;
        profile.detail = l10n.pick("Last profile on ", QStringLiteral("Último perfil el "),
                                   QStringLiteral("Último perfil em ")) +
                         date;
    }
    entries.push_back(profile);

    // Settings has no facts to show, so it is added directly, as the last entry.
    entries.push_back({StageEntryKind::settings, l10n.pick("Settings", "Configuracion", QStringLiteral("Configuração"))});
    return entries;
}

// Built on the first call and kept for the rest of the run, so the reference stays valid. It also
// holds a route for the kivo kind, which homeStageEntries() does not produce; a new kind of card
// needs its route added here.
const QHash<StageEntryKind, QString>& homeRoutes() {
    static const QHash<StageEntryKind, QString> routes{{StageEntryKind::alignment, QStringLiteral("/ai-alignment")},
                                                       {StageEntryKind::kivo, QStringLiteral("/kivo-dj")},
                                                       {StageEntryKind::measurement, QStringLiteral("/landing")},
                                                       {StageEntryKind::soundProfile, QStringLiteral("/sound-profile")},
                                                       {StageEntryKind::settings, QStringLiteral("/settings")}};
    return routes;
}

}  // namespace quorvalen
