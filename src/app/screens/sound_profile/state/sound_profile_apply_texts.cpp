/*
 * Builds the sentences of the processor panel and its confirmation by handing English, Spanish and
 * Portuguese versions, in that order, to the localization table, which picks one. Names and band
 * counts are joined into each language's whole sentence, because their position differs between
 * languages. The functions keep no state, so the caller chooses the text that fits the connection,
 * the reading or the write outcome.
 */
#include "screens/sound_profile/state/sound_profile_apply_texts.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

namespace {
// Plain decimal digits without grouping or locale, so n(15) gives "15".
QString n(int value) { return QString::number(value); }
}  // namespace

// Also the label of panel states that offer no action, such as a missing processor or a pending
// read, so seeing it does not mean a write is possible.
QString SoundProfileApplyTexts::applyLabel(const AppLocalizations& l10n) {
    return l10n.pick("Apply to processor", "Aplicar en el procesador", "Aplicar no processador");
}

// Replaces the apply label while the screen state has a write in progress.
QString SoundProfileApplyTexts::applyingLabel(const AppLocalizations& l10n) {
    return l10n.pick("Applying to processor…", "Aplicando en el procesador…", "Aplicando no processador…");
}

// Goes with the unreadable text; the panel attaches another read to it instead of a write.
QString SoundProfileApplyTexts::readAgainLabel(const AppLocalizations& l10n) {
    return l10n.pick("Read the processor again", "Leer el procesador de nuevo", "Ler o processador de novo");
}

// The count of 15 is part of the sentence here, unlike in profileOnBands, so it does not follow
// the bands passed to the panel.
QString SoundProfileApplyTexts::noProcessor(const AppLocalizations& l10n) {
    return l10n.pick("15-band recommendation. Connect a Lumetra or Sarvik to apply it to the input equalizer.",
                     "Recomendación en 15 bandas. Conecte un Lumetra o Sarvik para aplicarla en el ecualizador de "
                     "entrada.",
                     "Recomendação em 15 bandas. Conecte um Lumetra ou Sarvik para aplicar no equalizador de entrada.");
}

// With 10 bands and a model named X the English text reads "Profile on the 10 bands of the X input
// equalizer."
QString SoundProfileApplyTexts::profileOnBands(const AppLocalizations& l10n, int bands, const QString& p) {
    return l10n.pick("Profile on the " + n(bands) + " bands of the " + p + " input equalizer.",
                     "Perfil en las " + n(bands) + " bandas del ecualizador de entrada del " + p + ".",
                     "Perfil nas " + n(bands) + " bandas do equalizador de entrada do " + p + ".");
}

// The panel uses this both for a read in progress and for an equalizer that has not been read yet.
QString SoundProfileApplyTexts::reading(const AppLocalizations& l10n, const QString& p) {
    return l10n.pick("Reading the input equalizer of the " + p + "…",
                     "Leyendo el ecualizador de entrada del " + p + "…",
                     "Lendo o equalizador de entrada do " + p + "…");
}

// The second sentence names the way out, so this text belongs with an action that reads again;
// without one the user could not follow it.
QString SoundProfileApplyTexts::unreadable(const AppLocalizations& l10n, const QString& p) {
    return l10n.pick("Could not read the input equalizer of the " + p + ". Read it again to apply the profile.",
                     "No fue posible leer el ecualizador de entrada del " + p +
                         ". Léalo de nuevo para aplicar el perfil.",
                     "Não foi possível ler o equalizador de entrada do " + p + ". Leia de novo para aplicar o perfil.");
}

// The panel's last resort once the equalizer has been read: it covers a controller that refuses
// writes and also a band table whose length differs from the gains read.
QString SoundProfileApplyTexts::noWrites(const AppLocalizations& l10n, const QString& p) {
    return l10n.pick("The input equalizer of the " + p + " takes no writes on this connection.",
                     "El ecualizador de entrada del " + p + " no acepta escritura en esta conexión.",
                     "O equalizador de entrada do " + p + " não recebe escrita nesta conexão.");
}

// Title of the question asked before anything is sent.
QString SoundProfileApplyTexts::confirmTitle(const AppLocalizations& l10n) {
    return l10n.pick("Apply to the input equalizer?", "¿Aplicar en el ecualizador de entrada?",
                     "Aplicar no equalizador de entrada?");
}

