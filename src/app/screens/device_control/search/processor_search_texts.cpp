/*
 * Holds the wording of the search, the password dialog and the control screen. Each function
 * passes its variants to pickFor() in the fixed order English, Spanish, Portuguese, and the widget
 * serves only to choose among them. The result is a plain string chosen at the moment of the call,
 * so a label keeps its old language until its owner sets the text again, as the widgets do in
 * restyle() or refresh(). Sentences with a model name are joined from pieces, whose spaces and
 * punctuation are part of the text.
 */
#include "screens/device_control/search/processor_search_texts.h"

#include "l10n/app_localizations.h"

namespace quorvalen::processor_search_texts {

QString searching(const QWidget* w) {
    return pickFor(w, "Searching for the processor…", "Buscando el procesador…", "Procurando o processador…");
}
QString processorsFound(const QWidget* w) {
    return pickFor(w, "Processors found", "Procesadores encontrados", "Processadores encontrados");
}
// Serves as the name of a processor that has neither a profile nor an advertised name; the
// connecting view uses it whenever the profile is missing.
QString tolvarProcessor(const QWidget* w) { return pickFor(w, "Tolvar processor", "Procesador Tolvar", "Processador Tolvar"); }
// Names the same models as onlyLumetraAndSarvik(), so a change to the supported models has to
// reach both texts.
QString controlOnly(const QWidget* w) {
    return pickFor(w, "Control only with Nimbra Lumetra and Sarvik", "Control solo con Nimbra Lumetra y Sarvik",
                "Controle apenas com Nimbra Lumetra e Sarvik");
}
// Shares its name with QObject::connect(), so widget code has to call it qualified, as
// texts::connect(); unqualified, the member function would be found first.
QString connect(const QWidget* w) { return pickFor(w, "Connect", "Conectar", "Conectar"); }
QString searchAgain(const QWidget* w) { return pickFor(w, "Search again", "Buscar de nuevo", "Procurar de novo"); }
// One text covers both a missing adapter and Bluetooth being off. The adjacent literals are joined
// by the compiler with nothing between them, so the space at the end of each piece is needed.
QString noAdapterHint(const QWidget* w) {
    return pickFor(w, "No Bluetooth adapter was found on this computer. Plug one in, or turn Bluetooth on in the "
                      "system settings, then search again.",
                   "No se encontró ningún adaptador Bluetooth en esta computadora. Conecta uno, o activa el "
                   "Bluetooth en los ajustes del sistema, y vuelve a buscar.",
                   "Nenhum adaptador Bluetooth foi encontrado neste computador. Conecte um, ou ative o Bluetooth "
                   "nas configurações do sistema, e procure de novo.");
}
QString noProcessorFound(const QWidget* w) {
    return pickFor(w, "No processor found", "No se encontró ningún procesador", "Nenhum processador encontrado");
}
QString otherDeviceTitle(const QWidget* w) {
    return pickFor(w, "Connected to another device?", "¿Conectado a otro dispositivo?", "Conectado a outro aparelho?");
}
// Belongs under otherDeviceTitle(): "it" means the device that the title asks about, so the hint
// isn't clear alone.
QString otherDeviceHint(const QWidget* w) {
    return pickFor(w, "Close the app on it or turn its Bluetooth off.", "Cierra la app en él o apaga su Bluetooth.",
                "Feche o app nele ou desligue o Bluetooth dele.");
}
QString offOrFarTitle(const QWidget* w) {
    return pickFor(w, "Turned off or out of range?", "¿Apagado o fuera de alcance?", "Desligado ou fora de alcance?");
}
// The two remedies answer the two causes in offOrFarTitle(), in the same order.
QString offOrFarHint(const QWidget* w) {
    return pickFor(w, "Turn the processor on and move closer.", "Enciende el procesador y acércate.",
                "Ligue o processador e aproxime-se.");
}
QString couldNotConnect(const QWidget* w) {
    return pickFor(w, "Could not connect to the processor.", "No se pudo conectar al procesador.",
                "Não foi possível conectar ao processador.");
}
QString connecting(const QWidget* w) { return pickFor(w, "Connecting…", "Conectando…", "Conectando…"); }
// Replaces connecting() in the connecting view as soon as the connection reports a progress.
QString readingProcessor(const QWidget* w) {
    return pickFor(w, "Reading the processor…", "Leyendo el procesador…", "Lendo o processador…");
}
QString forgetTooltip(const QWidget* w) {
    return pickFor(w, "Password saved — forget", "Contraseña guardada: olvidar", "Senha salva — esquecer");
}
QString forgetTitle(const QWidget* w) {
    return pickFor(w, "Forget the password?", "¿Olvidar la contraseña?", "Esquecer a senha?");
}
// The name goes between two separately picked pieces; both use the same widget, so their languages
// match. "Sarvik" gives "The saved password for Sarvik will be erased." in English, while the
// Spanish second piece starts with a full stop and so ends the sentence right after the name.
QString forgetText(const QWidget* w, const QString& modelName) {
    return pickFor(w, "The saved password for ", "Se borrará la contraseña guardada de ", "A senha salva de ") + modelName +
           pickFor(w, " will be erased. On the next connection the app will ask you to set a new one.",
                ". En la próxima conexión la app te pedirá una nueva.",
                " será apagada. Na próxima conexão o app pedirá uma nova.");
}
QString forget(const QWidget* w) { return pickFor(w, "Forget", "Olvidar", "Esquecer"); }
QString cancel(const QWidget* w) { return pickFor(w, "Cancel", "Cancelar", "Cancelar"); }
QString setPassword(const QWidget* w) { return pickFor(w, "Set the password", "Define la contraseña", "Defina a senha"); }
QString connectionPassword(const QWidget* w) {
    return pickFor(w, "Connection password", "Contraseña de conexión", "Senha de conexão");
}
// The name opens the sentence in all three languages, so only one piece is picked, and it has to
// begin with a space.
QString setPasswordText(const QWidget* w, const QString& modelName) {
    return modelName + pickFor(w, " has no password yet. The one you set now becomes the password for future connections.",
                            " aún no tiene contraseña. La que definas ahora será la contraseña de las próximas "
                            "conexiones.",
                            " ainda não tem senha. A que você definir agora será a senha das próximas conexões.");
}
// Here the name comes last in all three languages, so the full stop can be shared and is added
// once at the end.
QString enterPasswordText(const QWidget* w, const QString& modelName) {
    return pickFor(w, "Enter the access password for ", "Introduce la contraseña de acceso de ",
                "Digite a senha de acesso de ") +
           modelName + QStringLiteral(".");
}
// Can't be named after its English text, since continue is a C++ keyword.
QString continueLabel(const QWidget* w) { return pickFor(w, "Continue", "Continuar", "Continuar"); }

// Processor control screen.
QString controlTitle(const QWidget* w) {
    return pickFor(w, "Processor control", "Control del procesador", "Controle do processador");
}
QString reread(const QWidget* w) { return pickFor(w, "Re-read", "Releer", "Reler"); }
QString onlyLumetraAndSarvik(const QWidget* w) {
    return pickFor(w, "Processor control works only with Nimbra Lumetra and Sarvik.",
                "El control del procesador funciona solo con Nimbra Lumetra y Sarvik.",
                "O controle do processador funciona somente com Nimbra Lumetra e Sarvik.");
}
QString wrongPassword(const QWidget* w) {
    return pickFor(w, "Wrong password. Please try again.", "Contraseña incorrecta. Inténtalo de nuevo.",
                "Senha incorreta. Tente de novo.");
}
// The leading space is part of the text, so the caller appends it straight to the number: 4
// becomes "4 channels".
QString channelsSuffix(const QWidget* w) { return pickFor(w, " channels", " canales", " canais"); }
QString manualMode(const QWidget* w) { return pickFor(w, "Manual", "Manual", "Manual"); }
QString automaticMode(const QWidget* w) { return pickFor(w, "Automatic", "Automático", "Automático"); }
// The numbers must follow the order of the tabs. The default branch serves 4 but also catches
// whatever else is passed, so -1 or 9 would read "Phase" as well; a further tab needs its own case
// here or it gets that label too.
QString tabLabel(const QWidget* w, int index) {
    switch (index) {
        case 0: return pickFor(w, "Overview", "Resumen", "Visão geral");
        case 1: return pickFor(w, "Gain", "Ganancia", "Ganho");
        case 2: return pickFor(w, "Crossover", "Crossover", "Crossover");
        case 3: return pickFor(w, "Delay", "Delay", "Delay");
        default: return pickFor(w, "Phase", "Fase", "Fase");
    }
}

}  // namespace quorvalen::processor_search_texts
