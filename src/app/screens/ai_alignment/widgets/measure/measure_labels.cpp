/*
 * Turns the state of the alignment flow into the texts of the measuring step, picked in English,
 * Spanish or Portuguese. The functions hold no state of their own: a caller passes the flow state
 * and, where needed, what is known about the processor, and gets a finished string back.
 * currentTargetId yields an id that targetLabel can name, and phaseLabel hands a stored capture on
 * to storedLabel, which names it the same way. instructionText and automationStatus tell the same
 * situations apart: the summed capture, a take of the polarity probe, or a single way. Where
 * several conditions can hold together, the order of the tests decides which text wins.
 */
#include "screens/ai_alignment/widgets/measure/measure_labels.h"

#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "utils/fixed_decimals.h"

namespace quorvalen::measure_labels {

// Returns an empty string for idle and awaitingCatalog, so a caller must cope with having no text.
// The switch has no default, which lets a compiler warn when a phase is added without a label; the
// return at the end covers a value outside the enum.
QString phaseLabel(const AppLocalizations& l10n, const AiAlignmentFlowState& state) {
    const CaptureProgress& progress = state.capture;
    switch (progress.phase) {
        case CapturePhase::idle:
        case CapturePhase::awaitingCatalog: return {};
        case CapturePhase::preparingProcessor:
            return l10n.pick("Preparing the processor…", "Preparando el procesador…", "Preparando o processador…");
        case CapturePhase::levelCheck: return l10n.pick("Checking the level…", "Comprobando el nivel…", "Verificando o nível…");
        case CapturePhase::preparingSweep:
            return l10n.pick("Preparing the sweep…", "Preparando el barrido…", "Preparando a varredura…");
        case CapturePhase::sweeping: {
            // The two arg calls fill %1 and then %2, so pass 2 of 3 reads "Sweep 2 of 3". A
            // translation must keep both markers.
            const QString sweep = l10n.pick("Sweep %1 of %2", "Barrido %1 de %2", "Varredura %1 de %2")
                                      .arg(progress.pass)
                                      .arg(progress.passCount);
            // The engine's last pass is the one that settles two that disagreed.
            if (!progress.lastPass) return sweep;
            return sweep + l10n.pick(" — tiebreak", " — desempate", " — desempate");
        }
        case CapturePhase::analyzing: return l10n.pick("Analyzing the curve…", "Analizando la curva…", "Analisando a curva…");
        case CapturePhase::live: return l10n.pick("Pink noise playing", "Ruido rosa sonando", "Ruído rosa tocando");
        case CapturePhase::readingDelay: return l10n.pick("Measuring delay...", "Midiendo el retardo...", "Medindo o atraso...");
        case CapturePhase::curveReady: return l10n.pick("Curve ready", "Curva lista", "Curva pronta");
        case CapturePhase::stored: return storedLabel(l10n, state);
        case CapturePhase::failed:
            // A message carried by the state wins over the general text and is shown as it stands,
            // without going through pick.
            if (state.errorMessage) return *state.errorMessage;
            return l10n.pick("The sweep produced no curve", "El barrido no produjo ninguna curva",
                             "A varredura não produziu nenhuma curva");
    }
    return {};
}

// The ids "sum", "reference" and "flipped" stand for captures that are not a single way, and they
// are tested before the list of ways. A way with one of these ids would get the fixed label
// instead of its own. A missing id gives an empty string.
QString targetLabel(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                    const std::optional<QString>& targetId) {
    if (!targetId) return {};
    if (*targetId == "sum") return l10n.pick("full system (sum)", "sistema completo (suma)", "sistema completo (soma)");
    if (*targetId == "reference") return l10n.pick("normal", "normal", "normal");
    if (*targetId == "flipped") return l10n.pick("inverted", "invertida", "invertida");
    return viaLabel(state.vias, *targetId);
}

// Finds what is being measured, as an id for targetLabel. The tests run from the most specific
// case to the general one, and the result is empty when none of them applies.
std::optional<QString> currentTargetId(const AiAlignmentFlowState& state) {
    const CapturePhase phase = state.capture.phase;
    // In these two phases the capture names its own target, and that id is used even if the flow's
    // current step points elsewhere. It may be empty, and is then passed on as empty.
    if (phase == CapturePhase::stored || phase == CapturePhase::readingDelay) return state.capture.viaId;
    if (state.isCapturingSummed()) return QStringLiteral("sum");
    if (const std::optional<ProbeTake> take = state.currentProbeTake())
        return *take == ProbeTake::reference ? QStringLiteral("reference") : QStringLiteral("flipped");
    if (const std::optional<AiViaConfig> via = state.currentVia()) return via->id;
    return std::nullopt;
}

// Names the target from the capture's viaId, not from the current step. The picked texts begin
// with a space because the name is put in front of them, so a translation must keep that space.
QString storedLabel(const AppLocalizations& l10n, const AiAlignmentFlowState& state) {
    const QString target = targetLabel(l10n, state, state.capture.viaId);
    // The ruler part appears only when a value is present; a value of 0 counts as present and is
    // shown. The arg call binds to the picked text before the + joins it, so a percent sign in the
    // way's name is not taken for a marker.
    if (const std::optional<double> ruler = state.capture.repeatRulerDb)
        return target + l10n.pick(" stored — ruler %1 dB", " guardada: regla %1 dB", " salva — régua %1 dB")
                            .arg(fixedDecimals(*ruler, 1));
    return target + l10n.pick(" stored", " guardada", " salva");
}

// The engine matters for warmup alone: the sweep engine reports a complete sweep, another engine a
// stable noise. The remaining criteria read the same for both.
QString criterionLabel(const AppLocalizations& l10n, CaptureCriterion criterion, AlignmentEngineKind engine) {
    switch (criterion) {
        case CaptureCriterion::warmup:
            return engine == AlignmentEngineKind::sweep
                       ? l10n.pick("Sweep complete", "Barrido completo", "Varredura completa")
                       : l10n.pick("Pink noise stabilized", "Ruido rosa estabilizado", "Ruído rosa estabilizado");
        case CaptureCriterion::reference: return l10n.pick("Reference present", "Referencia presente", "Referência presente");
        case CaptureCriterion::coherence:
            return l10n.pick("Coherence sufficient", "Coherencia suficiente", "Coerência suficiente");
        case CaptureCriterion::signalLevel: return l10n.pick("Signal level OK", "Nivel de señal OK", "Nível de sinal OK");
        case CaptureCriterion::stability: return l10n.pick("Measurement stable", "Medición estable", "Medição estável");
        case CaptureCriterion::clipping: return l10n.pick("No clipping", "Sin saturación", "Sem saturação");
    }
    return {};
}

// Rounds to tenths first and tests for a whole number afterwards, so 1.98 becomes 2.0 and prints
// "2" rather than "2,0". A value of 1.25 becomes 12.5 tenths, rounds to 13 and prints "1,3".
QString formatMeters(double meters) {
    const double rounded = std::round(10 * meters) / 10;
    // After the rounding, a value that is not whole lies about 0.1 or more from the nearest
    // integer, so the small tolerance absorbs floating-point error without hiding a decimal.
    const bool wholeValue = std::fabs(rounded - std::round(rounded)) < 1e-9;
    return fixedDecimals(rounded, wholeValue ? 0 : 1).replace('.', ',');
}

// Decides whether the capture criteria are listed. The phases that rule the list out are tested
// first, so they hold for the interface engine too.
bool showsChecklist(const AiAlignmentFlowState& state) {
    const CapturePhase phase = state.capture.phase;
    if (phase == CapturePhase::stored || phase == CapturePhase::awaitingCatalog || phase == CapturePhase::readingDelay)
        return false;
    if (state.engineKind == AlignmentEngineKind::interface) return true;
    // From here on the engine is not the interface one: the list shows once the curve is ready or
    // has failed, and in the other phases only while the clipping criterion is not passed.
    if (phase == CapturePhase::curveReady || phase == CapturePhase::failed) return true;
    return !state.captureReadiness().passed(CaptureCriterion::clipping);
}

QString distanceLine(const AppLocalizations& l10n, const MicrophoneGuidance& guidance) {
    if (guidance.distanciaMinM && guidance.distanciaMaxM)
        return l10n.pick("Distance: %1 to %2 m", "Distancia: %1 a %2 m", "Distância: %1 a %2 m")
            .arg(formatMeters(*guidance.distanciaMinM), formatMeters(*guidance.distanciaMaxM));
    if (guidance.distanciaMinM)
        return l10n.pick("Minimum distance: %1 m", "Distancia mínima: %1 m", "Distância mínima: %1 m")
            .arg(formatMeters(*guidance.distanciaMinM));
    if (guidance.distanciaMaxM)
        return l10n.pick("Maximum distance: %1 m", "Distancia máxima: %1 m", "Distância máxima: %1 m")
            .arg(formatMeters(*guidance.distanciaMaxM));
    return {};
}

// Picks the instruction by what comes next: the sum, then a probe take, then a single way. The
// text for the sum is the same with and without automation; the others either say what the app
// will do on the processor or ask the user to do it.
QString instructionText(const AppLocalizations& l10n, const AiAlignmentFlowState& state, bool automationOn,
                        const std::optional<QString>& isolatedViaId) {
    if (state.isCapturingSummed())
        return l10n.pick("Now turn on ALL the ways — let's hear the whole system together.",
                         "Ahora enciende TODAS las vías: escuchemos el sistema completo junto.",
                         "Agora ligue TODAS as vias — vamos ouvir o sistema completo junto.");
    if (const std::optional<ProbeTake> take = state.currentProbeTake()) {
        if (*take == ProbeTake::reference)
            return automationOn ? l10n.pick("Tap Measure: the app releases the whole system on the processor, as it is.",
                                            "Toca Medir: la app libera el sistema completo en el procesador, tal como está.",
                                            "Toque em Medir: o app libera o sistema completo no processador, como está.")
                                : l10n.pick("Leave ALL vias playing, exactly as they are. When you are ready, tap Measure.",
                                            "Deja TODAS las vías sonando, tal como están. Cuando estés listo, toca Medir.",
                                            "Deixe TODAS as vias tocando, exatamente como estão. Quando estiver pronto, "
                                            "toque em Medir.");
        // The flipped take names the ways to invert, joined by viaLabels. automationStatus builds
        // its list from the same ids, so the two texts agree.
        const QString ways = viaLabels(state.vias, state.probeFlippedViaIds());
        return automationOn
                   ? l10n.pick("Tap Measure: the app flips %1 on the processor and measures only after confirming the "
                               "flip. Do not touch the volume or the phone.",
                               "Toca Medir: la app invierte %1 en el procesador y mide solo después de confirmar la "
                               "inversión. No toques el volumen ni el teléfono.",
                               "Toque em Medir: o app inverte %1 no processador e mede só depois de confirmar a "
                               "inversão. Não mexa no volume nem no celular.")
                         .arg(ways)
                   : l10n.pick("Now the same take with %1 inverted. Do not touch the volume or the phone between the "
                               "two sweeps.",
                               "Ahora la misma toma con %1 invertida. No toques el volumen ni el teléfono entre los dos "
                               "barridos.",
                               "Agora a mesma tomada com %1 invertida. Não mexa no volume nem no celular entre as duas "
                               "varreduras.")
                         .arg(ways);
    }
    // Without a current way the id stays empty, and it is still passed to viaLabel and compared
    // below.
    const std::optional<AiViaConfig> current = state.currentVia();
    const QString id = current ? current->id : QString();
    const QString way = viaLabel(state.vias, id);
    // The confirmed text needs automation on and an isolation known for this very way. If the
    // processor still isolates the previous way, the ids differ and the next text, which promises
    // the isolation, is used.
    if (automationOn && isolatedViaId && *isolatedViaId == id)
        return l10n.pick("%1 isolated on the processor — read back. Tap Measure.",
                         "%1 aislada en el procesador: confirmada. Toca Medir.",
                         "%1 isolada no processador — confirmada. Toque em Medir.")
            .arg(way);
    if (automationOn)
        return l10n.pick("Tap Measure: the app isolates %1 on the processor and measures only after confirming it.",
                         "Toca Medir: la app aísla %1 en el procesador y mide solo después de confirmarlo.",
                         "Toque em Medir: o app isola %1 no processador e mede só depois de confirmar.")
            .arg(way);
    return l10n.pick("Leave only %1 playing on the processor. When you're ready, tap Measure.",
                     "Deja sonando solo %1 en el procesador. Cuando estés listo, toca Medir.",
                     "Deixe só %1 tocando no processador. Quando estiver pronto, toque em Medir.")
        .arg(way);
}

// Gives no hint when automation is on or when the purpose is "set_a"; otherwise one of two hints
// is returned.
std::optional<QString> beforeMeasuringHint(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                                           bool automationOn, bool asksToClearAlignmentByHand) {
    if (state.measurementPurpose == "set_a" || automationOn) return std::nullopt;
    // The flipped take is left out because instructionText then asks for inverted ways, and a
    // request for normal polarity on every way would contradict it. Outside the probe the take is
    // empty, which differs from flipped, so the hint is still given.
    if (asksToClearAlignmentByHand && state.currentProbeTake() != ProbeTake::flipped)
        return l10n.pick("Before measuring: on the processor, set the delay to zero and the polarity to normal on every "
                         "way. Gain and crossover stay as approved.",
                         "Antes de medir: en el procesador, pon el retardo en cero y la polaridad normal en todas las "
                         "vías. Ganancia y crossover quedan como se aprobaron.",
                         "Antes de medir: no processador, coloque o atraso em zero e a polaridade normal em todas as "
                         "vias. Ganho e crossover ficam como aprovados.");
    return l10n.pick("Before measuring: set the approved values on the processor.",
                     "Antes de medir: pon los valores aprobados en el procesador.",
                     "Antes de medir: coloque os valores aprovados no processador.");
}

// States only what the passed flags confirm on the processor. Probe takes and the sum depend on
// the ways being released, a single way on its isolation.
QString automationStatus(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                         const std::optional<QString>& isolatedViaId, const std::optional<QString>& othersMutedViaId,
                         bool areViasReleasedCleanly) {
    const std::optional<ProbeTake> take = state.currentProbeTake();
    // This test comes first so that the texts below, which say the whole system is playing or
    // released, are reached only after the release is confirmed.
    if ((take || state.isCapturingSummed()) && !areViasReleasedCleanly)
        return l10n.pick("Whole system: not yet confirmed on the processor",
                         "Sistema completo: aún sin confirmar en el procesador",
                         "Sistema completo: ainda não confirmado no processador");
    if (!take) {
        if (state.isCapturingSummed())
            return l10n.pick("Alignment ways released to measure the sum",
                             "Vías de alineación liberadas para medir la suma",
                             "Vias de alinhamento liberadas para medir a soma");
        const std::optional<AiViaConfig> via = state.currentVia();
        const QString id = via ? via->id : QString();
        const QString way = viaLabel(state.vias, id);
        // Built ahead because two branches below fall back to it.
        const QString unconfirmed = l10n.pick("%1: isolation not yet confirmed on the processor",
                                              "%1: aislamiento aún sin confirmar en el procesador",
                                              "%1: isolamento ainda não confirmado no processador")
                                        .arg(way);
        // A way without channels has no channel numbers to show. What can be reported is that the
        // others are muted for this way, and the user is asked to confirm by ear.
        if (!via || via->channels.isEmpty()) {
            if (othersMutedViaId && *othersMutedViaId == id)
                return l10n.pick("The other ways are muted — confirm %1 is playing",
                                 "Las demás vías están silenciadas: confirma que %1 suena",
                                 "As outras vias estão mudas — confirme que %1 está tocando")
                    .arg(way);
            return unconfirmed;
        }
        if (isolatedViaId && *isolatedViaId == id) {
            QStringList channels;
            // Channels are counted from zero in the data and from one on screen: 0 and 2 become
            // "Ch 1, Ch 3".
            for (int channel : via->channels) channels << QStringLiteral("Ch %1").arg(channel + 1);
            return way + l10n.pick(" on air · ", " al aire · ", " no ar · ") + channels.join(", ");
        }
        return unconfirmed;
    }
    // Here a probe take is under way and the ways have been released, so what remains is to tell
    // the two takes apart.
    if (*take == ProbeTake::reference)
        return l10n.pick("Whole system playing — as it is", "Sistema completo sonando: tal como está",
                         "Sistema completo tocando — como está");
    return l10n.pick("Whole system playing — %1 inverted by the app", "Sistema completo sonando: %1 invertida por la app",
                     "Sistema completo tocando — %1 invertida pelo app")
        .arg(viaLabels(state.vias, state.probeFlippedViaIds()));
}

// Rounds up, so a started second still counts: 3000 ms at t = 0.5 leaves 1500 ms and shows 2, and
// 0 appears only at the end. The clamp keeps a t outside 0..1 from giving a negative count or more
// than the duration.
int countdownSeconds(Millis duration, double t) {
    const double left = double(duration.count()) * (1.0 - std::clamp(t, 0.0, 1.0));
    // Rounding to whole milliseconds first removes floating-point residue. For 10000 ms at t = 0.7
    // the product can land a hair above 3000, and ceil alone would then show 4 instead of 3.
    return int(std::ceil(std::round(left) / 1000.0));
}

}  // namespace quorvalen::measure_labels
