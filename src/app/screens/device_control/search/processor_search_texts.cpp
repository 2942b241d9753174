#include "screens/device_control/search/processor_search_texts.h"

#include "l10n/widget_texts.h"

namespace quorvalen::processor_search_texts {

namespace {
constexpr auto pick = pickText;
}  // namespace

QString searching(const QWidget* w) {
    return pick(w, "Searching for the processor…", "Buscando el procesador…", "Procurando o processador…");
}
QString processorsFound(const QWidget* w) {
    return pick(w, "Processors found", "Procesadores encontrados", "Processadores encontrados");
}
QString tolvarProcessor(const QWidget* w) { return pick(w, "Tolvar processor", "Procesador Tolvar", "Processador Tolvar"); }
QString controlOnly(const QWidget* w) {
    return pick(w, "Control only with Nimbra Lumetra and Sarvik", "Control solo con Nimbra Lumetra y Sarvik",
                "Controle apenas com Nimbra Lumetra e Sarvik");
}
QString connect(const QWidget* w) { return pick(w, "Connect", "Conectar", "Conectar"); }
QString searchAgain(const QWidget* w) { return pick(w, "Search again", "Buscar de nuevo", "Procurar de novo"); }
QString noProcessorFound(const QWidget* w) {
    return pick(w, "No processor found", "No se encontró ningún procesador", "Nenhum processador encontrado");
}
QString otherDeviceTitle(const QWidget* w) {
    return pick(w, "Connected to another device?", "¿Conectado a otro dispositivo?", "Conectado a outro aparelho?");
}
QString otherDeviceHint(const QWidget* w) {
    return pick(w, "Close the app on it or turn its Bluetooth off.", "Cierra la app en él o apaga su Bluetooth.",
                "Feche o app nele ou desligue o Bluetooth dele.");
}
QString offOrFarTitle(const QWidget* w) {
    return pick(w, "Turned off or out of range?", "¿Apagado o fuera de alcance?", "Desligado ou fora de alcance?");
}
QString offOrFarHint(const QWidget* w) {
    return pick(w, "Turn the processor on and move closer.", "Enciende el procesador y acércate.",
                "Ligue o processador e aproxime-se.");
}
QString couldNotConnect(const QWidget* w) {
    return pick(w, "Could not connect to the processor.", "No se pudo conectar al procesador.",
                "Não foi possível conectar ao processador.");
}
QString connecting(const QWidget* w) { return pick(w, "Connecting…", "Conectando…", "Conectando…"); }
QString readingProcessor(const QWidget* w) {
    return pick(w, "Reading the processor…", "Leyendo el procesador…", "Lendo o processador…");
}
QString forgetTooltip(const QWidget* w) {
    return pick(w, "Password saved — forget", "Contraseña guardada: olvidar", "Senha salva — esquecer");
}
QString forgetTitle(const QWidget* w) {
    return pick(w, "Forget the password?", "¿Olvidar la contraseña?", "Esquecer a senha?");
}
QString forgetText(const QWidget* w, const QString& modelName) {
    return pick(w, "The saved password for ", "Se borrará la contraseña guardada de ", "A senha salva de ") + modelName +
           pick(w, " will be erased. On the next connection the app will ask you to set a new one.",
                ". En la próxima conexión la app te pedirá una nueva.",
                " será apagada. Na próxima conexão o app pedirá uma nova.");
}
QString forget(const QWidget* w) { return pick(w, "Forget", "Olvidar", "Esquecer"); }
QString cancel(const QWidget* w) { return pick(w, "Cancel", "Cancelar", "Cancelar"); }
QString setPassword(const QWidget* w) { return pick(w, "Set the password", "Define la contraseña", "Defina a senha"); }
QString connectionPassword(const QWidget* w) {
    return pick(w, "Connection password", "Contraseña de conexión", "Senha de conexão");
}
QString setPasswordText(const QWidget* w, const QString& modelName) {
    return modelName + pick(w, " has no password yet. The one you set now becomes the password for future connections.",
                            " aún no tiene contraseña. La que definas ahora será la contraseña de las próximas "
                            "conexiones.",
                            " ainda não tem senha. A que você definir agora será a senha das próximas conexões.");
}
QString enterPasswordText(const QWidget* w, const QString& modelName) {
    return pick(w, "Enter the access password for ", "Introduce la contraseña de acceso de ",
                "Digite a senha de acesso de ") +
           modelName + QStringLiteral(".");
}
QString continueLabel(const QWidget* w) { return pick(w, "Continue", "Continuar", "Continuar"); }

// Processor control screen.
QString controlTitle(const QWidget* w) {
    return pick(w, "Processor control", "Control del procesador", "Controle do processador");
}
QString reread(const QWidget* w) { return pick(w, "Re-read", "Releer", "Reler"); }
QString onlyLumetraAndSarvik(const QWidget* w) {
    return pick(w, "Processor control works only with Nimbra Lumetra and Sarvik.",
                "El control del procesador funciona solo con Nimbra Lumetra y Sarvik.",
                "O controle do processador funciona somente com Nimbra Lumetra e Sarvik.");
}
QString wrongPassword(const QWidget* w) {
    return pick(w, "Wrong password. Please try again.", "Contraseña incorrecta. Inténtalo de nuevo.",
                "Senha incorreta. Tente de novo.");
}
QString channelsSuffix(const QWidget* w) { return pick(w, " channels", " canales", " canais"); }
QString manualMode(const QWidget* w) { return pick(w, "Manual", "Manual", "Manual"); }
QString automaticMode(const QWidget* w) { return pick(w, "Automatic", "Automático", "Automático"); }
QString tabLabel(const QWidget* w, int index) {
    switch (index) {
        case 0: return pick(w, "Overview", "Resumen", "Visão geral");
        case 1: return pick(w, "Gain", "Ganancia", "Ganho");
        case 2: return pick(w, "Crossover", "Crossover", "Crossover");
        case 3: return pick(w, "Delay", "Delay", "Delay");
        default: return pick(w, "Phase", "Fase", "Fase");
    }
}

}  // namespace quorvalen::processor_search_texts
