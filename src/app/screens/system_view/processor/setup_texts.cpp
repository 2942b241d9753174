/*
 * Holds the setup screen's wording, one function for each text. Every function hands its English,
 * Spanish and Portuguese versions, in that order, to pickFor, which chooses by the widget. A new
 * text must keep that order, or users get the wrong language.
 */
#include "screens/system_view/processor/setup_texts.h"

#include "l10n/app_localizations.h"

namespace quorvalen::setup_texts {

QString buildTheSystem(const QWidget* w) { return pickFor(w, "Build the system", "Armar el sistema", "Montar o sistema"); }
QString connecting(const QWidget* w) { return pickFor(w, "Connecting…", "Conectando…", "Conectando…"); }
QString processor(const QWidget* w) { return pickFor(w, "Processor", "Procesador", "Processador"); }
// Inside a QObject class the plain name finds QObject::disconnect first, so callers there must
// write setup_texts::disconnect.
QString disconnect(const QWidget* w) { return pickFor(w, "Disconnect", "Desconectar", "Desconectar"); }
QString system(const QWidget* w) { return pickFor(w, "System", "Sistema", "Sistema"); }
QString savedSettings(const QWidget* w) {
    return pickFor(w, "Saved settings", "Configuraciones guardadas", "Configurações salvas");
}
QString inputEqualizer(const QWidget* w) {
    return pickFor(w, "Input equalizer", "Ecualizador de entrada", "Equalizador de entrada");
}
QString input(const QWidget* w) { return pickFor(w, "Input", "Entrada", "Entrada"); }
// Says that zeroing stopped, unlike volumeLowered, which reports that zeroing itself brought the
// volume down.
QString volumeNotDown(const QWidget* w) {
    return pickFor(w, "The main volume did not stay at its minimum: zeroing stopped",
                   "El volumen general no quedó al mínimo: la puesta a cero se detuvo",
                   "O volume geral não ficou no mínimo: o zerar parou");
}
QString volumeLowered(const QWidget* w) {
    return pickFor(w, "Main volume at its minimum: zeroing lowered it",
                   "Volumen general al mínimo: lo bajó la puesta a cero", "Volume geral no mínimo: o zerar baixou");
}
// The trailing space belongs to the text in all three languages, so that a number appended to it
// stands apart.
QString output(const QWidget* w) { return pickFor(w, "Output ", "Salida ", "Saída "); }
QString gain(const QWidget* w) { return pickFor(w, "Gain", "Ganancia", "Ganho"); }
// The abbreviation stays the same in each language and only the words in brackets are translated;
// lowPass does likewise.
QString highPass(const QWidget* w) { return pickFor(w, "HPF (high-pass)", "HPF (paso alto)", "HPF (passa-alta)"); }
QString lowPass(const QWidget* w) { return pickFor(w, "LPF (low-pass)", "LPF (paso bajo)", "LPF (passa-baixa)"); }
QString delay(const QWidget* w) { return pickFor(w, "Delay", "Delay", "Delay"); }
QString master(const QWidget* w) { return pickFor(w, "Master", "Principal", "Principal"); }
// Neighbouring literals are joined with nothing between them, so each piece that continues on the
// next line has to end with its own space.
QString masterLocked(const QWidget* w) {
    return pickFor(w,
                   "The working volume step is using the master now — adjust it with the step's slider, or close "
                   "the step to change it here.",
                   "El volumen de trabajo está usando el master ahora — ajústelo con el control de la etapa o "
                   "cierre la etapa para cambiarlo aquí.",
                   "O volume de trabalho está usando o master agora — ajuste pelo slider da etapa ou feche a etapa "
                   "para mexer aqui.");
}
QString declarationNotKept(const QWidget* w) {
    return pickFor(w, "The system was not saved. Try again.", "No se guardó el sistema. Inténtelo de nuevo.",
                   "O sistema não foi salvo. Tente de novo.");
}

}  // namespace quorvalen::setup_texts
