/*
 * Turns failure reasons and voice options into short phrases in English, Spanish or Portuguese,
 * with pickFor choosing for the widget it is given. Neither function keeps any state, so a phrase
 * is settled at the moment of the call and has to be asked for again once the language or the list
 * of offered voices changes.
 */
#include "screens/kivo_dj/voice/voice_panel_texts.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

// The switch has no default, which lets a compiler warn when a new reason is added without a text.
std::optional<QString> voiceFailureText(const QWidget* w, VoiceFailureReason reason) {
    switch (reason) {
    case VoiceFailureReason::voiceMissing:
        return pickFor(w, "That voice is no longer on this device", "Esa voz ya no está en el dispositivo",
                       "Essa voz não está mais no aparelho");
    case VoiceFailureReason::engineRefused:
        return pickFor(w, "The voice engine refused the text", "El motor de voz rechazó el texto",
                       "O motor de voz recusou o texto");
    case VoiceFailureReason::timedOut:
        return pickFor(w, "The voice took too long to be ready", "La voz tardó demasiado en estar lista",
                       "A voz demorou demais para ficar pronta");
    case VoiceFailureReason::writeFailed:
        return pickFor(w, "There was no room to save the voice", "Faltó espacio para guardar la voz",
                       "Faltou espaço para guardar a voz");
    case VoiceFailureReason::textTooLong:
        return pickFor(w, "The text is too long for this voice", "El texto es demasiado largo para esta voz",
                       "O texto é grande demais para essa voz");
    // These two give no value rather than an empty string, so a caller can tell that there is
    // nothing to show.
    case VoiceFailureReason::cancelled:
    case VoiceFailureReason::busy:
        return std::nullopt;
    case VoiceFailureReason::loadFormat:
        return pickFor(w, "The sound of the voice could not be opened", "No se pudo abrir el sonido de la voz",
                       "O som da voz não pôde ser aberto");
    case VoiceFailureReason::loadMemory:
        return pickFor(w, "There was not enough memory to load the voice", "Faltó memoria para cargar la voz",
                       "Faltou memória para carregar a voz");
    case VoiceFailureReason::triggerPanic:
        return pickFor(w, "The panic is fading out: the voice cannot play now",
                       "El pánico está bajando: la voz no suena ahora", "O pânico está descendo: a voz não toca agora");
    case VoiceFailureReason::triggerSpeaker:
        return pickFor(w, "The output is the device's own speaker and has not been confirmed",
                       "La salida es el altavoz del dispositivo y aún no se confirmó",
                       "A saída é o alto-falante do aparelho e ainda não foi confirmada");
    case VoiceFailureReason::triggerAfterDrop:
        return pickFor(w, "The output dropped: confirm the output before playing the voice",
                       "La salida se cayó: confirma la salida antes de tocar la voz",
                       "A saída caiu: confirme a saída antes de tocar a voz");
    case VoiceFailureReason::triggerRecording:
        return pickFor(w, "A jingle is being recorded on the microphone", "Se está grabando una viñeta con el micrófono",
                       "Uma vinheta está sendo gravada no microfone");
    case VoiceFailureReason::triggerMeasurement:
        return pickFor(w, "A measurement is open: the Kivo DJ does not play",
                       "La medición está abierta: la Kivo DJ no suena", "A medição está aberta: a Kivo DJ não toca");
    case VoiceFailureReason::triggerSession:
        return pickFor(w, "The system did not open the audio of the kivo", "El sistema no abrió el audio de la kivo",
                       "O sistema não abriu o áudio da kivo");
    case VoiceFailureReason::keepFailed:
        return pickFor(w, "The voice could not be kept as a jingle", "No se pudo guardar la voz como viñeta",
                       "Não foi possível guardar a voz como vinheta");
    }
    // Reached only by a value that no case above names.
    return std::nullopt;
}

// The number is the voice's position among offered voices of its own gender, so reordering the
// list renumbers them. With a woman, a man and another woman offered, the last becomes "Woman's
// voice 2" and the man stays plain "Man's voice".
QString voiceDisplayName(const QWidget* w, const VoiceOption& voice, const QList<VoiceOption>& offered) {
    // Unknown has to leave here, because the choice below treats everything that is not male as a
    // woman's voice.
    if (voice.gender == VoiceGender::unknown) return voice.name;
    const QString label = voice.gender == VoiceGender::male ? pickFor(w, "Man's voice", "Voz de hombre", "Voz de homem")
                                                            : pickFor(w, "Woman's voice", "Voz de mujer", "Voz de mulher");
    int count = 0;
    int place = 0;
    for (const VoiceOption& option : offered) {
        if (option.gender != voice.gender) continue;
        ++count;
        // Only the first match sets the place, so a repeated entry cannot move it, though it still
        // raises the count. The loop runs on after the match because the total decides whether a
        // number is shown at all.
        if (option == voice && place == 0) place = count;
    }
    // A place of 0 means the voice is not in the offered list; it then gets the bare label instead
    // of a number that would match nothing.
    if (count <= 1 || place == 0) return label;
    return label + QLatin1Char(' ') + QString::number(place);
}

}  // namespace quorvalen