// The name comes before the count here, the reverse of profileOnBands. The count must be that of
// the table about to be written, since the user agrees to this sentence.
QString SoundProfileApplyTexts::confirmText(const AppLocalizations& l10n, const QString& p, int bands) {
    return l10n.pick("The " + p + " receives the profile's " + n(bands) +
                         " bands on its input equalizer. No other processor setting changes.",
                     "El " + p + " recibe las " + n(bands) +
                         " bandas del perfil en el ecualizador de entrada. Ningún otro ajuste del procesador cambia.",
                     "O " + p + " recebe as " + n(bands) +
                         " bandas do perfil no equalizador de entrada. Nenhum outro ajuste do processador muda.");
}

QString SoundProfileApplyTexts::cancel(const AppLocalizations& l10n) { return l10n.pick("Cancel", "Cancelar", "Cancelar"); }

QString SoundProfileApplyTexts::confirm(const AppLocalizations& l10n) { return l10n.pick("Apply", "Aplicar", "Aplicar"); }

// Turns a write result into what the user should know or check. The switch has no default, so a
// compiler with enum warnings on can point out a newly added result that has no text; at run time
// such a value would get the closing sentence.
QString SoundProfileApplyTexts::outcome(const AppLocalizations& l10n, InputEqualizerApply outcome, int bands,
                                        const QString& r) {
    switch (outcome) {
        // Both results mean that the processor holds the profile's curve, so they share one text.
        case InputEqualizerApply::applied:
        case InputEqualizerApply::alreadyThere:
            return l10n.pick("Applied: the " + n(bands) + " bands were read back from the " + r + " matching the profile.",
                             "Aplicado: las " + n(bands) + " bandas se releyeron en el " + r + " iguales al perfil.",
                             "Aplicado: as " + n(bands) + " bandas foram relidas no " + r + " iguais ao perfil.");
        // The write fell short but the earlier curve is back, so this text asks for no check,
        // unlike notRestored below.
        case InputEqualizerApply::restored:
            return l10n.pick("The " + r + " did not take the whole profile. The previous curve was written back and read back.",
                             "El " + r + " no aceptó el perfil entero. La curva anterior se escribió de vuelta y se releyó.",
                             "O " + r + " não aceitou o perfil inteiro. A curva de antes foi escrita de volta e relida.");
        case InputEqualizerApply::notRestored:
            return l10n.pick("The " + r + " took neither the whole profile nor the previous curve back. Check the input equalizer.",
                             "El " + r + " no aceptó el perfil entero, ni la vuelta de la curva anterior. Revise el "
                                         "ecualizador de entrada.",
                             "O " + r + " não aceitou o perfil inteiro, nem a volta da curva de antes. Confira o "
                                        "equalizador de entrada.");
        // The deviation is inside the equalizer, so the user is sent there;
        // changedOutsideEqualizer points at the whole processor instead.
        case InputEqualizerApply::changedSomethingElse:
            return l10n.pick("The " + r + " set a band to a gain that was not asked. Writing stopped; check the input equalizer.",
                             "El " + r + " puso en una banda una ganancia que no se pidió. La escritura se detuvo; "
                                         "revise el ecualizador de entrada.",
                             "O " + r + " pôs numa banda um ganho que não foi pedido. A escrita parou; confira o "
                                        "equalizador de entrada.");
        case InputEqualizerApply::changedOutsideEqualizer:
            return l10n.pick("The " + r + " changed another part of the processor while taking the profile. Writing "
                                          "stopped; check the processor.",
                             "El " + r + " cambió otra parte del procesador mientras recibía el perfil. La escritura "
                                         "se detuvo; revise el procesador.",
                             "O " + r + " mudou outra parte do processador enquanto recebia o perfil. A escrita "
                                        "parou; confira o processador.");
        // Without an answer neither the new nor the old curve can be claimed, so the text says
        // that the content is unknown.
        case InputEqualizerApply::failed:
            return l10n.pick("The " + r + " stopped answering during the application. What it holds is unknown; check "
                                          "the input equalizer.",
                             "El " + r + " dejó de responder durante la aplicación. No se sabe qué quedó; revise el "
                                         "ecualizador de entrada.",
                             "O " + r + " parou de responder no meio da aplicação. Não dá para saber o que ficou; "
                                        "confira o equalizador de entrada.");
        // Leaves the switch for the closing sentence, which says that nothing was sent.
        case InputEqualizerApply::refused: break;
    }
    return l10n.pick("Nothing was sent to the processor. Try again.", "No se envió nada al procesador. Inténtelo de nuevo.",
                     "Nada foi enviado ao processador. Tente de novo.");
}

// Only a prefix: each language ends in a colon and a space, and the caller appends the error
// message.
QString SoundProfileApplyTexts::notApplied(const AppLocalizations& l10n) {
    return l10n.pick("The profile was not applied: ", "El perfil no se aplicó: ", "O perfil não foi aplicado: ");
}

}  // namespace quorvalen
