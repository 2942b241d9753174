/*
 * Supplies the wording of the input equalizer page and the zero-processor button in English,
 * Spanish and Portuguese. Each function hands its three wordings to pickFor in that order, with
 * the widget as the key to the language. Texts that carry values are joined from fragments, so the
 * spaces and commas at the fragments' ends are part of the grammar. Nothing is stored here; the
 * view asks for its texts again when it rebuilds after a language change.
 */
#include "screens/device_control/input_equalizer/input_equalizer_texts.h"

#include "l10n/app_localizations.h"

namespace quorvalen::input_equalizer_texts {

QString title(const QWidget* w) {
    return pickFor(w, "Input equalizer", "Ecualizador de entrada", "Equalizador de entrada");
}
QString back(const QWidget* w) { return pickFor(w, "Back", "Atrás", "Voltar"); }
QString reread(const QWidget* w) { return pickFor(w, "Re-read", "Releer", "Reler"); }
// The accents here and the ellipsis in reading() stand unescaped in the literals, so the file has
// to keep the encoding the compiler expects.
QString couldNotRead(const QWidget* w) {
    return pickFor(w, "Could not read the equalizer.", "No se pudo leer el ecualizador.",
                "Não foi possível ler o equalizador.");
}
QString readAgain(const QWidget* w) { return pickFor(w, "Read again", "Leer de nuevo", "Ler de novo"); }
QString reading(const QWidget* w) {
    return pickFor(w, "Reading the equalizer…", "Leyendo el ecualizador…", "Lendo o equalizador…");
}

// A complete headline. The view uses it in place of stoppedMoved() when something outside the
// equalizer changed, so it takes no band names and no suffix.
QString stoppedOutside(const QWidget* w) {
    return pickFor(w, "Stopped: another part of the processor changed; check the processor",
                "Detenido: cambió otra parte del procesador; revisa el procesador",
                "Parado: outra parte do processador mudou; verifique o processador");
}
// Ends without a full stop because givenBack() or notGivenBack() may follow. With the bands "A, B"
// the view can get "Stopped: it moved A, B, given back", or the same without the last part when
// the outcome is not known.
QString stoppedMoved(const QWidget* w, const QString& bands) {
    return pickFor(w, "Stopped: it moved ", "Detenido: se movió ", "Parado: mudou ") + bands;
}
QString givenBack(const QWidget* w) { return pickFor(w, ", given back", ", devuelto", ", devolvido"); }
QString notGivenBack(const QWidget* w) { return pickFor(w, ", not given back", ", no devuelto", ", não devolvido"); }
QString sent(const QWidget* w, const QString& command) { return pickFor(w, "Sent: ", "Enviado: ", "Enviado: ") + command; }
// Band and gains arrive formatted, unit included. The band "100 Hz" with "0 dB" and "3 dB" gives
// "Changed: 100 Hz, from 0 dB to 3 dB". The order band, before, after is fixed by the joining, so
// a language that needs another order would not fit these fragments.
QString changed(const QWidget* w, const QString& band, const QString& before, const QString& after) {
    return pickFor(w, "Changed: ", "Cambió: ", "Mudou: ") + band + pickFor(w, ", from ", ", de ", ", de ") + before +
           pickFor(w, " to ", " a ", " para ") + after;
}
QString outside(const QWidget* w, const QString& names) {
    return pickFor(w, "Outside the equalizer: ", "Fuera del ecualizador: ", "Fora do equalizador: ") + names;
}

QString previousBand(const QWidget* w) { return pickFor(w, "Previous band", "Banda anterior", "Banda anterior"); }
QString nextBand(const QWidget* w) { return pickFor(w, "Next band", "Banda siguiente", "Próxima banda"); }
QString lowerGain(const QWidget* w) { return pickFor(w, "Lower the gain", "Bajar la ganancia", "Baixar o ganho"); }
QString raiseGain(const QWidget* w) { return pickFor(w, "Raise the gain", "Subir la ganancia", "Aumentar o ganho"); }
QString zeroBand(const QWidget* w) { return pickFor(w, "Zero the band", "Banda a cero", "Zerar a banda"); }
// The opening gain is the one from the view's own first successful reading, not from a later
// re-read.
QString backToOpening(const QWidget* w) {
    return pickFor(w, "Back to the gain it opened with", "Volver a la ganancia de la apertura",
                "Voltar ao ganho da abertura");
}
QString retry(const QWidget* w) {
    return pickFor(w, "The device did not confirm. Tap to try again.", "El aparato no confirmó. Toca para reintentar.",
                "O aparelho não confirmou. Toque para tentar de novo.");
}

QString zeroAll(const QWidget* w) { return pickFor(w, "Zero all", "Todo a cero", "Zerar tudo"); }
QString zeroAllHold(const QWidget* w) { return pickFor(w, "Zero all: hold", "Todo a cero: mantén", "Zerar tudo: segure"); }
QString zeroAllQuestion(const QWidget* w) {
    return pickFor(w, "Zero every band?", "¿Poner todas las bandas en cero?", "Zerar todas as bandas?");
}
QString cancel(const QWidget* w) { return pickFor(w, "Cancel", "Cancelar", "Cancelar"); }

// The switch has no default, so a compiler that checks enumerators can point out a preset without
// a name. A value outside the enumeration falls through to the empty string at the end.
QString presetName(const QWidget* w, InputEqualizerPresetId id) {
    switch (id) {
        case InputEqualizerPresetId::flat: return pickFor(w, "Flat", "Flat", "Flat");
        case InputEqualizerPresetId::rock: return pickFor(w, "Rock", "Rock", "Rock");
        case InputEqualizerPresetId::pop: return pickFor(w, "Pop", "Pop", "Pop");
        case InputEqualizerPresetId::jazz: return pickFor(w, "Jazz", "Jazz", "Jazz");
        case InputEqualizerPresetId::classical: return pickFor(w, "Classical", "Clásico", "Clássico");
        case InputEqualizerPresetId::bass: return pickFor(w, "Bass", "Graves", "Grave");
        case InputEqualizerPresetId::electronic: return pickFor(w, "Electronic", "Electrónico", "Eletrônico");
        case InputEqualizerPresetId::hipHop: return pickFor(w, "Hip Hop", "Hip Hop", "Hip Hop");
        case InputEqualizerPresetId::custom: return pickFor(w, "Custom", "Custom", "Custom");
    }
    return {};
}
// Quotes the name that presetName() gives the custom tile, "Custom" in all three languages;
// renaming the tile means changing these sentences too.
QString saveCustom(const QWidget* w) {
    return pickFor(w, "Save the current curve as Custom", "Guardar la curva actual como Custom",
                "Guardar a curva atual como Custom");
}
QString presetNotConfirmed(const QWidget* w) {
    return pickFor(w, "The device did not confirm this preset", "El aparato no confirmó este preajuste",
                "O aparelho não confirmou este pré-ajuste");
}

QString zeroLocked(const QWidget* w) {
    return pickFor(w, "Zero: locked while an alignment session is open",
                "Poner a cero: bloqueado con la sesión de alineación abierta",
                "Zerar: travado com a sessão de alinhamento aberta");
}
QString zeroProcessorHold(const QWidget* w) {
    return pickFor(w, "Zero the processor: hold", "Poner a cero el procesador: mantén", "Zerar o processador: segure");
}
// Adjacent literals join into one argument, so a comma ends a language and the space at a break
// has to stay inside the quotes: "minimum first; " and "cuts and mutes" make one sentence. The
// question also states what is zeroed, what happens first and what is left alone, so all three
// wordings have to follow the operation if it changes.
QString zeroProcessorQuestion(const QWidget* w) {
    return pickFor(w,
                "Zero gain, delay, polarity and the input equalizer? The main volume goes down to its minimum first; "
                "cuts and mutes stay as they are.",
                "¿Poner a cero ganancia, delay, polaridad y ecualizador de entrada? El volumen general baja al mínimo "
                "antes; cortes y silencios se quedan como están.",
                "Zerar ganho, delay, polaridade e equalizador de entrada? O volume geral desce ao mínimo antes; cortes "
                "e mudos ficam como estão.");
}
QString zeroProcessorConfirm(const QWidget* w) { return pickFor(w, "Zero", "Poner a cero", "Zerar"); }

}  // namespace quorvalen::input_equalizer_texts
