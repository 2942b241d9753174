/*
 * Chooses the words, tones and chips shown while the alignment volume is being set, in English,
 * Spanish or Portuguese. Everything is worked out afresh from the flow state and the target
 * window, and nothing is stored here. The instruction, the hint and the wait message are chosen by
 * chains of early returns, so the order of the conditions decides which text wins. The level
 * window tests at the top are shared by these chains, which keeps instruction and hint in
 * agreement about where the level lies.
 */
#include "screens/ai_alignment/widgets/level_setup/level_setup_texts.h"

#include "l10n/app_localizations.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {

QString dbText(double value) { return fixedDecimals(value, 1); }
QString whole(double value) { return fixedDecimals(value, 0); }

// Without a reading the result is empty, and the window tests below take an empty level as neither
// inside nor above.
std::optional<double> levelOf(const AiAlignmentFlowState& state) {
    if (!state.levelReading) return std::nullopt;
    return state.levelReading->levelDbfs;
}

// For instructions whose wording is already brief enough to serve as both the short and the long
// text.
LevelInstruction sameTexts(QString text) { return {text, text}; }

// Used both while the app is still raising the processor volume and as the last resort of
// instructionFor, so it asks nothing of the user.
LevelInstruction processorSetsTheVolume(const AppLocalizations& l10n) {
    return {l10n.pick("The app sets the volume on the processor. Leave the source alone.",
                      "La app ajusta el volumen en el procesador. No toques la fuente.",
                      "O app ajusta o volume no processador. Não mexa na fonte."),
            l10n.pick("Volume is set on the PROCESSOR: it starts at the minimum and climbs into the green window. "
                      "Leave the source alone.",
                      "El volumen se ajusta en el PROCESADOR: empieza en el mínimo y sube hasta la ventana verde. "
                      "No toques la fuente.",
                      "O volume é ajustado no PROCESSADOR: começa no mínimo e sobe até a janela verde. "
                      "Não mexa na fonte.")};
}

// Takes no number because it stands for the case where the processor volume is unknown; hintFor
// and redoHintFor share it.
QString masterUnreadable(const AppLocalizations& l10n) {
    return l10n.pick("Could not read the processor volume — the app does not know where it is. Check the connection.",
                     "No se pudo leer el volumen del procesador: la app no sabe dónde está. Revisa la conexión.",
                     "Não foi possível ler o volume do processador — o app não sabe onde ele está. Verifique a "
                     "conexão.");
}

QString adjustingTheProcessor(const AppLocalizations& l10n) {
    return l10n.pick("Adjusting the processor volume…", "Ajustando el volumen del procesador…",
                     "Ajustando o volume do processador…");
}

// The number is filled in after the language is picked, so each translation must keep its %1.
// Callers check that the master volume exists before they dereference it.
QString goodLevelAt(const AppLocalizations& l10n, double master) {
    return l10n.pick("Good level — processor at %1 dB, read back from the device",
                     "Buen nivel: procesador en %1 dB, leído del equipo",
                     "Nível bom — processador em %1 dB, lido do aparelho")
        .arg(dbText(master));
}

}  // namespace

bool isInLevelWindow(const LevelSetupWindow& window, std::optional<double> level) {
    // Both edges belong to the window. With a window from -30 to -20, a level of exactly -20 is
    // inside, and isAboveLevelWindow, which compares strictly, says no to it. The two tests
    // therefore never hold together.
    return level && *level >= window.floorDbfs && *level <= window.topDbfs;
}

bool isAboveLevelWindow(const LevelSetupWindow& window, std::optional<double> level) {
    return level && *level > window.topDbfs;
}

QString micNameInNotice(const AppLocalizations& l10n, const MicSelection& mic) {
    if (mic.placement == MicPlacement::bottom)
        return l10n.pick("the bottom microphone", "el micrófono inferior", "o microfone inferior");
    if (mic.placement == MicPlacement::front)
        return l10n.pick("the front microphone", "el micrófono frontal", "o microfone frontal");
    // Other placements fall back to the name carried by the selection, which is not translated
    // here: the data source if there is one, otherwise the port.
    return mic.dataSource.isEmpty() ? mic.port : mic.dataSource;
}

