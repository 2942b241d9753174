/*
 * Supplies the automatic mode's wording in English, Spanish and Portuguese, plus the display name
 * of a way. Each text function passes its variants to pickFor() along with the asking widget.
 * Nothing is stored here, so views have to call again on a language change, which they do from
 * their refresh(). Some texts are fragments with a leading or trailing space, to be joined to a
 * number or list.
 */
#include "screens/device_control/widgets/auto_texts.h"

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/ai_alignment_flow_state.h"

namespace quorvalen {

// The label comes from the way's position in the list, not from its id, so reordering vias changes
// it. The first match wins, and an id that isn't found, or an empty list, returns the id itself.
QString planViaLabel(const std::vector<ViaTarget>& vias, const QString& viaId) {
    for (size_t i = 0; i < vias.size(); ++i)
        if (vias[i].viaId == viaId) return viaLabelAt(int(i));
    return viaId;
}

namespace auto_texts {

QString noPlanTitle(const QWidget* w) {
    // The order is English, Spanish, Portuguese. All three are plain literals, so swapped ones
    // would still compile and show the wrong language.
    return pickFor(w, "No alignment ready to apply", "No hay una alineación lista para aplicar",
                   "Nenhum alinhamento pronto para aplicar");
}
QString noPlanText(const QWidget* w) {
    return pickFor(w,
                   "Run an AI-assisted alignment. When it finishes, the result appears here to be applied to the "
                   "processor step by step.",
                   "Haz una alineación asistida por IA. Cuando termine, el resultado aparecerá aquí para aplicarlo al "
                   "procesador paso a paso.",
                   "Faça um alinhamento assistido por IA. Quando terminar, o resultado aparece aqui para ser aplicado "
                   "ao processador passo a passo.");
}
QString mappingTitle(const QWidget* w) {
    return pickFor(w, "Where is each way connected?", "¿Dónde está conectada cada vía?", "Onde cada via está ligada?");
}
QString mappingText(const QWidget* w) {
    return pickFor(w, "Tap the processor channels that feed each way. A channel can belong to only one way.",
                   "Toca los canales del procesador que alimentan cada vía. Un canal solo puede pertenecer a una vía.",
                   "Toque nos canais do processador que alimentam cada via. Um canal só pode pertencer a uma via.");
}
QString noChannel(const QWidget* w) { return pickFor(w, "no channel", "sin canal", "sem canal"); }
QString refusedTitle(const QWidget* w) {
    return pickFor(w, "This plan cannot be applied", "Este plan no se puede aplicar", "Este plano não pode ser aplicado");
}
QString warningsTitle(const QWidget* w) {
    return pickFor(w, "The device cannot do exactly this", "El equipo no puede hacer exactamente esto",
                   "O aparelho não consegue fazer exatamente isto");
}
QString start(const QWidget* w) { return pickFor(w, "Start", "Empezar", "Começar"); }
// Ends in a colon and a space, ready for the names to be appended.
QString missingWays(const QWidget* w) { return pickFor(w, "Missing ways: ", "Faltan vías: ", "Faltam vias: "); }
QString nothingToDo(const QWidget* w) {
    return pickFor(w, "The processor already matches the plan. Nothing to change here.",
                   "El procesador ya coincide con el plan. No hay nada que cambiar aquí.",
                   "O processador já está de acordo com o plano. Nada a mudar aqui.");
}
QString skip(const QWidget* w) { return pickFor(w, "Skip", "Omitir", "Pular"); }
// The trailing space separates the word from the number of writes that StepsView adds; without it
// the button would read "Apply3".
QString apply(const QWidget* w) { return pickFor(w, "Apply ", "Aplicar ", "Aplicar "); }
QString nextStep(const QWidget* w) { return pickFor(w, "Next step", "Siguiente paso", "Próximo passo"); }
// Title for a restore that did not complete; DoneView shows it without a text below.
QString restoreIncomplete(const QWidget* w) {
    return pickFor(w, "Restore incomplete", "Restauración incompleta", "Restauração incompleta");
}
QString applied(const QWidget* w) { return pickFor(w, "Alignment applied", "Alineación aplicada", "Alinhamento aplicado"); }
// The number comes first in all three languages, so the fragments start with a space: 12 gives "12
// settings written and confirmed on the processor."
QString appliedText(const QWidget* w, int ok) {
    return QString::number(ok) + pickFor(w, " settings written and confirmed on the processor.",
                                         " ajustes escritos y confirmados en el procesador.",
                                         " ajustes escritos e confirmados no processador.");
}
QString pending(const QWidget* w) {
    return pickFor(w, "Finished with pending items", "Terminado con pendientes", "Concluído com pendências");
}
// Joined from two counts: ok = 10 and failed = 2 give "10 settings confirmed, 2 not confirmed."
// followed by the advice. Both are ints, so callers must keep the order.
QString pendingText(const QWidget* w, int ok, int failed) {
    return QString::number(ok) + pickFor(w, " settings confirmed, ", " ajustes confirmados, ", " ajustes confirmados, ") +
           QString::number(failed) +
           pickFor(w, " not confirmed. Check those channels in manual mode.",
                   " sin confirmar. Revisa esos canales en el modo manual.",
                   " não confirmados. Confira esses canais no modo manual.");
}
// Label of the restore button, which DoneView shows only while the controller has a backup.
QString restorePrevious(const QWidget* w) {
    return pickFor(w, "Restore the previous settings", "Restaurar la configuración anterior",
                   "Restaurar a configuração anterior");
}

}  // namespace auto_texts
}  // namespace quorvalen
