/*
 * Maps an audio output's kind to an icon and a localized name, and joins that name with the device
 * name into one label. The label function gets its first part from the kind name, so a change to a
 * name shows in both. A separate lookup finds the text table for a widget. Nothing is kept between
 * calls.
 */
#include "screens/kivo_dj/widgets/kivo_output_names.h"

#include "l10n/app_localizations.h"

namespace quorvalen {

LineIconKind kivoOutputKindIcon(OutputKind kind) {
    switch (kind) {
        case OutputKind::bluetoothMusic:
        case OutputKind::bluetoothCall:
        case OutputKind::bluetoothLe:
            return LineIconKind::bluetooth;
        case OutputKind::cable:
            return LineIconKind::cable;
        case OutputKind::usbInterface:
            return LineIconKind::usb;
        case OutputKind::speaker:
            return LineIconKind::phone;
        case OutputKind::other:
            return LineIconKind::speaker;
        // Unknown leaves the switch instead of returning, so it shares the fallback below with a
        // value outside the listed ones.
        case OutputKind::unknown:
            break;
    }
    return LineIconKind::helpCircle;
}

QString kivoOutputKindName(const AppLocalizations& texts, OutputKind kind) {
    switch (kind) {
        case OutputKind::bluetoothMusic:
        case OutputKind::bluetoothCall:
        case OutputKind::bluetoothLe:
            return QStringLiteral("Bluetooth");
        case OutputKind::cable:
            return texts.pick("Cable", "Cable", "Cabo");
        case OutputKind::usbInterface:
            return texts.pick("USB interface", "Interfaz USB", "Interface USB");
        case OutputKind::speaker:
            return texts.pick("Phone speaker", "Altavoz del celular", "Alto-falante do celular");
        case OutputKind::other:
            return texts.pick("Other output", "Otra salida", "Outra saída");
        case OutputKind::unknown:
            break;
    }
    return texts.pick("Unknown output", "Salida desconocida", "Saída desconhecida");
}

QString kivoOutputLabel(const AppLocalizations& texts, const ActiveAudioOutput& output) {
    const QString kind = kivoOutputKindName(texts, output.kind);
    // A missing name and an empty one count the same, so no label ends in a bare colon. A
    // Bluetooth output named "X5" gives "Bluetooth: X5"; a speaker with that name gives only the
    // kind.
    const bool named = output.name && !output.name->isEmpty();
    if (!named || output.kind == OutputKind::speaker || output.kind == OutputKind::cable) return kind;
    return kind + QStringLiteral(": ") + *output.name;
}

const AppLocalizations& kivoTextsOf(const QWidget* widget) {
    const AppLocalizations* table = AppLocalizations::of(widget);
    return table ? *table : currentL10n();
}

}  // namespace quorvalen
