/*
 * Supplies the user messages for searching, connecting and reading, each in English, Spanish and
 * Portuguese, and picks one by the active language at the moment of the call. Failures reach their
 * text in two ways: by the kind of a ProcessorLinkError, or, for transport errors and other
 * exceptions, by fragments of the printed message. What matches neither ends in a general text, so
 * a caller gets a message for an unknown failure too.
 */
#include "screens/device_control/services/device_control_texts.h"

#include "l10n/app_localizations.h"

namespace quorvalen::device_control_texts {

namespace {
// The texts are filled in by position, in the order English, Spanish, Portuguese. Swapped entries
// would still compile and show the wrong language.
struct Text {
    const char* en;
    const char* es;
    const char* pt;
};

// In the application's active language.
QString pick(const Text& text) {
    // The literals hold accented letters as UTF-8 bytes, so they are decoded explicitly. The
    // language is looked up on each call, and a change therefore applies to the next message.
    return currentL10n().pick(QString::fromUtf8(text.en), QString::fromUtf8(text.es), QString::fromUtf8(text.pt));
}

const Text kPermission{"Bluetooth permission was denied. Allow Nearby devices in system settings and search again.",
                       "Se denegó el permiso de Bluetooth. Autoriza Dispositivos cercanos en los ajustes y vuelve a buscar.",
                       "Permissão de Bluetooth negada. Autorize Dispositivos próximos nas configurações e procure de novo."};
// Concerns the app's permission, whereas kLocationOff is for location being switched off on the
// whole device; the user has to act in a different place.
const Text kLocationPermission{"Location permission was denied. Allow Location in system settings and search again.",
                               "Se denegó el permiso de ubicación. Autoriza Ubicación en los ajustes y vuelve a buscar.",
                               "Permissão de localização negada. Autorize Localização nas configurações e procure de novo."};
const Text kNotAuthorized{"The app is not allowed to use Bluetooth. Allow it in Settings and search again.",
                          "La app no tiene permiso de Bluetooth. Autorízalo en Ajustes y vuelve a buscar.",
                          "O app está sem permissão de Bluetooth. Autorize nos Ajustes e procure de novo."};
const Text kOff{"Bluetooth is turned off. Turn it on and search again.",
                "El Bluetooth está apagado. Enciéndelo y vuelve a buscar.",
                "O Bluetooth está desligado. Ligue-o e procure de novo."};
const Text kLocationOff{"Turn on device location to scan over Bluetooth on this Android version.",
                        "Activa la ubicación del dispositivo para buscar por Bluetooth en esta versión de Android.",
                        "Ative a localização do aparelho para procurar por Bluetooth nesta versão do Android."};
const Text kUnavailable{"Bluetooth Low Energy is not available on this device.",
                        "Bluetooth Low Energy no está disponible en este dispositivo.",
                        "Este aparelho não tem Bluetooth Low Energy disponível."};
const Text kScanFailed{"Could not search for the processor over Bluetooth. Try again.",
                       "No fue posible buscar el procesador por Bluetooth. Inténtalo de nuevo.",
                       "Não foi possível procurar o processador por Bluetooth. Tente de novo."};
const Text kNotAProcessor{"This device did not respond like an Tolvar processor. Check the model.",
                          "Este equipo no respondió como un procesador Tolvar. Revisa el modelo.",
                          "Este aparelho não respondeu como um processador Tolvar. Confira o modelo."};
const Text kTooSlow{"The processor took too long to answer. Move closer and try again.",
                    "El procesador tardó en responder. Acércate al equipo e inténtalo de nuevo.",
                    "O processador demorou a responder. Aproxime o aparelho e tente de novo."};
const Text kCannotTalk{"Could not talk to the processor. Try reconnecting.",
                       "No fue posible comunicarse con el procesador. Intenta reconectar.",
                       "Não foi possível falar com o processador. Tente reconectar."};
}  // namespace

// Kinds are listed without a default branch, which lets a compiler with switch warnings point out
// a newly added kind.
QString searchFailure(ProcessorLinkErrorKind kind) {
    switch (kind) {
        case ProcessorLinkErrorKind::permissionDenied: return pick(kPermission);
        case ProcessorLinkErrorKind::locationPermissionDenied: return pick(kLocationPermission);
        case ProcessorLinkErrorKind::bluetoothNotAuthorized: return pick(kNotAuthorized);
        case ProcessorLinkErrorKind::bluetoothOff: return pick(kOff);
        case ProcessorLinkErrorKind::locationServicesOff: return pick(kLocationOff);
        case ProcessorLinkErrorKind::bluetoothUnavailable: return pick(kUnavailable);
        // Transport has no search text of its own and shares the scan one. The human function
        // never passes this kind here, because it chooses a text for transport itself.
        case ProcessorLinkErrorKind::transport:
        case ProcessorLinkErrorKind::scanFailed: return pick(kScanFailed);
    }
    // Reached only by a value outside the listed kinds.
    return pick(kScanFailed);
}

QString modelNotControllable() {
    return pick({"Processor control works only with Nimbra Lumetra and Sarvik.",
                 "El control del procesador funciona solo con Nimbra Lumetra y Sarvik.",
                 "O controle do processador funciona somente com Nimbra Lumetra e Sarvik."});
}

QString connectFailed() {
    return pick({"Could not connect to the processor.", "No fue posible conectar al procesador.",
                 "Não foi possível conectar ao processador."});
}

// The sentence tells the user that a new search is under way, but nothing here starts one, so it
// fits only where the caller does.
QString processorDropped() {
    return pick({"The processor disconnected. Searching again…", "El procesador se desconectó. Buscando de nuevo…",
                 "O processador se desconectou. Procurando de novo…"});
}

// The typed kind is tried first because it is exact. A transport error falls through to the text
// tests below, as its kind does not say what went wrong.
QString human(const std::exception& failure) {
    if (const auto* linkError = dynamic_cast<const ProcessorLinkError*>(&failure)) {
        if (linkError->kind() != ProcessorLinkErrorKind::transport) return searchFailure(linkError->kind());
    }
    const QString printed = QString::fromUtf8(failure.what());
    // These fragments are matched against the exception's own Portuguese wording, whatever
    // language the user has chosen. Rewording a thrown message would silently turn its specific
    // advice into kCannotTalk. For example, a message containing "tempo esgotado" gives kTooSlow;
    // if both fragments occur, this first test wins.
    if (printed.contains(QString::fromUtf8("serviço fff0"))) return pick(kNotAProcessor);
    if (printed.contains(QStringLiteral("tempo esgotado"))) return pick(kTooSlow);
    return pick(kCannotTalk);
}

// Rethrowing recovers the exception's real type, so the overload above can still recognise a
// ProcessorLinkError.
QString human(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return human(error);
    } catch (...) {
    }
    // Anything thrown that does not derive from std::exception has no message to inspect and ends
    // here.
    return pick(kCannotTalk);
}

