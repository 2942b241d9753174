/*
 * Supplies the panel's wording by handing pickFor the widget and the English, Spanish and
 * Portuguese strings in that order, so a swapped pair still compiles but shows the wrong language.
 */
#include "screens/device_control/quick_panel/quick_panel_texts.h"

#include "l10n/app_localizations.h"

namespace quorvalen::quick_panel_texts {

QString processor(const QWidget* w) { return pickFor(w, "Processor", "Procesador", "Processador"); }
QString reread(const QWidget* w) { return pickFor(w, "Re-read the processor", "Releer el procesador", "Reler o processador"); }
QString disconnect(const QWidget* w) { return pickFor(w, "Disconnect", "Desconectar", "Desconectar"); }
// Crossover and Delay read the same in the three languages, so they skip pickFor and ignore the
// widget. An index outside 0 to 3, negative ones included, falls through to Phase, so a caller has
// to keep its index in range.
QString tab(const QWidget* w, int index) {
    switch (index) {
        case 0: return pickFor(w, "Status", "Estado", "Status");
        case 1: return pickFor(w, "Gain", "Ganancia", "Ganho");
        case 2: return QStringLiteral("Crossover");
        case 3: return QStringLiteral("Delay");
        default: return pickFor(w, "Phase", "Fase", "Fase");
    }
}
QString masterPrefix(const QWidget* w) { return pickFor(w, "master ", "principal ", "mestre "); }
QString muted(const QWidget* w) { return pickFor(w, "muted", "mudo", "mudo"); }
QString noWayPlaying(const QWidget* w) { return pickFor(w, "No way playing", "Ninguna vía al aire", "Nenhuma via no ar"); }
QString input(const QWidget* w) { return pickFor(w, "Input", "Entrada", "Entrada"); }
QString phoneSound(const QWidget* w) { return pickFor(w, "Phone sound", "Sonido del celular", "Som do celular"); }
QString thisPhone(const QWidget* w) { return pickFor(w, "This phone", "Este celular", "Este celular"); }

}  // namespace quorvalen::quick_panel_texts
