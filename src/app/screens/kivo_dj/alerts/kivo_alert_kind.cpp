/*
 * Decides which alerts the output readings call for and gives each kind its words, icon and key
 * name. kivoActiveAlerts() derives the list from the current values alone, and
 * KivoAlertDismissals::visible() then takes out what the user has closed. A dismissal lasts as
 * long as its alert stays active.
 */
#include "screens/kivo_dj/alerts/kivo_alert_kind.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

QString KivoAlertKinds::text(KivoAlertKind kind, const QWidget* w) {
    switch (kind) {
        case KivoAlertKind::bluetoothLost:
            return pickFor(w, "THE SPEAKER DISCONNECTED", "LA CAJA SE DESCONECTÓ", "A CAIXA DESCONECTOU");
        case KivoAlertKind::cableLost: return pickFor(w, "THE CABLE CAME OUT", "SE SALIÓ EL CABLE", "O CABO SAIU");
        case KivoAlertKind::interfaceLost:
            return pickFor(w, "THE INTERFACE CAME OUT", "SE DESCONECTÓ LA INTERFAZ", "A INTERFACE SAIU");
        case KivoAlertKind::outputStopped: return pickFor(w, "THE SOUND STOPPED", "EL SONIDO SE DETUVO", "O SOM PAROU");
        case KivoAlertKind::outputLost: return pickFor(w, "THE OUTPUT DROPPED", "SE CAYÓ LA SALIDA", "A SAÍDA CAIU");
        case KivoAlertKind::interrupted:
            return pickFor(w, "A CALL OR ALARM STOPPED THE SOUND", "UNA LLAMADA O ALARMA DETUVO EL SONIDO",
                           "UMA LIGAÇÃO OU ALARME PAROU O SOM");
        case KivoAlertKind::outputChanged: return pickFor(w, "THE OUTPUT CHANGED", "CAMBIÓ LA SALIDA", "A SAÍDA MUDOU");
        case KivoAlertKind::splitterOff:
            return pickFor(w, "THE SPLITTER WAS TURNED OFF", "SE APAGÓ EL DIVISOR", "O DIVISOR FOI DESLIGADO");
    }
    // Reached just for a value outside the listed kinds, which gets an empty text.
    return {};
}

LineIconKind KivoAlertKinds::icon(KivoAlertKind kind) {
    switch (kind) {
        case KivoAlertKind::bluetoothLost: return LineIconKind::bluetoothOff;
        case KivoAlertKind::cableLost: return LineIconKind::cable;
        case KivoAlertKind::interfaceLost: return LineIconKind::usbOff;
        case KivoAlertKind::outputStopped:
        case KivoAlertKind::outputLost: return LineIconKind::speakerOff;
        case KivoAlertKind::interrupted: return LineIconKind::phoneInTalk;
        case KivoAlertKind::outputChanged:
        case KivoAlertKind::splitterOff: return LineIconKind::info;
    }
    return LineIconKind::info;
}

QString KivoAlertKinds::name(KivoAlertKind kind) {
    // Indexed by the number of the kind, so the order must match the enum's and a new kind needs
    // its entry here.
    static const char* const names[] = {"bluetoothLost", "cableLost",     "interfaceLost", "outputStopped",
                                        "outputLost",    "interrupted",   "outputChanged", "splitterOff"};
    return QString::fromLatin1(names[int(kind)]);
}

// At most one alert comes from the drop, and it leads the list: a lost cable with a changed route
// gives cableLost, then outputChanged. An interruption is not reported from here.
QList<KivoAlertKind> kivoActiveAlerts(const KivoOutputReadingValues& outputs) {
    QList<KivoAlertKind> active;
    switch (outputs.drop) {
        case OutputDrop::none: break;
        case OutputDrop::bluetoothLost: active.append(KivoAlertKind::bluetoothLost); break;
        case OutputDrop::cableLost: active.append(KivoAlertKind::cableLost); break;
        case OutputDrop::interfaceLost: active.append(KivoAlertKind::interfaceLost); break;
        case OutputDrop::outputStopped: active.append(KivoAlertKind::outputStopped); break;
        // A drop without a case of its own still raises the general alert.
        default: active.append(KivoAlertKind::outputLost); break;
    }
    if (outputs.routeChanged) active.append(KivoAlertKind::outputChanged);
    if (outputs.splitDisabledAlert) active.append(KivoAlertKind::splitterOff);
    return active;
}

// Also forgets dismissals whose alert is no longer active. Close cableLost and it stays hidden
// while the cable is out; a call made after the alert has ended erases the entry, and the next
// loss shows again.
QList<KivoAlertKind> KivoAlertDismissals::visible(const KivoOutputReadingValues& outputs) {
    const QList<KivoAlertKind> active = kivoActiveAlerts(outputs);
    for (auto it = dismissed_.begin(); it != dismissed_.end();) {
        if (active.contains(*it)) ++it;
        else it = dismissed_.erase(it);
    }
    QList<KivoAlertKind> shown;
    for (KivoAlertKind kind : active)
        if (!dismissed_.contains(kind)) shown.append(kind);
    return shown;
}

void KivoAlertDismissals::dismiss(KivoAlertKind kind) {
    // A repeated dismissal changes nothing and sends no signal.
    if (dismissed_.contains(kind)) return;
    dismissed_.insert(kind);
    emit changed();
}

}  // namespace quorvalen