QString blockLabel(const QString& command) {
    // Built once, on the first call. It keeps all three languages rather than a picked text, so
    // labels still follow a later change of language.
    static const std::pair<const char*, Text> labels[] = {
        {"K;", {"Mute", "Mute", "Mute"}},
        {"E;", {"Gain", "Ganancia", "Ganho"}},
        {"N;", {"HPF (high-pass)", "HPF (paso alto)", "HPF (passa-alta)"}},
        {"O;", {"HPF slope", "Pend. HPF", "HPF incl."}},
        {"Q;", {"LPF (low-pass)", "LPF (paso bajo)", "LPF (passa-baixa)"}},
        {"R;", {"LPF slope", "Pend. LPF", "LPF incl."}},
        {"F;", {"Delay", "Delay", "Delay"}},
        {"J;", {"Polarity", "Polaridad", "Polaridade"}},
        {"X;", {"Master", "Principal", "Principal"}},
    };
    // The whole command must match, semicolon included: "E;" gives the gain label, while "E" comes
    // back unchanged.
    for (const auto& [block, text] : labels)
        if (command == QLatin1String(block)) return pick(text);
    return command;
}

QString blockCorrupted(const QString& command) {
    // The label is already in the active language, so it can be placed in all three sentences;
    // only the one in that same language is returned.
    const QString label = blockLabel(command);
    return currentL10n().pick(
        QStringLiteral("The processor answered ") + label + QStringLiteral(" corrupted. Move closer and try reconnecting."),
        QString::fromUtf8("El procesador respondió ") + label +
            QString::fromUtf8(" de forma corrupta. Acerca el aparato e intenta reconectar."),
        QString::fromUtf8("O processador respondeu ") + label +
            QString::fromUtf8(" de forma corrompida. Aproxime o aparelho e tente reconectar."));
}

}  // namespace quorvalen::device_control_texts
