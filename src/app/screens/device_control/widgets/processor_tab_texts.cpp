/*
 * Supplies the wording of the processor tabs, handing each text in three languages to one shared
 * picker that chooses by widget. Nothing is cached, so a text has to be fetched again after a
 * language change.
 */
#include "screens/device_control/widgets/processor_tab_texts.h"

#include "l10n/widget_texts.h"

namespace quorvalen::processor_tab_texts {

namespace {
// Takes the texts in the order English, Spanish, Portuguese. All are plain strings, so a swapped
// pair would compile and show the wrong language.
constexpr auto pick = pickText;
}  // namespace

QString master(const QWidget* w) { return pick(w, "Master", "Principal", "Mestre"); }
QString masterLocked(const QWidget* w) {
    return pick(w,
                "The working volume step is using the master now — adjust it with the step's slider, or close the "
                "step to change it here.",
                "El paso de volumen de trabajo está usando el principal ahora: ajústalo con el control del paso o "
                "cierra el paso para cambiarlo aquí.",
                "A etapa de volume de trabalho está usando o mestre agora — ajuste no controle da etapa ou feche a "
                "etapa para mudar aqui.");
}
// Ends in a space because a value is meant to follow directly; maximumDelay() does the same, and
// queued() starts with a space to be appended.
QString masterWaiting(const QWidget* w) {
    return pick(w, "Waiting for the processor to confirm the master volume: ",
                "Esperando que el procesador confirme el volumen principal: ",
                "Aguardando o processador confirmar o volume mestre: ");
}
QString queued(const QWidget* w) { return pick(w, " queued", " en cola", " na fila"); }
// The same word in all three languages, so the widget is not consulted.
QString mute(const QWidget*) { return QStringLiteral("Mute"); }
QString noCrossover(const QWidget* w) { return pick(w, "no crossover", "sin crossover", "sem crossover"); }
QString cutFrequency(const QWidget* w) { return pick(w, "Cut frequency", "Frecuencia de corte", "Frequência de corte"); }
QString highPassTitle(const QWidget* w) { return pick(w, "HPF (high-pass)", "HPF (paso alto)", "HPF (passa-alta)"); }
QString lowPassTitle(const QWidget* w) { return pick(w, "LPF (low-pass)", "LPF (paso bajo)", "LPF (passa-baixa)"); }
QString resetCrossover(const QWidget* w) { return pick(w, "Reset crossover", "Reiniciar crossover", "Resetar crossover"); }
QString maximumDelay(const QWidget* w) {
    return pick(w, "Maximum delay on this model: ", "Retardo máximo en este modelo: ", "Atraso máximo neste modelo: ");
}

}  // namespace quorvalen::processor_tab_texts