namespace level_setup {

bool measuresThroughInterface(const AiAlignmentFlowState& state) {
    // Each engine kind other than sweep counts here, which is a wider test than the comparisons
    // with the interface kind elsewhere in these functions.
    return state.engineKind != AlignmentEngineKind::sweep;
}

// Holds while the app is adjusting an interface measurement and the level is missing or still
// below the window. With a window from -30 to -20, -40 or no level gives true, while -25 and -10
// give false. In that phase the processor volume can still climb, so the user is not yet asked to
// change the microphone gain.
bool isWaitingForMasterBeforeMicOrder(const AiAlignmentFlowState& state, const LevelSetupWindow& window) {
    const std::optional<double> level = levelOf(state);
    return state.levelAutoStatus == AutoLevelStatus::adjusting &&
           state.engineKind == AlignmentEngineKind::interface && !isInLevelWindow(window, level) &&
           (!level || !isAboveLevelWindow(window, level));
}

// Goes from the manual cases, where the status is off, to the ones where the app drives the
// processor volume. Each result carries a short and a long text. The first match wins, so a new
// case has to be placed with the conditions above it in mind.
LevelInstruction instructionFor(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                                const LevelSetupWindow& window, bool automationOn) {
    const bool sweep = state.engineKind == AlignmentEngineKind::sweep;
    const bool interface = state.engineKind == AlignmentEngineKind::interface;
    const AutoLevelStatus status = state.levelAutoStatus;
    // Has to come before the plain sweep case below, which would otherwise match first and hide
    // the wording about released vias.
    if (status == AutoLevelStatus::off && sweep && automationOn)
        return {l10n.pick("Vias released: raise the source slowly to the green and stop.",
                          "Vías liberadas: sube la fuente despacio hasta el verde y detente.",
                          "Vias liberadas: suba a fonte devagar até o verde e pare."),
                l10n.pick("All vias are released. Raise the source volume slowly until the bar enters the green — "
                          "then leave it alone until the end.",
                          "Todas las vías están liberadas. Sube el volumen de la fuente despacio hasta que la barra "
                          "entre en el verde y luego no lo toques hasta el final.",
                          "Todas as vias estão liberadas. Suba o volume da fonte devagar até a barra entrar no "
                          "verde — depois não mexa mais até o fim.")};
    // Reached only with automation off, so the user is told to leave the vias playing rather than
    // that they were released.
    if (status == AutoLevelStatus::off && sweep)
        return {l10n.pick("All vias playing: raise the source slowly to the green and stop.",
                          "Todas las vías sonando: sube la fuente despacio hasta el verde y detente.",
                          "Todas as vias tocando: suba a fonte devagar até o verde e pare."),
                l10n.pick("Leave ALL vias playing. Raise the source volume slowly until the bar enters the green — "
                          "then leave it alone until the end.",
                          "Deja TODAS las vías sonando. Sube el volumen de la fuente despacio hasta que la barra "
                          "entre en el verde y luego no lo toques hasta el final.",
                          "Deixe TODAS as vias tocando. Suba o volume da fonte devagar até a barra entrar no "
                          "verde — depois não mexa mais até o fim.")};
    if (status == AutoLevelStatus::off && interface)
        return sameTexts(l10n.pick("All vias playing: raise the system volume slowly to the green and stop.",
                                   "Todas las vías sonando: sube el volumen del sistema despacio hasta el verde y "
                                   "detente.",
                                   "Todas as vias tocando: suba o volume do sistema devagar até o verde e pare."));
    // Checked before the microphone gain order below, because that condition also holds while the
    // level is still climbing and would ask the user to act too early.
    if (isWaitingForMasterBeforeMicOrder(state, window)) return processorSetsTheVolume(l10n);
    // Covers the remaining interface cases with a known processor volume, whatever the status. If
    // that volume is unknown, the sweep-only cases below do not match either and the final
    // fallback answers.
    if (interface && state.levelMasterDb)
        return sameTexts(l10n.pick("The app sets the volume on the processor. You set the microphone gain.",
                                   "La app ajusta el volumen en el procesador. Tú ajustas la ganancia del micrófono.",
                                   "O app ajusta o volume no processador. Você ajusta o ganho do microfone."));
    // For a sweep the source is the only thing left to turn once the processor volume is
    // exhausted, so the short text gives the order and the long one explains why.
    if (status == AutoLevelStatus::sourceLow && sweep)
        return {l10n.pick("Source low: raise it slowly to the green and stop.",
                          "Fuente baja: súbela despacio hasta el verde y detente.",
                          "Fonte baixa: suba devagar até o verde e pare."),
                l10n.pick("The app has already raised the processor volume as far as it could and the level is still "
                          "low. Raise the SOURCE volume slowly until the bar enters the green — then leave it alone "
                          "until the end.",
                          "La app ya subió el volumen del procesador todo lo posible y el nivel sigue bajo. Sube el "
                          "volumen de la FUENTE despacio hasta que la barra entre en el verde y luego no lo toques "
                          "hasta el final.",
                          "O app já subiu o volume do processador o quanto pôde e o nível continua baixo. Suba o "
                          "volume da FONTE devagar até a barra entrar no verde — depois não mexa mais até o fim.")};
    if (status == AutoLevelStatus::sourceHot && sweep)
        return {l10n.pick("Source hot: lower it slowly to the green and stop.",
                          "Fuente alta: bájala despacio hasta el verde y detente.",
                          "Fonte alta: abaixe devagar até o verde e pare."),
                l10n.pick("The app has already lowered the processor volume to its minimum and the level is still too "
                          "hot. Lower the SOURCE volume slowly until the bar enters the green — then leave it alone "
                          "until the end.",
                          "La app ya bajó el volumen del procesador al mínimo y el nivel sigue demasiado alto. Baja el "
                          "volumen de la FUENTE despacio hasta que la barra entre en el verde y luego no lo toques "
                          "hasta el final.",
                          "O app já baixou o volume do processador ao mínimo e o nível continua alto demais. Abaixe o "
                          "volume da FONTE devagar até a barra entrar no verde — depois não mexa mais até o fim.")};
    // Left for what matched nothing above, such as a sweep that is adjusting or ready, or an
    // interface measurement whose processor volume could not be read.
    return processorSetsTheVolume(l10n);
}

// Order matters in three ways. Results of the automatic adjustment come first, then the missing
// processor volume, and last the plain judgement of the level, which also serves when the status
// is off. The texts with a processor number are guarded by a check of master.
LevelHint hintFor(const AppLocalizations& l10n, const AiAlignmentFlowState& state, const LevelSetupWindow& window) {
    const AutoLevelStatus status = state.levelAutoStatus;
    const bool interface = state.engineKind == AlignmentEngineKind::interface;
    const std::optional<double> master = state.levelMasterDb;
    const std::optional<double> level = levelOf(state);
    const bool inWindow = isInLevelWindow(window, level);
    // The trailing true is set only on the hints that ask for a change of the microphone gain; the
    // others leave that value at its default. The same goes for the two similar hints below.
    if (status == AutoLevelStatus::sourceLow && master && interface)
        return {l10n.pick("Raise the microphone gain", "Sube la ganancia del micrófono", "Aumente o ganho do microfone"),
                HintTone::low, true};
    if (status == AutoLevelStatus::sourceHot && master && interface)
        return {l10n.pick("Lower the microphone gain", "Baja la ganancia del micrófono", "Diminua o ganho do microfone"),
                HintTone::high, true};
    // An interface measurement with a known processor volume has already returned above, so this
    // one and the next speak to the other engine kinds and name the source volume.
    if (status == AutoLevelStatus::sourceLow && master)
        return {l10n.pick("The processor is at %1 dB and it is still low — raise the SOURCE volume",
                          "El procesador está en %1 dB y sigue bajo: sube el volumen de la FUENTE",
                          "O processador está em %1 dB e continua baixo — suba o volume da FONTE")
                    .arg(dbText(*master)),
                HintTone::low};
    if (status == AutoLevelStatus::sourceHot && master)
        return {l10n.pick("Even at the processor minimum (%1 dB) it is hot — lower the source volume",
                          "Incluso con el procesador al mínimo (%1 dB) está alto: baja el volumen de la fuente",
                          "Mesmo com o processador no mínimo (%1 dB) está alto — abaixe o volume da fonte")
                    .arg(dbText(*master)),
                HintTone::high};
    // Trusts the ready status and does not look at the level again, so a brief dip in the reading
    // does not change this hint.
    if (status == AutoLevelStatus::ready && master) return {goodLevelAt(l10n, *master), HintTone::good};
    // Past this line a status other than off implies a known processor volume. A low, hot or ready
    // status without one also ends here, since the cases above require it.
    if (status != AutoLevelStatus::off && !master) return {masterUnreadable(l10n), HintTone::waiting};
    // The same test as in instructionFor, so the hint says the processor is being adjusted just
    // while the instruction asks the user to leave the source alone.
    if (status == AutoLevelStatus::adjusting && isWaitingForMasterBeforeMicOrder(state, window))
        return {adjustingTheProcessor(l10n), HintTone::waiting};
    // Above the window an interface user is asked to lower the gain, whereas a sweep falls to the
    // next line and waits for the processor volume.
    if (status == AutoLevelStatus::adjusting && isAboveLevelWindow(window, level) && interface)
        return {l10n.pick("Lower the microphone gain", "Baja la ganancia del micrófono", "Diminua o ganho do microfone"),
                HintTone::high, true};
    // An adjusting level already inside the window passes on, so it can still be reported as too
    // hot when clipped, or as good.
    if (status == AutoLevelStatus::adjusting && !inWindow) return {adjustingTheProcessor(l10n), HintTone::waiting};
    // Must stay ahead of the clipping test: a level exists only if there is a reading, and this
    // return is what makes the dereference of levelReading below valid.
    if (!level) return {l10n.pick("Preparing audio…", "Preparando el audio…", "Preparando o áudio…"), HintTone::waiting};
    // Clipping outranks the window: a clipped reading inside it is called too hot, not good.
    if (state.levelReading->clipped || isAboveLevelWindow(window, level))
        return {l10n.pick("Too hot — bring it down a little", "Demasiado alto: bájalo un poco",
                          "Alto demais — abaixe um pouco"),
                HintTone::high};
    if (inWindow) return {l10n.pick("Good volume!", "¡Buen volumen!", "Volume bom!"), HintTone::good};
    // What remains is below the window. Only the sweep hint names the source as the thing to
    // raise; other engines get the bare statement.
    if (state.engineKind == AlignmentEngineKind::sweep)
        return {l10n.pick("Too low — raise the source volume", "Demasiado bajo: sube el volumen de la fuente",
                          "Baixo demais — suba o volume da fonte"),
                HintTone::low};
    return {l10n.pick("Too low", "Demasiado bajo", "Baixo demais"), HintTone::low};
}

// Looks at neither the status nor the engine kind, only at the processor volume and the window, so
// it has three outcomes. A level above the window counts as still adjusting, just like one below
// it or none at all.
LevelHint redoHintFor(const AppLocalizations& l10n, const AiAlignmentFlowState& state, const LevelSetupWindow& window) {
    if (!state.levelMasterDb) return {masterUnreadable(l10n), HintTone::waiting};
    if (isInLevelWindow(window, levelOf(state))) return {goodLevelAt(l10n, *state.levelMasterDb), HintTone::good};
    return {adjustingTheProcessor(l10n), HintTone::waiting};
}

std::optional<LevelStatusChip> micChip(const AppLocalizations& l10n, const MicSelection& mic) {
    if (!mic.isKnown()) return std::nullopt;
    const QString name = micNameInNotice(l10n, mic);
    LevelStatusChip chip;
    chip.icon = LineIconKind::microphone;
    chip.key = QStringLiteral("ai_level_mic");
    chip.helpKey = QStringLiteral("ai_level_mic_help");
    chip.helpTitle = l10n.pick("Microphone placement", "Ubicación del micrófono", "Posição do microfone");
    // Comes first because suspected processing spoils the measurement whichever microphone is
    // used. An external microphone with processing suspected thus gets the danger chip, not the
    // info one.
    if (mic.processingSuspected()) {
        chip.text = l10n.pick("iOS is processing: the measurement is not valid",
                              "iOS está procesando: la medición no es válida",
                              "O iOS está processando: a medição não é válida");
        chip.tone = InfoChipTone::danger;
        chip.helpParagraph = l10n.pick("iOS is processing the signal — this measurement does not count",
                                       "iOS está procesando la señal: esta medición no cuenta",
                                       "O iOS está processando o sinal — esta medição não conta");
    } else if (mic.isExternal) {
        chip.text = l10n.pick("External microphone: %1", "Micrófono externo: %1", "Microfone externo: %1").arg(name);
        chip.tone = InfoChipTone::info;
        chip.helpParagraph = l10n.pick("Measuring with the external microphone (%1)",
                                       "Midiendo con el micrófono externo (%1)", "Medindo com o microfone externo (%1)")
                                 .arg(name);
    } else if (mic.isBack) {
        chip.text = l10n.pick("Back microphone", "Micrófono trasero", "Microfone traseiro");
        chip.tone = InfoChipTone::success;
        chip.helpParagraph = l10n.pick("Back (camera) microphone", "Micrófono trasero (de la cámara)",
                                       "Microfone traseiro (da câmera)");
    } else {
        // The chip itself carries only the advice; the microphone in use is named in the help
        // paragraph.
        chip.text = l10n.pick("Prefer the back microphone and keep it uncovered",
                              "Prefiere el micrófono trasero y mantenlo descubierto",
                              "Prefira o microfone traseiro e mantenha-o descoberto");
        chip.tone = InfoChipTone::warning;
        chip.helpParagraph = l10n.pick("Measuring with %1 — prefer the back microphone and keep it uncovered",
                                       "Midiendo con %1: prefiere el micrófono trasero y mantenlo descubierto",
                                       "Medindo com %1 — prefira o microfone traseiro e mantenha-o descoberto")
                                 .arg(name);
    }
    return chip;
}

// Builds the chips in a fixed order: noise floor, channel zeroing, microphone, output lock. A part
// whose value is missing from the state adds no chip, so the list can be empty for a sweep.
QList<LevelStatusChip> statusChips(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                                   const LevelSetupWindow& window) {
    const QString title = l10n.pick("Alignment volume", "Volumen de alineación", "Volume de alinhamento");
    QList<LevelStatusChip> chips;
    if (state.levelNoiseFloorDbfs) {
        const double floor = *state.levelNoiseFloorDbfs;
        const QString f = whole(floor);
        // The values are positional: icon, text, tone, key, help key, help title, help paragraph.
        // The chip starts as a success with empty texts, and the branches below fill these in and
        // change the tone only for a warning.
        LevelStatusChip chip{LineIconKind::equalizer, {}, InfoChipTone::success, "ai_level_noise_floor",
                             "ai_level_noise_help", title, {}};
        // The noise must stay at least 10 dB under the lower edge of the window. With an edge at
        // -30 the limit is -40: a floor of -39 is noisy, while exactly -40 still counts as quiet.
        if (floor > window.floorDbfs - 10.0) {
            chip.text = l10n.pick("Noisy environment", "Ambiente ruidoso", "Ambiente ruidoso");
            chip.tone = InfoChipTone::warning;
            chip.helpParagraph =
                l10n.pick("Noisy environment (floor %1 dBFS): close the doors or move the generator away — the "
                          "measurement will drown in noise",
                          "Ambiente ruidoso (piso %1 dBFS): cierra las puertas o aleja el generador; la medición se "
                          "ahogará en el ruido",
                          "Ambiente ruidoso (piso %1 dBFS): feche as portas ou afaste o gerador — a medição vai se "
                          "afogar no ruído")
                    .arg(f);
        } else {
            chip.text = l10n.pick("Quiet enough to measure", "Silencio suficiente para medir",
                                  "Silêncio suficiente para medir");
            chip.helpParagraph = l10n.pick("Ambient noise floor: %1 dBFS — good to measure",
                                           "Piso de ruido ambiente: %1 dBFS; bien para medir",
                                           "Piso de ruído ambiente: %1 dBFS — bom para medir")
                                     .arg(f);
        }
        chips << chip;
    }
    if (state.prepZeroedChannels) {
        const int z = *state.prepZeroedChannels;
        // A missing count of unconfirmed channels is taken as none, which leads to the confirmed
        // chip.
        const int u = state.prepUnconfirmedChannels.value_or(0);
        LevelStatusChip chip{LineIconKind::tune, {}, InfoChipTone::success, {}, "ai_level_prep_help", title, {}};
        if (u > 0) {
            // The two counts are added because neither includes the other: 6 zeroed and 2
            // unconfirmed channels read as "2 of 8".
            const int t = z + u;
            chip.tone = InfoChipTone::warning;
            chip.key = QStringLiteral("ai_level_prep_unconfirmed");
            // The first arg() fills %1 with the unconfirmed count and the second fills %2 with the
            // total, so translations may reorder the markers but not swap their meaning.
            chip.text = l10n.pick("%1 of %2 channels did not confirm zeroing", "%1 de %2 canales no confirmaron el cero",
                                  "%1 de %2 canais não confirmaram o zeramento")
                            .arg(u)
                            .arg(t);
            chip.helpParagraph = l10n.pick("The processor did not confirm zeroing %1 of %2 channel(s). The app does "
                                           "not measure until the zeroing confirms.",
                                           "El procesador no confirmó el cero de %1 de %2 canal(es). La app no mide "
                                           "hasta que el cero se confirme.",
                                           "O processador não confirmou o zeramento de %1 de %2 canal(is). O app não "
                                           "mede até o zeramento confirmar.")
                                     .arg(u)
                                     .arg(t);
        } else {
            // The key differs from the unconfirmed case while the help key is shared, so the two
            // states can be told apart by key.
            chip.key = QStringLiteral("ai_level_prep_confirmed");
            chip.text = l10n.pick("Processor zeroed: %1 channels", "Procesador en cero: %1 canales",
                                  "Processador zerado: %1 canais")
                            .arg(z);
            chip.helpParagraph = l10n.pick("Processor zeroed: %1 channel(s) confirmed — gain 0, delay 0, normal "
                                           "polarity, filters open",
                                           "Procesador en cero: %1 canal(es) confirmados; ganancia 0, retardo 0, "
                                           "polaridad normal, filtros abiertos",
                                           "Processador zerado: %1 canal(is) confirmados — ganho 0, atraso 0, "
                                           "polaridade normal, filtros abertos")
                                     .arg(z);
        }
        chips << chip;
    }
    if (std::optional<LevelStatusChip> mic = micChip(l10n, state.mic)) chips << *mic;
    // This chip has no help key, title or paragraph, since its text already says everything. A
    // sweep goes without it because there the user sets the volume at the source.
    if (measuresThroughInterface(state))
        chips << LevelStatusChip{LineIconKind::lock,
                                 l10n.pick("Do not touch the interface output volume again",
                                           "No vuelvas a tocar el volumen de salida de la interfaz",
                                           "Não mexa mais no volume de saída da interface"),
                                 InfoChipTone::info,
                                 "ai_level_output_locked",
                                 {},
                                 {},
                                 {}};
    return chips;
}

// Gives a message only when there is volume activity and a target to name. While adjusting, a
// target is enough; otherwise the activity must also be held.
std::optional<QString> masterWaitMessage(const AppLocalizations& l10n, const AiAlignmentFlowState& state,
                                         const std::optional<AsyncMutexState<double>>& activity) {
    if (!activity) return std::nullopt;
    const bool adjusting = state.levelAutoStatus == AutoLevelStatus::adjusting;
    std::optional<double> target = activity->target;
    // Between two writes the activity may have no target, so the last known processor volume
    // stands in while adjusting. Outside of adjusting nothing stands in, and the message
    // disappears.
    if (adjusting && !target) target = state.levelMasterDb;
    if (!target || (!adjusting && !activity->held)) return std::nullopt;
    const QString t = dbText(*target);
    // While adjusting, the message mentions neither the confirmation nor the queue.
    if (adjusting)
        return l10n.pick("Adjusting the processor volume: %1 dB", "Ajustando el volumen del procesador: %1 dB",
                         "Ajustando o volume do processador: %1 dB")
            .arg(t);
    const QString waiting = l10n.pick("Waiting for the processor to confirm the master volume: %1 dB",
                                      "Esperando que el procesador confirme el volumen maestro: %1 dB",
                                      "Aguardando o processador confirmar o volume master: %1 dB")
                                .arg(t);
    if (activity->waiting == 0) return waiting;
    // Only the suffix goes through this arg(); the volume was filled in before. With a queue of 2,
    // " · 2 queued" is added to the waiting text.
    return waiting + l10n.pick(" · %1 queued", " · %1 en cola", " · %1 na fila").arg(activity->waiting);
}

}  // namespace level_setup

}  // namespace quorvalen
