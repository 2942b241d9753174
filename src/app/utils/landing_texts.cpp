/*
 * Produces the wording the measurement app shows to its user in English, Spanish and Portuguese.
 * Most accessors build their three variants and hand them to pick(), where currentL10n() chooses
 * one; the rest return a fixed wording, reuse another accessor or ask QLocale. Numbers and outside
 * strings are joined in before that choice. The quick guide is read from two parallel tables
 * through pickGuide(), and the privacy statement is a numbered template filled from one shared set
 * of constants. No accessor changes state, so there is no call order to keep, but a string already
 * returned does not follow a later change of language: the caller has to ask again.
 */
#include "utils/landing_texts.h"

#include <QLocale>
#include <cmath>

#include "l10n/app_localizations.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {

// The order is English, Spanish, Portuguese. All three parameters have the same type, so two
// swapped arguments still compile and show the wrong language. Each variant is built in full
// before the choice is made, so nothing with a side effect belongs in the arguments. The language
// is asked for on each call and nothing is cached here.
QString pick(const QString& en, const QString& es, const QString& pt) { return currentL10n().pick(en, es, pt); }

// Deployment addresses inserted into the account texts.
QString supportAddress() { return QStringLiteral("support@quorvalen.app"); }
// The three variants of the text about Sign in with Apple share this one definition, so a single
// edit reaches them all. supportAddress() works the same way and also fills the contact line of
// the privacy statement.
QString appleAccountSite() { return QStringLiteral("https://account.apple.com"); }

// The operator's values in the privacy statement, shown as plain text.
struct PrivacyOperatorValues {
    // Begins in lower case; privacyPolicyPlaceholder() raises the first letter, because there the
    // value opens a bullet. A replacement that begins with a capital or a digit passes through
    // that step unchanged.
    QString serverHost = QStringLiteral("the provider that hosts the Quorvalen server");
    QString serverHostEs = QStringLiteral("el proveedor que aloja el servidor de Quorvalen");
    QString serverHostPt = QStringLiteral("o provedor que hospeda o servidor do Quorvalen");
    // Has no Es and Pt forms: the same text goes into whichever variant is chosen, so it must read
    // correctly in all three languages.
    QString cloudServices = QStringLiteral("Firebase (Google)");
    // The providers of the main and the fallback models, until the operator names them here.
    QString modelVendors = QStringLiteral("listed in the full policy");
    // Completes a sentence that ends in "%3.", so the value must not bring its own full stop. The
    // plural form agrees with "Proveedores", the word it refers to in the template; the Portuguese
    // one agrees with "Provedores" in the same way.
    QString modelVendorsEs = QStringLiteral("indicados en la política completa");
    QString modelVendorsPt = QStringLiteral("indicados na política completa");
    // One address for all three languages. It is the last thing in the statement and no
    // punctuation follows it there, so nothing can be mistaken for a part of the address.
    QString fullPolicyAddress = QStringLiteral("https://quorvalen.app/privacy");
};

// The values are built on the first call and then live until the program ends, so the returned
// reference stays valid. Initialisation of a local static is thread-safe in C++, and it does not
// depend on the order in which other globals are set up.
const PrivacyOperatorValues& privacyOperator() {
    static const PrivacyOperatorValues values;
    return values;
}


}  // namespace

// Writes a number in the style of the app's language, unlike fixedDecimals(), which keeps "."
// everywhere. With one decimal, 1234.56 is scaled to 12345.6, rounded to 12346 and divided back to
// 1234.6; the result is "1234.6" in English and "1234,6" where the locale uses a decimal comma.
// decimalSeparator() reports the mark used here.
QString LandingTexts::decimalValue(int decimals, double value) {
    const double scale = std::pow(10.0, decimals);
    // Rounding first makes halves go away from zero whatever the formatter does with them: 0.25 to
    // one decimal becomes 2.5, then 3, then 0.3.
    const double rounded = std::round(value * scale) / scale;
    // Made from the app's own locale tag, not from the system locale, so the decimal mark agrees
    // with the language of the surrounding texts even on a system set to another one.
    QLocale locale(currentLocaleTag());
    // Without this, English would write 1234.6 as "1,234.6", and a locale that groups with points
    // would write "1.234,6". Omitting the separator leaves the decimal mark as the only
    // punctuation in the number.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The 'f' format keeps trailing zeros, so 2.5 with two decimals still shows two digits after
    // the mark and values keep the same number of decimals.
    return locale.toString(rounded, 'f', decimals);
}

// The detail is appended exactly as it arrives and is not translated, so the sentence may start in
// the user's language and end in another. An empty detail leaves the text ending in a colon and a
// space. The other accessors that take a detail or an error string are built the same way.
QString LandingTexts::audioSessionFailed(const QString& detail) {
    return pick(QStringLiteral("Failed to configure audio: ") + detail,
                QStringLiteral("Falla al configurar audio: ") + detail,
                QStringLiteral("Falha ao configurar áudio: ") + detail);
}

// Joined with + and not with arg(), so a sequence such as "%1" inside the detail is shown
// literally and never treated as a placeholder.
QString LandingTexts::startAnalysisError(const QString& detail) {
    return pick(QStringLiteral("Error starting analysis: ") + detail,
                QStringLiteral("Error al iniciar analisis: ") + detail,
                QStringLiteral("Erro ao iniciar análise: ") + detail);
}

// No full stop is added after the detail, so a message that brings its own punctuation does not
// end in two marks. For a device search that works but finds nothing there is noInputInterface().
QString LandingTexts::loadDevicesError(const QString& detail) {
    return pick(QStringLiteral("Failed to load devices: ") + detail,
                QStringLiteral("Error al cargar dispositivos: ") + detail,
                QStringLiteral("Falha ao carregar dispositivos: ") + detail);
}

// States that the measurement has already stopped and asks for a manual restart. It therefore fits
// only once the run has ended and no automatic resume is under way.
QString LandingTexts::audioDeviceLost() {
    return pick(QStringLiteral("The audio device went away: the measurement stopped. Start again once it is back."),
                QStringLiteral("El dispositivo de audio se desconectó: la medición se detuvo. Inicie de nuevo cuando vuelva."),
                QStringLiteral("O dispositivo de áudio se desconectou: a medição parou. Inicie de novo quando ele voltar."));
}

// Unlike audioDeviceLost(), it does not ask the user to wait for the device: samples went missing
// but the interface is still there, so a new start can follow at once.
QString LandingTexts::captureGap() {
    return pick(QStringLiteral("The audio interface lost samples: the measurement stopped. Start again."),
                QStringLiteral("La interfaz de audio perdió muestras: la medición se detuvo. Inicie de nuevo."),
                QStringLiteral("A interface de áudio perdeu amostras: a medição parou. Inicie de novo."));
}

// For a start that failed with a known reason. A start that merely ran too long is reported by
// startGeneratorTimeout(), which has no detail to show.
QString LandingTexts::startGeneratorError(const QString& detail) {
    return pick(QStringLiteral("Error starting generator: ") + detail,
                QStringLiteral("Error al iniciar generador: ") + detail,
                QStringLiteral("Erro ao iniciar gerador: ") + detail);
}

QString LandingTexts::stopGeneratorError(const QString& detail) {
    return pick(QStringLiteral("Error stopping generator: ") + detail,
                QStringLiteral("Error al detener generador: ") + detail,
                QStringLiteral("Erro ao parar gerador: ") + detail);
}

// Claims that the control has been released, so it should appear only when the generator button
// accepts input again; shown earlier, it would contradict the screen.
QString LandingTexts::startGeneratorTimeout() {
    return pick(QStringLiteral("Pink Noise took too long to start. Control released."),
                QStringLiteral("Pink Noise tardo en iniciar. Control liberado."),
                QStringLiteral("Pink Noise demorou para iniciar. Controle liberado."));
}

// Reports that the stop took too long, not that the noise is silent. All it promises is that the
// control can be used again.
QString LandingTexts::stopGeneratorTimeout() {
    return pick(QStringLiteral("Pink Noise took too long to stop. Control released."),
                QStringLiteral("Pink Noise tardo en detenerse. Control liberado."),
                QStringLiteral("Pink Noise demorou para parar. Controle liberado."));
}

// The mode takes the microphone and the reference from two separate inputs, LEFT and RIGHT, so a
// mono stream cannot serve it. The text lists three things to check because each of them can leave
// the app without the second channel.
QString LandingTexts::delayStereoInputRequired() {
    return pick(QStringLiteral("TF Dual mode requires a two-channel stereo input. Check the interface, microphone permission, and device format."),
                QStringLiteral("El modo TF Dual requiere una entrada estereo de dos canales. Verifique la interfaz, el permiso de microfono y el formato del dispositivo."),
                QStringLiteral("O modo TF Dual exige uma entrada estéreo com dois canais. Verifique a interface, a permissão de microfone e o formato do dispositivo."));
}

// Covers the case where two things hold together: Windows has the interface set to one channel,
// and exclusive mode, which would have gone around that setting, did not open. The path must use
// the names Windows shows in each language, or the user will not find the setting.
QString LandingTexts::monoInterfaceOnWindows() {
    return pick(QStringLiteral("The interface is set to 1 channel in Windows and did not open in exclusive mode. In Sound, Recording, Properties, Advanced, choose 2 channels."),
                QStringLiteral("La interfaz está en 1 canal en Windows y no abrió en modo exclusivo. En Sonido, Grabación, Propiedades, Avanzado, elija 2 canales."),
                QStringLiteral("A interface está em 1 canal no Windows e não abriu em modo exclusivo. Em Som, Gravação, Propriedades, Avançado, escolha 2 canais."));
}

// The sample rate arrives as finished text, so the caller decides its decimals and its decimal
// mark; the channel count is converted here. With "44.1" and 2 the English text ends in "44.1 kHz,
// 2 channels." The noun is a fixed plural, and the one-channel case has its own text in
// monoInterfaceOnWindows().
QString LandingTexts::interfaceSharedFormatNotice(const QString& kilohertz, int channels) {
    return pick(QStringLiteral("The interface did not open in exclusive mode and runs at the Windows format: ") + kilohertz + QStringLiteral(" kHz, ") + QString::number(channels) + QStringLiteral(" channels."),
                QStringLiteral("La interfaz no abrió en modo exclusivo y está en el formato de Windows: ") + kilohertz + QStringLiteral(" kHz, ") + QString::number(channels) + QStringLiteral(" canales."),
                QStringLiteral("A interface não abriu em modo exclusivo e está no formato do Windows: ") + kilohertz + QStringLiteral(" kHz, ") + QString::number(channels) + QStringLiteral(" canais."));
}

// Announces a switch that has been made, so it belongs after the mode has changed.
// modeInfoExternalDetected() covers the same discovery but only recommends the mode. The mode's
// name stays in English in all three variants.
QString LandingTexts::autoSwitchToTfDual() {
    return pick(QStringLiteral("External interface detected — mode changed to Transfer Function."),
                QStringLiteral("Interfaz externa detectada — modo cambiado a Transfer Function."),
                QStringLiteral("Interface externa detectada — modo alterado para Transfer Function."));
}

// Tells the user to stop first, so it belongs where a change of size is refused during a run, not
// where the change is applied and the run restarted.
QString LandingTexts::fftSizeChangeRequiresStop() {
    return pick(QStringLiteral("Stop measurement before changing FFT."),
                QStringLiteral("Detenga la medicion antes de cambiar FFT."),
                QStringLiteral("Pare a medição antes de alterar a FFT."));
}

// A transfer function compares the measured signal with a reference. With the reference off there
// is nothing to compare with, so the text speaks of invalid data and not of a weak signal.
QString LandingTexts::tfInternalRefNoReference() {
    return pick(QStringLiteral("Internal reference off — TF without reference produces invalid data."),
                QStringLiteral("Referencia interna apagada — TF sin referencia no produce datos validos."),
                QStringLiteral("Referência interna desligada — TF sem referência não produz dados válidos."));
}

// For a search that completed and found nothing. A search that itself failed has
// loadDevicesError(), which carries the reason.
QString LandingTexts::noInputInterface() {
    return pick(QStringLiteral("No input interface detected."),
                QStringLiteral("No se detecto interfaz de entrada."),
                QStringLiteral("Nenhuma interface de entrada detectada."));
}

QString LandingTexts::microphoneCalibrationRemoved() {
    return pick(QStringLiteral("Calibration removed."),
                QStringLiteral("Calibracion eliminada."),
                QStringLiteral("Calibração removida."));
}

QString LandingTexts::settingsTooltip() {
    return pick(QStringLiteral("Settings"),
                QStringLiteral("Configuracion"),
                QStringLiteral("Configurações"));
}

// Goes through pick() although the three words are equal, so one language can be given its own
// word by changing a single argument. Several other accessors with identical variants follow the
// same pattern.
QString LandingTexts::okButton() {
    return pick(QStringLiteral("OK"),
                QStringLiteral("OK"),
                QStringLiteral("OK"));
}

QString LandingTexts::analysisModeLabel() {
    return pick(QStringLiteral("Analysis Mode"),
                QStringLiteral("Modo de analisis"),
                QStringLiteral("Modo de Análise"));
}

// LEFT is kept in capitals and untranslated, so it matches measurementChannelValue() and the pair
// named in analysisModeTfDual(). One channel is enough here because this mode uses no reference.
QString LandingTexts::analysisModeRtaSimple() {
    return pick(QStringLiteral("Simple RTA (LEFT only)"),
                QStringLiteral("RTA simple (solo LEFT)"),
                QStringLiteral("RTA simples (somente LEFT)"));
}

// "1 mic" marks the difference from the dual mode: the reference is the pink noise the app plays
// itself, so only the microphone needs an input. That is also why delayRequiresGenerator() exists.
QString LandingTexts::analysisModeTfInternalRef() {
    return pick(QStringLiteral("TF internal reference (1 mic)"),
                QStringLiteral("TF referencia interna (1 mic)"),
                QStringLiteral("TF referência interna (1 mic)"));
}

// Names both inputs because both are needed: LEFT carries the measurement and RIGHT the reference,
// as measurementChannelValue() and referenceChannelValue() have it.
QString LandingTexts::analysisModeTfDual() {
    return pick(QStringLiteral("TF dual (LEFT + RIGHT)"),
                QStringLiteral("TF dual (LEFT + RIGHT)"),
                QStringLiteral("TF dual (LEFT + RIGHT)"));
}

QString LandingTexts::inputInterfaceLabel() {
    return pick(QStringLiteral("Input Interface"),
                QStringLiteral("Interfaz de entrada"),
                QStringLiteral("Interface de Entrada"));
}

// The percentage is written as given, without clamping, so keeping it in range is up to the
// caller. 75 gives "Output level: 75%". The level of the delay measurement has a text of its own
// in delayMeasurementVolume().
QString LandingTexts::pinkNoiseVolume(int percent) {
    return pick(QStringLiteral("Output level: ") + QString::number(percent) + QStringLiteral("%"),
                QStringLiteral("Nivel de salida: ") + QString::number(percent) + QStringLiteral("%"),
                QStringLiteral("Nível de saída: ") + QString::number(percent) + QStringLiteral("%"));
}

QString LandingTexts::showCoherenceOverlayLabel() {
    return pick(QStringLiteral("Show coherence on chart"),
                QStringLiteral("Mostrar coherencia en grafico"),
                QStringLiteral("Exibir coerência no gráfico"));
}

QString LandingTexts::showInstantDelayOverlayLabel() {
    return pick(QStringLiteral("Show instant delay on chart"),
                QStringLiteral("Mostrar delay instantaneo en grafico"),
                QStringLiteral("Exibir delay instantâneo no gráfico"));
}

// The label names the unit in full, while secondsValue() adds the short " s" to the number itself.
// A change of unit has to reach both.
QString LandingTexts::temporalAverageLabel() {
    return pick(QStringLiteral("Temporal averaging (seconds)"),
                QStringLiteral("Promedio temporal (segundos)"),
                QStringLiteral("Média temporal (segundos)"));
}

// Shows one decimal and the same text in all three languages, with "." as the mark even where
// decimalValue() would write a comma. A value of 1.25 is scaled to 12.5, rounded to 13 and shown
// as "1.3 s".
QString LandingTexts::secondsValue(double seconds) {
    return pick(fixedDecimals(seconds, 1) + QStringLiteral(" s"),
                fixedDecimals(seconds, 1) + QStringLiteral(" s"),
                fixedDecimals(seconds, 1) + QStringLiteral(" s"));
}

// The fraction is the width of the smoothing band as a part of an octave: the larger the
// denominator, the narrower the band and the more detail the curve keeps. This is the narrowest
// width that has a label here; around 1000 Hz, a 1/48 octave reaches from about 993 to 1007 Hz.
QString LandingTexts::smoothing48() {
    return pick(QStringLiteral("1/48 octave"),
                QStringLiteral("1/48 octava"),
                QStringLiteral("1/48 oitava"));
}

QString LandingTexts::smoothing36() {
    return pick(QStringLiteral("1/36 octave"),
                QStringLiteral("1/36 octava"),
                QStringLiteral("1/36 oitava"));
}

QString LandingTexts::smoothing24() {
    return pick(QStringLiteral("1/24 octave"),
                QStringLiteral("1/24 octava"),
                QStringLiteral("1/24 oitava"));
}

QString LandingTexts::smoothing12() {
    return pick(QStringLiteral("1/12 octave"),
                QStringLiteral("1/12 octava"),
                QStringLiteral("1/12 oitava"));
}

QString LandingTexts::smoothing6() {
    return pick(QStringLiteral("1/6 octave"),
                QStringLiteral("1/6 octava"),
                QStringLiteral("1/6 oitava"));
}

// A third of an octave spans a frequency ratio of 2^(1/3), about 1.26. Centred on 1000 Hz, that is
// roughly 891 to 1122 Hz.
QString LandingTexts::smoothing3() {
    return pick(QStringLiteral("1/3 octave"),
                QStringLiteral("1/3 octava"),
                QStringLiteral("1/3 oitava"));
}

// The widest band with a label here, a full doubling of frequency: centred on 1000 Hz, about 707
// to 1414 Hz. It is written 1/1 so that it reads as one more step in the row of fractions.
QString LandingTexts::smoothing1() {
    return pick(QStringLiteral("1/1 octave"),
                QStringLiteral("1/1 octava"),
                QStringLiteral("1/1 oitava"));
}

// The choice without a band width, so it carries a word where the others carry a fraction.
QString LandingTexts::smoothingOff() {
    return pick(QStringLiteral("Off"),
                QStringLiteral("Off"),
                QStringLiteral("Desligado"));
}

QString LandingTexts::delayRealtimeHint() {
    return pick(QStringLiteral("Quick adjustment for real-time reading stability."),
                QStringLiteral("Ajuste rapido para estabilidad de lectura en tiempo real."),
                QStringLiteral("Ajuste rápido para estabilidade da leitura em tempo real."));
}

QString LandingTexts::magnitudeCurveColorLabel() {
    return pick(QStringLiteral("Magnitude curve color"),
                QStringLiteral("Color de la curva de magnitud"),
                QStringLiteral("Cor da curva de magnitude"));
}

QString LandingTexts::phaseCurveColorLabel() {
    return pick(QStringLiteral("Phase curve color"),
                QStringLiteral("Color de la curva de fase"),
                QStringLiteral("Cor da curva de fase"));
}

// One setting acts on different curves depending on the mode. In the TF modes it smooths magnitude
// and phase; in the simple RTA only magnitude, because that mode has no phase, as
// modeInfoRtaSimpleDesc() tells the user.
QString LandingTexts::tfSmoothingLabel() {
    return pick(QStringLiteral("Smoothing (TF: magnitude+phase | simple RTA: magnitude)"),
                QStringLiteral("Suavizado (TF: magnitud+fase | RTA simple: magnitud)"),
                QStringLiteral("Suavização (TF: magnitude+fase | RTA simples: magnitude)"));
}

// One of four texts that name an unmet condition for measuring the delay: analysis running, a TF
// mode selected, the generator on when the reference is internal, and a 48 kHz input. Each tells
// the user what to change, so the one shown should match the condition that failed.
QString LandingTexts::delayRequiresAnalysis() {
    return pick(QStringLiteral("Start analysis before measuring delay."),
                QStringLiteral("Inicie el analisis antes de medir el delay."),
                QStringLiteral("Inicie a análise antes de medir o delay."));
}

// Rules out the simple RTA. A delay is the time between a reference and the measured signal, and
// that mode has no reference to count from.
QString LandingTexts::delayRequiresTfMode() {
    return pick(QStringLiteral("Delay measurement requires TF Dual or TF Internal mode."),
                QStringLiteral("La medicion de delay requiere el modo TF Dual o TF Interno."),
                QStringLiteral("A medição de delay exige o modo TF Dual ou TF Interno."));
}

// Concerns the internal reference only. There the reference is the pink noise the app plays, so
// with the generator off no sound arrives that could be timed. In the dual mode the reference
// comes in through an input.
QString LandingTexts::delayRequiresGenerator() {
    return pick(QStringLiteral("Turn on Pink Noise to measure delay with the internal reference."),
                QStringLiteral("Active Pink Noise para medir el delay con la referencia interna."),
                QStringLiteral("Ligue o Pink Noise para medir o delay com referência interna."));
}

// At 48 kHz one sample lasts 1/48000 s, about 0.0208 ms, which is twice the 0.01 ms step in which
// delayAppliedResult() writes its value. The requirement concerns the input side of the interface.
QString LandingTexts::delayStrict48kRequired() {
    return pick(QStringLiteral("Delay measurement requires 48 kHz input support on this interface."),
                QStringLiteral("La medicion de delay requiere soporte de entrada a 48 kHz en esta interfaz."),
                QStringLiteral("A medição de delay exige suporte de entrada em 48 kHz nesta interface."));
}

// The general failure: no usable result, with levels and connections as the things to look at.
// When the reference is known to be missing, delayReferenceUnavailable() gives a more precise
// hint.
QString LandingTexts::delayMeasureFailed() {
    return pick(QStringLiteral("Could not measure delay. Check levels and connections."),
                QStringLiteral("No fue posible medir delay. Verifique niveles y conexiones."),
                QStringLiteral("Não foi possível medir o delay. Verifique níveis e conexões."));
}

// Narrower than delayMeasureFailed(), as it points at the reference side. The wording covers both
// TF modes, since it names the reference channel of one and the generator of the other.
QString LandingTexts::delayReferenceUnavailable() {
    return pick(QStringLiteral("Reference unavailable. Check the reference channel, generator, and input levels."),
                QStringLiteral("Referencia no disponible. Verifique el canal de referencia, el generador y los niveles de entrada."),
                QStringLiteral("Referência indisponível. Verifique o canal de referência, o gerador e os níveis de entrada."));
}

// For a measurement that did give results, but not steady ones. The advice is to repeat it, not to
// look for a fault in the cabling.
QString LandingTexts::delayMeasureUnstable() {
    return pick(QStringLiteral("Unstable delay. Measure again."),
                QStringLiteral("Delay inestable. Mida de nuevo."),
                QStringLiteral("Delay instável. Meça de novo."));
}

QString LandingTexts::delayCardTitle() {
    return pick(QStringLiteral("Delay result"),
                QStringLiteral("Resultado del delay"),
                QStringLiteral("Resultado do delay"));
}

// "Delay" is used as a loan word in the Spanish and Portuguese texts as well, so translating it
// here alone would make this title differ from the buttons and messages around it.
QString LandingTexts::manualDelayTitle() {
    return pick(QStringLiteral("Delay"),
                QStringLiteral("Delay"),
                QStringLiteral("Delay"));
}

QString LandingTexts::distanceLabel() {
    return pick(QStringLiteral("Distance"),
                QStringLiteral("Distancia"),
                QStringLiteral("Distância"));
}

// Takes finished text and only adds the unit: it neither converts nor rounds, so the caller must
// pass milliseconds. Combined with notAvailableValue() it gives "-- ms". delayAppliedResult() is
// the one that starts from seconds.
QString LandingTexts::delayMsValue(const QString& text) {
    return pick(text + QStringLiteral(" ms"),
                text + QStringLiteral(" ms"),
                text + QStringLiteral(" ms"));
}

// Adds the unit to finished text in the same way; turning a delay into metres is the caller's
// work.
QString LandingTexts::distanceMetersValue(const QString& text) {
    return pick(text + QStringLiteral(" m"),
                text + QStringLiteral(" m"),
                text + QStringLiteral(" m"));
}

QString LandingTexts::insertDelayButton() {
    return pick(QStringLiteral("Insert"),
                QStringLiteral("Insertar"),
                QStringLiteral("Inserir"));
}

// Kept apart from accountCancelButton(), so the wording in the delay panel and in the account
// dialogs can change independently.
QString LandingTexts::cancelDelayButton() {
    return pick(QStringLiteral("Cancel"),
                QStringLiteral("Cancelar"),
                QStringLiteral("Cancelar"));
}

// Expects seconds and converts to milliseconds itself. For 0.0123456 the product is 12.3456, which
// rounds to 12.35 and is shown as "12.35 ms". A caller passing milliseconds by mistake would see a
// number a thousand times too large.
QString LandingTexts::delayAppliedResult(double seconds) {
    return pick(QStringLiteral("Applied delay: ") + fixedDecimals(seconds * 1000.0, 2) + QStringLiteral(" ms"),
                QStringLiteral("Delay aplicado: ") + fixedDecimals(seconds * 1000.0, 2) + QStringLiteral(" ms"),
                QStringLiteral("Delay aplicado: ") + fixedDecimals(seconds * 1000.0, 2) + QStringLiteral(" ms"));
}

// The confirmation after the delay has been set back; the button that triggers it is labelled by
// zeroDelayShortButton().
QString LandingTexts::delayResetDone() {
    return pick(QStringLiteral("Delay reset."),
                QStringLiteral("Delay reiniciado."),
                QStringLiteral("Delay zerado."));
}

QString LandingTexts::magnitudeTitle() {
    return pick(QStringLiteral("Magnitude"),
                QStringLiteral("Magnitud"),
                QStringLiteral("Magnitude"));
}

QString LandingTexts::phaseTitle() {
    return pick(QStringLiteral("Phase"),
                QStringLiteral("Fase"),
                QStringLiteral("Fase"));
}

// The axis text carries the unit, while magnitudeTitle() is the bare name. The unit is a statement
// about the plotted numbers, so a change of scale in the chart has to change this text too.
QString LandingTexts::magnitudeAxis() {
    return pick(QStringLiteral("Magnitude (dB)"),
                QStringLiteral("Magnitud (dB)"),
                QStringLiteral("Magnitude (dB)"));
}

// The unit is abbreviated in English and written out in Spanish and Portuguese, so the three
// variants differ in length and the axis needs room for the longest one.
QString LandingTexts::phaseAxis() {
    return pick(QStringLiteral("Phase (deg)"),
                QStringLiteral("Fase (grados)"),
                QStringLiteral("Fase (graus)"));
}

QString LandingTexts::saveSnapshotsFileButton() {
    return pick(QStringLiteral("Save"),
                QStringLiteral("Guardar"),
                QStringLiteral("Salvar"));
}

QString LandingTexts::savedChartsNoData() {
    return pick(QStringLiteral("No data to save."),
                QStringLiteral("No hay datos para guardar."),
                QStringLiteral("Sem dados para salvar."));
}

// The limit of 50 is typed into the sentence and follows no constant. It also appears in
// snapshotSidebarLimitReached(), snapshotFileLoaded() and snapshotFileLoadedWithLimit(), so a new
// limit means editing four accessors in three languages each. The count reads as the total now
// kept, not the number just added: 7 gives "Saved chart (7/50)."
QString LandingTexts::savedChartsSaved(int count) {
    return pick(QStringLiteral("Saved chart (") + QString::number(count) + QStringLiteral("/50)."),
                QStringLiteral("Grafico guardado (") + QString::number(count) + QStringLiteral("/50)."),
                QStringLiteral("Gráfico salvo (") + QString::number(count) + QStringLiteral("/50)."));
}

// Concerns how many graphs are kept. How many may be drawn at the same time has a separate limit,
// in snapshotSidebarVisibleLimitReached().
QString LandingTexts::snapshotSidebarLimitReached() {
    return pick(QStringLiteral("Maximum of 50 saved graphs reached."),
                QStringLiteral("Se alcanzo el limite de 50 graficos guardados."),
                QStringLiteral("Limite de 50 gráficos salvos atingido."));
}

// Only the word, without a trailing space or a number. Whoever builds a name from it has to add
// the separator as well.
QString LandingTexts::snapshotSidebarDefaultNamePrefix() {
    return pick(QStringLiteral("Snapshot"),
                QStringLiteral("Grafico"),
                QStringLiteral("Gráfico"));
}

// The number is printed as given and nothing is added to it. It must be the one the user sees next
// to the graph; a zero-based list index would name the graph before it.
QString LandingTexts::snapshotSidebarDeleted(int number) {
    return pick(QStringLiteral("Graph ") + QString::number(number) + QStringLiteral(" deleted."),
                QStringLiteral("Grafico ") + QString::number(number) + QStringLiteral(" eliminado."),
                QStringLiteral("Gráfico ") + QString::number(number) + QStringLiteral(" excluído."));
}

// The same rule as in snapshotSidebarDeleted() applies: pass the displayed number. The text says
// "updated" without naming what changed, so it suits any edit of a graph.
QString LandingTexts::snapshotSidebarEdited(int number) {
    return pick(QStringLiteral("Graph ") + QString::number(number) + QStringLiteral(" updated."),
                QStringLiteral("Grafico ") + QString::number(number) + QStringLiteral(" actualizado."),
                QStringLiteral("Gráfico ") + QString::number(number) + QStringLiteral(" atualizado."));
}

QString LandingTexts::snapshotSidebarColorDialogError() {
    return pick(QStringLiteral("Could not open the color dialog. Try again."),
                QStringLiteral("No se pudo abrir el dialogo de color. Intente nuevamente."),
                QStringLiteral("Não foi possível abrir o diálogo de cor. Tente novamente."));
}

QString LandingTexts::snapshotSidebarColorDialogTitle() {
    return pick(QStringLiteral("Choose color"),
                QStringLiteral("Elegir color"),
                QStringLiteral("Escolher cor"));
}

// The outcome in which nothing is left for the user to do. Two further texts cover a deletion that
// leaves something open: deleteAccountErasureRequestFailed() and
// deleteAccountAppleAccessNotRevoked().
QString LandingTexts::deleteAccountDeleted() {
    return pick(QStringLiteral("Your account was deleted."),
                QStringLiteral("Su cuenta fue eliminada."),
                QStringLiteral("Sua conta foi excluída."));
}

// A partial result: the account no longer exists, but the request to erase the data on the server
// did not go out. The sentence states both halves, because a user who read only about a failure
// would try to delete an account that is already gone. The support address is the remaining way to
// ask for the erasure.
QString LandingTexts::deleteAccountErasureRequestFailed() {
    return pick(QStringLiteral("Your account was deleted, but we could not ask the server to erase your data right now. Write to ") + supportAddress() + QStringLiteral(" and we will erase it."),
                QStringLiteral("Su cuenta fue eliminada, pero no pudimos solicitar ahora la eliminación de sus datos en el servidor. Escriba a ") + supportAddress() + QStringLiteral(" y los eliminamos."),
                QStringLiteral("Sua conta foi excluída, mas não conseguimos pedir agora a exclusão dos seus dados no servidor. Escreva para ") + supportAddress() + QStringLiteral(" e nós apagamos."));
}

// Nothing has to be repeated in the app here; what remains is the entry in the user's Apple
// account, which the user can remove. The text gives two ways, on the iPhone or through the
// website, because not everyone who signs in this way has the phone at hand.
QString LandingTexts::deleteAccountAppleAccessNotRevoked() {
    // The menu names are quotations of what Apple displays in each language, not free
    // translations, so they should be checked against the device when edited. The character "›"
    // separates the levels of a menu path, as it does in the privacy statement.
    return pick(QStringLiteral("Apple still lists Quorvalen under Sign in with Apple. To remove it: on your iPhone, open the Settings app, tap your name, tap Sign in with Apple, select Quorvalen and tap Delete. Without an iPhone, sign in at ") + appleAccountSite() + QStringLiteral(" and go to Sign-In & Security › Sign in with Apple."),
                QStringLiteral("Apple todavía muestra Quorvalen en Iniciar sesión con Apple. Para quitarlo: en el iPhone, abra la app Ajustes, toque su nombre, toque Iniciar sesión con Apple, seleccione Quorvalen y toque Eliminar. Sin iPhone, inicie sesión en ") + appleAccountSite() + QStringLiteral(" y vaya a Inicio de sesión y seguridad › Iniciar sesión con Apple."),
                QStringLiteral("A Apple ainda lista o Quorvalen em “Iniciar sessão com a Apple”. Para tirar: no iPhone, abra o app Ajustes, toque no seu nome, toque em “Iniciar sessão com a Apple”, selecione o Quorvalen e toque em Apagar. Sem iPhone, entre em ") + appleAccountSite() + QStringLiteral(" e vá em “Início de sessão e segurança” › “Iniciar sessão com a Apple”."));
}

QString LandingTexts::accountCancelButton() {
    return pick(QStringLiteral("Cancel"),
                QStringLiteral("Cancel"),
                QStringLiteral("Cancelar"));
}

QString LandingTexts::accountLogoutDialogMessage() {
    return pick(QStringLiteral("Are you sure you want to log out?"),
                QStringLiteral("Are you sure you want to log out?"),
                QStringLiteral("Deseja realmente sair da conta?"));
}

// The logout texts are separate accessors although English shows "Logout" for the dialog title,
// the settings entry and the confirm button alike. Portuguese needs the difference: "Sair da
// conta" for this title, plain "Sair" for the other two.
QString LandingTexts::accountLogoutDialogTitle() {
    return pick(QStringLiteral("Logout"),
                QStringLiteral("Logout"),
                QStringLiteral("Sair da conta"));
}

QString LandingTexts::accountLogoutTitle() {
    return pick(QStringLiteral("Logout"),
                QStringLiteral("Logout"),
                QStringLiteral("Sair"));
}

// The privacy statement quotes this label in its menu path, for example "Settings › Delete
// Account". After renaming it here, the path in all three variants of the statement has to be
// adapted as well.
QString LandingTexts::deleteAccountTitle() {
    return pick(QStringLiteral("Delete Account"),
                QStringLiteral("Delete Account"),
                QStringLiteral("Excluir conta"));
}

// For a file whose content cannot be used as a calibration. Errors that come with a reason go
// through microphoneCalibrationLoadError().
QString LandingTexts::microphoneCalibrationInvalidFile() {
    return pick(QStringLiteral("Invalid calibration file."),
                QStringLiteral("Archivo de calibracion invalido."),
                QStringLiteral("Arquivo de calibração inválido."));
}

// The user's own choice, so the wording is neutral and names no failure; a calibration loaded
// earlier is not mentioned either way.
QString LandingTexts::microphoneCalibrationLoadCancelled() {
    return pick(QStringLiteral("Calibration load canceled."),
                QStringLiteral("Carga de calibracion cancelada."),
                QStringLiteral("Carregamento de calibração cancelado."));
}

// The name is shown as passed. To show a bare file name, the caller has to remove the directories
// first, since a full path would appear in full.
QString LandingTexts::microphoneCalibrationLoaded(const QString& fileName) {
    return pick(QStringLiteral("Calibration loaded: ") + fileName,
                QStringLiteral("Calibracion cargada: ") + fileName,
                QStringLiteral("Calibração carregada: ") + fileName);
}

QString LandingTexts::microphoneCalibrationLoadError(const QString& error) {
    return pick(QStringLiteral("Failed to load calibration: ") + error,
                QStringLiteral("Falla al cargar calibracion: ") + error,
                QStringLiteral("Falha ao carregar calibração: ") + error);
}

QString LandingTexts::privacyPolicyTitle() {
    return pick(QStringLiteral("Privacy Policy"),
                QStringLiteral("Política de Privacidad"),
                QStringLiteral("Política de Privacidade"));
}

QString LandingTexts::settingsCompactTabsLabel() {
    return pick(QStringLiteral("Sections"),
                QStringLiteral("Secciones"),
                QStringLiteral("Seções"));
}

// The section names are short forms for navigation. Most sections also have a longer heading of
// their own, for example "Analysis" here against "Analysis and Chart" from
// analysisSettingsTitle(), so the two have to be kept in step by hand.
QString LandingTexts::settingsSectionAccount() {
    return pick(QStringLiteral("Account"),
                QStringLiteral("Account"),
                QStringLiteral("Conta"));
}

QString LandingTexts::settingsSectionAnalysis() {
    return pick(QStringLiteral("Analysis"),
                QStringLiteral("Analisis"),
                QStringLiteral("Análise"));
}

// Also serves as the heading of its page, because appearanceSettingsTitle() returns this very
// text; an edit here changes both places.
QString LandingTexts::settingsSectionAppearance() {
    return pick(QStringLiteral("Appearance"),
                QStringLiteral("Apariencia"),
                QStringLiteral("Aparência"));
}

QString LandingTexts::settingsSectionChannels() {
    return pick(QStringLiteral("Channels"),
                QStringLiteral("Canales"),
                QStringLiteral("Canais"));
}

QString LandingTexts::settingsSectionInputs() {
    return pick(QStringLiteral("Inputs"),
                QStringLiteral("Entradas"),
                QStringLiteral("Entradas"));
}

QString LandingTexts::settingsSectionLanguage() {
    return pick(QStringLiteral("Language"),
                QStringLiteral("Idioma"),
                QStringLiteral("Idioma"));
}

QString LandingTexts::settingsSectionStability() {
    return pick(QStringLiteral("Stability"),
                QStringLiteral("Estabilidad"),
                QStringLiteral("Estabilidade"));
}

QString LandingTexts::settingsSectionVisualization() {
    return pick(QStringLiteral("Visualization"),
                QStringLiteral("Visualizacion"),
                QStringLiteral("Visualização"));
}

QString LandingTexts::themeModeDark() {
    return pick(QStringLiteral("Dark"),
                QStringLiteral("Oscuro"),
                QStringLiteral("Escuro"));
}

QString LandingTexts::themeModeLabel() {
    return pick(QStringLiteral("Application theme"),
                QStringLiteral("Tema de la aplicacion"),
                QStringLiteral("Tema do aplicativo"));
}

QString LandingTexts::themeModeLight() {
    return pick(QStringLiteral("Light"),
                QStringLiteral("Claro"),
                QStringLiteral("Claro"));
}

// Not a third look: the choice leaves light or dark to the setting of the operating system.
QString LandingTexts::themeModeSystem() {
    return pick(QStringLiteral("System"),
                QStringLiteral("Sistema"),
                QStringLiteral("Sistema"));
}

// Chart cursor card
QString LandingTexts::chartCursorCloseTooltip() {
    return pick(QStringLiteral("Close"), QStringLiteral("Cerrar"), QStringLiteral("Fechar"));
}

QString LandingTexts::chartCursorLiveLabel() {
    return pick(QStringLiteral("Live"), QStringLiteral("En vivo"), QStringLiteral("Ao vivo"));
}

QString LandingTexts::chartCursorCoherenceLabel() {
    return pick(QStringLiteral("Coherence"), QStringLiteral("Coherencia"), QStringLiteral("Coerência"));
}

// Lab top bar.
QString LandingTexts::startAnalysisButton() { return pick(QStringLiteral("Start"), QStringLiteral("Start"), QStringLiteral("Start")); }
// "Start" and "Stop" stay in English in all three variants, while the texts for the phase in
// between are translated. modeInfoStart() is a separate accessor and does translate the word, so
// an edit to one does not reach the other.
QString LandingTexts::stopAnalysisButton() { return pick(QStringLiteral("Stop"), QStringLiteral("Stop"), QStringLiteral("Stop")); }
// For the time between the press and the running state. The dots mark something still in progress;
// startAnalysisButton() and stopAnalysisButton() label the settled states on either side of it.
QString LandingTexts::startAnalysisTransitionButton() { return pick(QStringLiteral("Starting..."), QStringLiteral("Iniciando..."), QStringLiteral("Iniciando...")); }
QString LandingTexts::stopAnalysisTransitionButton() { return pick(QStringLiteral("Stopping..."), QStringLiteral("Deteniendo..."), QStringLiteral("Parando...")); }
QString LandingTexts::pinkNoiseOnButton() { return pick(QStringLiteral("Pink Noise On"), QStringLiteral("Pink Noise On"), QStringLiteral("Pink Noise On")); }
QString LandingTexts::pinkNoiseOffButton() { return pick(QStringLiteral("Pink Noise Off"), QStringLiteral("Pink Noise Off"), QStringLiteral("Pink Noise Off")); }
// The generator has transition texts of its own, since it starts and stops independently of the
// analysis. When such a phase lasts too long, startGeneratorTimeout() and stopGeneratorTimeout()
// supply the message.
QString LandingTexts::pinkNoiseStartingButton() { return pick(QStringLiteral("Pink starting..."), QStringLiteral("Pink iniciando..."), QStringLiteral("Pink iniciando...")); }
QString LandingTexts::pinkNoiseStoppingButton() { return pick(QStringLiteral("Pink stopping..."), QStringLiteral("Pink deteniendo..."), QStringLiteral("Pink parando...")); }
// Measurement and reference are the roles of the two inputs. Which physical channel has which role
// is told by measurementChannelValue() and referenceChannelValue().
QString LandingTexts::measurementLabel() { return pick(QStringLiteral("Measurement"), QStringLiteral("Medicion"), QStringLiteral("Medição")); }
QString LandingTexts::referenceLabel() { return pick(QStringLiteral("Reference"), QStringLiteral("Referencia"), QStringLiteral("Referência")); }
QString LandingTexts::delayInstantLabel() { return pick(QStringLiteral("Instant delay"), QStringLiteral("Delay instantaneo"), QStringLiteral("Delay instantâneo")); }
// Stands in where no reading exists, so a missing value cannot be mistaken for a measured zero. It
// is plain ASCII and equal in all languages.
QString LandingTexts::notAvailableValue() { return pick(QStringLiteral("--"), QStringLiteral("--"), QStringLiteral("--")); }
QString LandingTexts::hideToolbarTooltip() { return pick(QStringLiteral("Hide toolbar"), QStringLiteral("Ocultar barra superior"), QStringLiteral("Ocultar barra superior")); }

// Analysis mode sheet.
QString LandingTexts::modeInfoTfDualTitle() {
    return pick(QStringLiteral("Transfer Function"),
                QStringLiteral("Transfer Function"),
                QStringLiteral("Transfer Function"));
}
QString LandingTexts::modeInfoTfInternalTitle() {
    return pick(QStringLiteral("TF Internal Reference"),
                QStringLiteral("TF Referencia Interna"),
                QStringLiteral("TF Referência Interna"));
}
QString LandingTexts::modeInfoRtaSimpleTitle() {
    return pick(QStringLiteral("RTA Simple"),
                QStringLiteral("RTA Simple"),
                QStringLiteral("RTA Simples"));
}
// Names the three quantities this mode delivers, and the external input as the source of the
// reference. The texts for the other two modes are worded by contrast: less confidence in one, no
// phase or coherence in the other.
QString LandingTexts::modeInfoTfDualDesc() {
    return pick(QStringLiteral("Measuring magnitude, phase and coherence using reference via external input."),
                QStringLiteral("Midiendo magnitud, fase y coherencia usando referencia via entrada externa."),
                QStringLiteral("Medindo magnitude, fase e coerência usando referência via input externo."));
}
// The line break puts the requirement first and the consequence of ignoring it second. The text
// warns without refusing, which is why modeInfoStartAnyway() exists as a button label beside
// modeInfoStart().
QString LandingTexts::modeInfoTfDualNeedsExternal() {
    return pick(QStringLiteral("TF Dual requires an interface with 2 channels.\nWith internal microphone, data won't be reliable."),
                QStringLiteral("TF Dual requiere una interfaz con 2 canales.\nCon microfono interno, los datos no seran confiables."),
                QStringLiteral("TF Dual requer interface com 2 canais.\nCom microfone interno, os dados não serão confiáveis."));
}
QString LandingTexts::modeInfoTfInternalDesc() {
    return pick(QStringLiteral("Transfer Function with pink noise.\nData with limited confidence."),
                QStringLiteral("Transfer Function con ruido rosa.\nDatos con confianza limitada."),
                QStringLiteral("Transfer Function com ruído rosa.\nDados com confiança limitada."));
}
// This is the user-facing reason for several restrictions elsewhere: with neither phase nor
// coherence, smoothing touches magnitude only, and a delay cannot be measured.
QString LandingTexts::modeInfoRtaSimpleDesc() {
    return pick(QStringLiteral("Measuring only volume per frequency.\nNo phase or coherence."),
                QStringLiteral("Midiendo solo volumen por frecuencia.\nSin fase ni coherencia."),
                QStringLiteral("Medindo apenas volume por frequência.\nSem fase nem coerência."));
}
// A recommendation only: the mode has not been changed when this is read. modeInfoUseTfDual()
// labels the step that changes it, and autoSwitchToTfDual() is the wording for a switch already
// made.
QString LandingTexts::modeInfoExternalDetected() {
    return pick(QStringLiteral("External interface detected! For complete measurements with phase and coherence, use Transfer Function."),
                QStringLiteral("¡Interfaz externa detectada! Para mediciones completas con fase y coherencia, use Transfer Function."),
                QStringLiteral("Interface externa detectada! Para medições completas com fase e coerência, use Transfer Function."));
}
QString LandingTexts::modeInfoUseTfDual() {
    return pick(QStringLiteral("Use TF Dual"),
                QStringLiteral("Usar TF Dual"),
                QStringLiteral("Usar TF Dual"));
}
QString LandingTexts::modeInfoSwitchToRtaSimple() {
    return pick(QStringLiteral("Switch to RTA Simple"),
                QStringLiteral("Cambiar a RTA Simple"),
                QStringLiteral("Mudar para RTA Simples"));
}
QString LandingTexts::modeInfoDontShowAgain() {
    return pick(QStringLiteral("Don't show again"),
                QStringLiteral("No mostrar de nuevo"),
                QStringLiteral("Não mostrar novamente"));
}
QString LandingTexts::modeInfoStart() {
    return pick(QStringLiteral("Start"),
                QStringLiteral("Iniciar"),
                QStringLiteral("Iniciar"));
}
// The wording admits that a warning stands above it, so it suits only a sheet that shows one;
// modeInfoStart() is the neutral label.
QString LandingTexts::modeInfoStartAnyway() {
    return pick(QStringLiteral("Start anyway"),
                QStringLiteral("Iniciar de todos modos"),
                QStringLiteral("Iniciar mesmo assim"));
}

// Magnitude blanking at low coherence.
QString LandingTexts::hideMagnitudeLowCoherenceLabel() {
    return pick(QStringLiteral("Hide magnitude at low coherence"),
                QStringLiteral("Ocultar magnitud con coherencia baja"),
                QStringLiteral("Esconder magnitude com coerência baixa"));
}
// Takes whole percent, while coherence itself runs from 0 to 1, so a threshold of 0.35 has to be
// passed as 35 and then reads "Magnitude threshold: 35%". The value is not clamped here.
QString LandingTexts::magnitudeCoherenceThreshold(int percent) {
    return pick(QStringLiteral("Magnitude threshold: ") + QString::number(percent) + "%",
                QStringLiteral("Umbral de magnitud: ") + QString::number(percent) + "%",
                QStringLiteral("Limite da magnitude: ") + QString::number(percent) + "%");
}
// Tells the user what the threshold leaves alone: stored data is not altered, only the live
// drawing of magnitude. The 20% for phase is typed into the sentence, so a change of the phase
// threshold in the chart has to be repeated here in three languages.
QString LandingTexts::magnitudeCoherenceNote() {
    return pick(QStringLiteral("Live magnitude drawing only. Phase keeps its 20% threshold."),
                QStringLiteral("Solo el dibujo de magnitud en vivo. La fase conserva su umbral del 20%."),
                QStringLiteral("Só desenho da magnitude ao vivo. A fase mantém o limite de 20%."));
}

// Explains an empty chart, so the user does not take it for a missing signal. It holds only while
// curves are held back; it has to go once the reference is ready.
QString LandingTexts::chartReferenceNotReady() {
    return pick(QStringLiteral("Waiting for the reference. No curve is drawn until it is ready."),
                QStringLiteral("Esperando la referencia. No se dibuja ninguna curva hasta que esté lista."),
                QStringLiteral("Aguardando a referência. Nenhuma curva é desenhada até que ela esteja pronta."));
}

// Help button of the top bar and the quick guide it opens.
QString LandingTexts::helpTooltip() { return pick(QStringLiteral("Help"), QStringLiteral("Ayuda"), QStringLiteral("Ajuda")); }

QString LandingTexts::quickGuideTitle() {
    return pick(QStringLiteral("Quick Guide"), QStringLiteral("Guía rápida"), QStringLiteral("Guia Rápido"));
}

namespace {
// Holds plain pointers to string literals, which live as long as the program and are never freed.
// Tables of this type are therefore ready at load time without running any constructor; QString
// objects are made only when an entry is read.
struct GuideText {
    const char* en;
    const char* es;
    const char* pt;
};

// Row n here belongs to row n of kGuideDescriptions; nothing but the order links them, so entries
// must be added, moved or removed in both tables together. One row too many does not compile. One
// too few does compile and leaves null pointers in the last row, which would show as an empty
// entry.
const GuideText kGuideTitles[LandingTexts::kQuickGuideEntries] = {
    {"Adjust Axis", "Ajustar eje", "Ajustar Eixo"},
    {"Reset Axis", "Restablecer eje", "Resetar Eixo"},
    {"Side Panels", "Paneles laterales", "Painéis Laterais"},
    {"Save Measurement", "Guardar medición", "Salvar Medição"},
    {"Curve Visibility", "Visibilidad de las curvas", "Visibilidade das Curvas"},
    {"Settings", "Configuración", "Configurações"},
    {"Top Bar", "Barra superior", "Barra Superior"},
};

// Neighbouring literals without a comma are joined by the compiler, so a broken line must keep the
// space at its end, as in "ajustar " followed by "el mínimo.". The commas separate the languages:
// if one is lost, two languages merge and the last pointer of the row becomes null. The texts
// describe gestures and buttons of the chart and the panels, so a change of those has to be
// carried over here.
const GuideText kGuideDescriptions[LandingTexts::kQuickGuideEntries] = {
    {"Drag in the upper half of the chart to adjust the maximum. Drag in the lower half to adjust the minimum.",
     "Arrastre en la mitad superior del gráfico para ajustar el máximo. Arrastre en la mitad inferior para ajustar "
     "el mínimo.",
     "Arraste na metade superior do gráfico para ajustar o máximo. Arraste na metade inferior para ajustar o mínimo."},
    {"Double-tap the chart to return to the default axis.",
     "Toque dos veces el gráfico para volver al eje predeterminado.",
     "Toque duas vezes no gráfico para voltar ao eixo padrão."},
    {"Use the buttons on the edges to open the delay panel and the saved measurements panel. Drag the panel's edge "
     "to resize it.",
     "Use los botones de los bordes para abrir el panel de delay y el de mediciones guardadas. Arrastre el borde del "
     "panel para cambiar su tamaño.",
     "Use os botões nas bordas para abrir o painel de delay e de medições salvas. Arraste a borda do painel para "
     "redimensionar."},
    {"Open the measurements panel and tap + to save a snapshot of the current chart.",
     "Abra el panel de mediciones y toque + para guardar una instantánea del gráfico actual.",
     "Abra o painel de medições e toque em + para salvar um snapshot do gráfico atual."},
    {"Tap the eye icons at the top of the chart to show or hide magnitude, coherence and phase one by one.",
     "Toque los iconos de ojo en la parte superior del gráfico para mostrar u ocultar magnitud, coherencia y fase "
     "por separado.",
     "Toque nos ícones de olho na parte superior do gráfico para mostrar ou ocultar magnitude, coerência e fase "
     "individualmente."},
    {"Tap the gear to adjust the audio interface, smoothing, curve colours and more.",
     "Toque el engranaje para ajustar la interfaz de audio, el suavizado, los colores de las curvas y más.",
     "Toque na engrenagem para ajustar interface de áudio, suavização, cores das curvas e mais."},
    {"Tap the arrow to hide the bar and maximise the chart. Drag down from the top to bring it back.",
     "Toque la flecha para ocultar la barra y maximizar el gráfico. Arrastre de arriba hacia abajo para restaurarla.",
     "Toque na seta para ocultar a barra e maximizar o gráfico. Arraste de cima para baixo para restaurar."},
};

QString pickGuide(const GuideText* table, int index) {
    // Valid positions run from 0 to kQuickGuideEntries - 1. Anything else, negative values
    // included, yields an empty string, where reading the table would go past its bounds.
    if (index < 0 || index >= LandingTexts::kQuickGuideEntries) return {};
    const GuideText& t = table[index];
    // The table holds UTF-8 bytes, in which a letter such as "ó" takes two. Decoding them as
    // Latin-1 would turn each such letter into two wrong characters.
    return pick(QString::fromUtf8(t.en), QString::fromUtf8(t.es), QString::fromUtf8(t.pt));
}
}  // namespace

// The heading and the description of an entry are fetched separately, so a caller has to use the
// same index for both. The loop limit is kQuickGuideEntries.
QString LandingTexts::quickGuideEntryTitle(int index) { return pickGuide(kGuideTitles, index); }
QString LandingTexts::quickGuideEntryDescription(int index) { return pickGuide(kGuideDescriptions, index); }

// Account deletion.
QString LandingTexts::deleteAccountPermanentWarning() {
    return pick(QStringLiteral("This action is permanent. Your account will be deleted and cannot be recovered."),
                QStringLiteral("This action is permanent. Your account will be deleted and cannot be recovered."),
                QStringLiteral("Esta ação é permanente. Sua conta será excluída e não poderá ser recuperada."));
}
// The word to type is DELETE in every variant, the Portuguese one included. A check of the input
// can therefore compare with one fixed word whatever the language; translating the word here would
// lock out users of that language unless the check changed with it.
QString LandingTexts::deleteAccountTypeDeleteInstruction() {
    return pick(QStringLiteral("Type DELETE to enable account deletion."),
                QStringLiteral("Type DELETE to enable account deletion."),
                QStringLiteral("Digite DELETE para habilitar a exclusão da conta."));
}
QString LandingTexts::deleteAccountConfirmationLabel() {
    return pick(QStringLiteral("Confirmation"), QStringLiteral("Confirmation"), QStringLiteral("Confirmação"));
}
// The last question, separate from the typed confirmation: deleteAccountTypeDeleteInstruction()
// asks for the word that enables the deletion, and this text asks once more before it is carried
// out.
QString LandingTexts::deleteAccountFinalDialogMessage() {
    return pick(QStringLiteral("Are you sure you want to permanently delete your account?"),
                QStringLiteral("Are you sure you want to permanently delete your account?"),
                QStringLiteral("Deseja realmente excluir sua conta permanentemente?"));
}
QString LandingTexts::deleteAccountFailed() {
    // Means that the account still exists, in contrast to deleteAccountErasureRequestFailed(),
    // where it is already gone. There is no parameter for a reason, so the cause is not shown to
    // the user.
    return pick(QStringLiteral("Could not delete account."), QStringLiteral("Could not delete account."),
                QStringLiteral("Não foi possível excluir a conta."));
}

// Manual delay card.
QString LandingTexts::manualDelayDecreaseTooltip() {
    return pick(QStringLiteral("Decrease manual delay"), QStringLiteral("Disminuir delay manual"),
                QStringLiteral("Diminuir delay manual"));
}
QString LandingTexts::manualDelayIncreaseTooltip() {
    return pick(QStringLiteral("Increase manual delay"), QStringLiteral("Aumentar delay manual"),
                QStringLiteral("Aumentar delay manual"));
}
QString LandingTexts::applyDelayButton() {
    return pick(QStringLiteral("Apply"), QStringLiteral("Aplicar"), QStringLiteral("Aplicar"));
}
// The command that sets the delay back to zero, which the Spanish and Portuguese words say
// outright. It is unrelated to resetButton(), whose wording is fixed.
QString LandingTexts::zeroDelayShortButton() {
    return pick(QStringLiteral("Reset"), QStringLiteral("Cero"), QStringLiteral("Zerar"));
}
// Delay sidebar and measure button.
QString LandingTexts::delaySidebarOpenTooltip() {
    return pick(QStringLiteral("Open delay panel"), QStringLiteral("Abrir panel de delay"),
                QStringLiteral("Abrir painel de delay"));
}
QString LandingTexts::delaySidebarCloseTooltip() {
    // Open and close are two texts for one panel. Each names what a press will do, so the closing
    // one belongs to the open state.
    return pick(QStringLiteral("Close delay panel"), QStringLiteral("Cerrar panel de delay"),
                QStringLiteral("Fechar painel de delay"));
}
QString LandingTexts::measureDelay() {
    return pick(QStringLiteral("Measure delay"), QStringLiteral("Medir delay"), QStringLiteral("Medir delay"));
}
// Replaces measureDelay() while a measurement runs; the dots mark it as unfinished, as on the
// other transition labels.
QString LandingTexts::measuringDelay() {
    return pick(QStringLiteral("Measuring delay..."), QStringLiteral("Midiendo delay..."),
                QStringLiteral("Medindo delay..."));
}
// The shortened form, which leaves out the object and so needs a surrounding that already speaks
// of the delay.
QString LandingTexts::measureDelayShortButton() {
    return pick(QStringLiteral("Measure"), QStringLiteral("Medir"), QStringLiteral("Medir"));
}
// Saved-graph exchange files, rename and visibility.
QString LandingTexts::snapshotFileLoadCancelled() {
    return pick(QString::fromUtf8("Load canceled."),
                QString::fromUtf8("Carga cancelada."),
                QString::fromUtf8("Carregamento cancelado."));
}
QString LandingTexts::snapshotFileInvalid() {
    // For a file that could be read but holds no usable snapshots. Failures with a reason, for
    // example while opening the file, belong to snapshotFileLoadError().
    return pick(QString::fromUtf8("Invalid file."),
                QString::fromUtf8("Archivo invalido."),
                QString::fromUtf8("Arquivo inválido."));
}
QString LandingTexts::snapshotFileLoadError(const QString& error) {
    return pick(QString::fromUtf8("Failed to load file: ") + error,
                QString::fromUtf8("Falla al cargar archivo: ") + error,
                QString::fromUtf8("Falha ao carregar arquivo: ") + error);
}
// For a load that took in everything the file had. With 12 the text reads "Snapshots loaded:
// 12/50." If the limit cut some off, snapshotFileLoadedWithLimit() tells the user so.
QString LandingTexts::snapshotFileLoaded(int loaded) {
    return pick(QString::fromUtf8("Snapshots loaded: ") + QString::number(loaded) + QString::fromUtf8("/50."),
                QString::fromUtf8("Snapshots cargados: ") + QString::number(loaded) + QString::fromUtf8("/50."),
                QString::fromUtf8("Snapshots carregados: ") + QString::number(loaded) + QString::fromUtf8("/50."));
}
// The first number is what the file contained, the second what was taken in. With 63 and 50 the
// text reads "File had 63 snapshots. Loaded 50/50." Both parameters are plain integers, so
// swapping them compiles and reports the reverse.
QString LandingTexts::snapshotFileLoadedWithLimit(int valid, int loaded) {
    return pick(QString::fromUtf8("File had ") + QString::number(valid) + QString::fromUtf8(" snapshots. Loaded ") + QString::number(loaded) + QString::fromUtf8("/50."),
                QString::fromUtf8("El archivo tenia ") + QString::number(valid) + QString::fromUtf8(" snapshots. Cargados ") + QString::number(loaded) + QString::fromUtf8("/50."),
                QString::fromUtf8("Arquivo tinha ") + QString::number(valid) + QString::fromUtf8(" snapshots. Carregados ") + QString::number(loaded) + QString::fromUtf8("/50."));
}
// For an export started with an empty list; it refers to saved snapshots, whereas
// savedChartsNoData() is about having no data to save in the first place.
QString LandingTexts::snapshotFileNoSnapshotsToExport() {
    return pick(QString::fromUtf8("There are no saved snapshots to export."),
                QString::fromUtf8("No hay snapshots guardados para exportar."),
                QString::fromUtf8("Não há snapshots salvos para exportar."));
}
QString LandingTexts::snapshotFileDialogError() {
    return pick(QString::fromUtf8("Could not open the file name dialog. Try again."),
                QString::fromUtf8("No se pudo abrir el dialogo de nombre de archivo. Intente nuevamente."),
                QString::fromUtf8("Não foi possível abrir o diálogo de nome do arquivo. Tente novamente."));
}
// The answer to an empty name. Closing the dialog without saving is a different case and has
// snapshotFileSaveCancelled().
QString LandingTexts::snapshotFileNameRequired() {
    return pick(QString::fromUtf8("Provide a file name."),
                QString::fromUtf8("Ingrese un nombre de archivo."),
                QString::fromUtf8("Informe um nome para o arquivo."));
}
QString LandingTexts::snapshotFileSaveDialogTitle() {
    return pick(QString::fromUtf8("Save snapshots"),
                QString::fromUtf8("Guardar snapshots"),
                QString::fromUtf8("Salvar snapshots"));
}
QString LandingTexts::snapshotFileSaveCancelled() {
    return pick(QString::fromUtf8("Save canceled."),
                QString::fromUtf8("Guardado cancelado."),
                QString::fromUtf8("Salvamento cancelado."));
}
// Confirms the name under which the file was written. If the caller adds an extension or adjusts
// the typed name, it should pass the final one, since the text shows exactly what it receives.
QString LandingTexts::snapshotFileSaved(const QString& fileName) {
    return pick(QString::fromUtf8("File saved: ") + fileName,
                QString::fromUtf8("Archivo guardado: ") + fileName,
                QString::fromUtf8("Arquivo salvo: ") + fileName);
}
QString LandingTexts::snapshotFileSaveError(const QString& error) {
    return pick(QString::fromUtf8("Failed to save file: ") + error,
                QString::fromUtf8("Falla al guardar archivo: ") + error,
                QString::fromUtf8("Falha ao salvar arquivo: ") + error);
}
QString LandingTexts::snapshotFileNameDialogTitle() {
    return pick(QString::fromUtf8("File name"),
                QString::fromUtf8("Nombre del archivo"),
                QString::fromUtf8("Nome do arquivo"));
}
// The sample names are plain ASCII with underscores in all three languages, with the accents
// dropped even where the words have them, so the example suits any file system.
QString LandingTexts::snapshotFileNameHint() {
    return pick(QString::fromUtf8("Ex.: stage_measurement_a"),
                QString::fromUtf8("Ej.: medicion_escenario_a"),
                QString::fromUtf8("Ex.: medicao_palco_a"));
}
QString LandingTexts::snapshotSidebarRenameDialogTitle() {
    return pick(QString::fromUtf8("Rename graph"),
                QString::fromUtf8("Renombrar grafico"),
                QString::fromUtf8("Renomear gráfico"));
}
QString LandingTexts::snapshotSidebarRenameDialogHint() {
    return pick(QString::fromUtf8("Graph name"),
                QString::fromUtf8("Nombre del grafico"),
                QString::fromUtf8("Nome do gráfico"));
}
QString LandingTexts::snapshotSidebarRenameTooltip() {
    return pick(QString::fromUtf8("Rename"),
                QString::fromUtf8("Renombrar"),
                QString::fromUtf8("Renomear"));
}
QString LandingTexts::snapshotSidebarEditDialogError() {
    return pick(QString::fromUtf8("Could not open the edit dialog. Try again."),
                QString::fromUtf8("No se pudo abrir el dialogo de edicion. Intente nuevamente."),
                QString::fromUtf8("Não foi possível abrir o diálogo de edição. Tente novamente."));
}
// The limit of 5 concerns the graphs drawn at the same time and is typed into the sentence, so it
// has to be changed together with the check behind it. Up to 50 can still be kept; hiding one
// makes room for another.
QString LandingTexts::snapshotSidebarVisibleLimitReached() {
    return pick(QString::fromUtf8("Maximum of 5 visible saved graphs reached."),
                QString::fromUtf8("Se alcanzo el limite de 5 graficos guardados visibles."),
                QString::fromUtf8("Limite de 5 gráficos salvos visíveis atingido."));
}
// Saved-graphs sidebar.
QString LandingTexts::snapshotSidebarTitle() {
    return pick(QString::fromUtf8("Saved Graphs"), QString::fromUtf8("Graficos Guardados"), QString::fromUtf8("Gráficos Salvos"));
}
QString LandingTexts::snapshotSidebarAddButton() {
    return pick(QString::fromUtf8("Add"), QString::fromUtf8("Agregar"), QString::fromUtf8("Adicionar"));
}
QString LandingTexts::loadSnapshotsFileButton() {
    return pick(QString::fromUtf8("Load"), QString::fromUtf8("Cargar"), QString::fromUtf8("Carregar"));
}
QString LandingTexts::snapshotSidebarEmpty() {
    return pick(QString::fromUtf8("No saved graphs."), QString::fromUtf8("No hay graficos guardados."), QString::fromUtf8("Nenhum gráfico salvo."));
}
QString LandingTexts::snapshotSidebarColorTooltip() {
    return pick(QString::fromUtf8("Color"), QString::fromUtf8("Color"), QString::fromUtf8("Cor"));
}
QString LandingTexts::snapshotSidebarDeleteTooltip() {
    return pick(QString::fromUtf8("Delete"), QString::fromUtf8("Eliminar"), QString::fromUtf8("Excluir"));
}
QString LandingTexts::snapshotSidebarOpenTooltip() {
    return pick(QString::fromUtf8("Open saved graphs panel"), QString::fromUtf8("Abrir panel de graficos guardados"), QString::fromUtf8("Abrir painel de gráficos salvos"));
}
QString LandingTexts::snapshotSidebarCloseTooltip() {
    return pick(QString::fromUtf8("Close saved graphs panel"), QString::fromUtf8("Cerrar panel de graficos guardados"), QString::fromUtf8("Fechar painel de gráficos salvos"));
}
// Uses the same locale tag as decimalValue(), so a number field can accept the very mark that
// decimalValue() writes. Texts made by fixedDecimals() do not follow it: they contain "." in every
// language.
QChar LandingTexts::decimalSeparator() {
    const QString point = QLocale(currentLocaleTag()).decimalPoint();
    // The locale returns the mark as a string, and taking front() of an empty string is undefined,
    // so "." steps in when there is none. If a locale had a mark of several characters, only the
    // first would be returned.
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

// Settings screen, settings panel and privacy page.

QString LandingTexts::measurementInputsTitle() {
    return pick(QStringLiteral("Measurement Inputs"), QStringLiteral("Entradas de medicion"),
                QStringLiteral("Entradas da Medição"));
}
QString LandingTexts::channelsSettingsTitle() {
    return pick(QStringLiteral("Channel Routing"), QStringLiteral("Enrutamiento de canales"),
                QStringLiteral("Roteamento de Canais"));
}
QString LandingTexts::analysisSettingsTitle() {
    return pick(QStringLiteral("Analysis and Chart"), QStringLiteral("Analisis y grafico"),
                QStringLiteral("Análise e Gráfico"));
}
QString LandingTexts::visualizationSettingsTitle() {
    return pick(QStringLiteral("Chart Visualization"), QStringLiteral("Visualizacion del grafico"),
                QStringLiteral("Visualização do Gráfico"));
}
QString LandingTexts::stabilitySettingsTitle() {
    return pick(QStringLiteral("Reading Stability"), QStringLiteral("Estabilidad de lectura"),
                QStringLiteral("Estabilidade da Leitura"));
}
QString LandingTexts::languageLabel() {
    return pick(QStringLiteral("Application language"), QStringLiteral("Idioma de la aplicacion"),
                QStringLiteral("Idioma do aplicativo"));
}
QString LandingTexts::languageOptionPortugueseBrazil() {
    return pick(QStringLiteral("Portugues (Brasil)"), QStringLiteral("Portugues (Brasil)"),
                QStringLiteral("Português (Brasil)"));
}
// A fixed wording outside pick(): the option looks the same in every interface language, so
// someone who landed in the wrong one can still recognise it.
QString LandingTexts::languageOptionEnglish() { return QStringLiteral("English"); }
QString LandingTexts::languageOptionSpanish() {
    return pick(QStringLiteral("Spanish"), QStringLiteral("Espanol"), QStringLiteral("Espanhol"));
}
// The level used while the delay is measured, separate from the output level in pinkNoiseVolume().
// The percentage is built once, before the three variants, and is not clamped; 40 gives "Delay
// measurement level: 40%".
QString LandingTexts::delayMeasurementVolume(int percent) {
    const QString n = QString::number(percent) + QLatin1Char('%');
    return pick(QStringLiteral("Delay measurement level: ") + n, QStringLiteral("Nivel de medicion de delay: ") + n,
                QStringLiteral("Volume da medição de delay: ") + n);
}
QString LandingTexts::delayWithEtcTitle() {
    return pick(QStringLiteral("Delay with ETC"), QStringLiteral("Delay con ETC"), QStringLiteral("Delay com ETC"));
}
// Explains both positions of the switch. The paragraphs begin with the words for off and on, so
// they must match what the switch shows. The trade-off is the point to keep when editing: the peak
// is more precise with the whole system playing, the outline steadier when a single way plays
// through a crossover.
QString LandingTexts::delayWithEtcInfo() {
    return pick(QStringLiteral("The app measures the delay by the moment the sound reaches the microphone.\n\n"
                               "Off: uses the peak of the arrival. It is the most precise with the whole system "
                               "playing.\n\n"
                               "On: uses the outline of the arrival (ETC). It is steadier when the via plays with "
                               "a crossover."),
                QStringLiteral("La app mide el delay por el momento en que el sonido llega al micrófono.\n\n"
                               "Apagado: usa el pico de la llegada. Es lo más preciso con todo el sistema "
                               "sonando.\n\n"
                               "Encendido: usa el contorno de la llegada (ETC). Es más estable cuando la vía "
                               "suena con crossover."),
                QStringLiteral("O app mede o delay pelo momento em que o som chega ao microfone.\n\n"
                               "Desligado: usa o pico da chegada. É o mais preciso com o sistema inteiro "
                               "tocando.\n\n"
                               "Ligado: usa o contorno da chegada (ETC). Fica mais estável quando a via toca "
                               "com crossover."));
}
QString LandingTexts::infoDialogTitle() {
    return pick(QStringLiteral("Information"), QStringLiteral("Informacion"), QStringLiteral("Informação"));
}
// Names what a press will do, so it belongs to the unlocked state, and
// channelRoutingUnlockTooltip() to the locked one. Swapping them would tell the user the opposite
// of what happens.
QString LandingTexts::channelRoutingLockTooltip() {
    return pick(QStringLiteral("Lock channel selection"), QStringLiteral("Bloquear seleccion de canales"),
                QStringLiteral("Bloquear seleção de canais"));
}
QString LandingTexts::channelRoutingUnlockTooltip() {
    return pick(QStringLiteral("Unlock channel selection"), QStringLiteral("Desbloquear seleccion de canales"),
                QStringLiteral("Desbloquear seleção de canais"));
}
QString LandingTexts::measurementChannelLabel() {
    return pick(QStringLiteral("Measurement Channel"), QStringLiteral("Canal de medicion"),
                QStringLiteral("Canal de Medição"));
}
QString LandingTexts::measurementChannelInfo() {
    return pick(QStringLiteral("Choose the input channel where the measurement microphone is connected."),
                QStringLiteral("Elija el canal de entrada donde esta conectado el microfono de medicion."),
                QStringLiteral("Escolha o canal de entrada em que o microfone de medição está conectado."));
}
QString LandingTexts::referenceChannelLabel() {
    return pick(QStringLiteral("Reference Channel"), QStringLiteral("Canal de referencia"),
                QStringLiteral("Canal de Referência"));
}
// Mentions loopback because the reference may be the app's own output led back into an input, as
// well as a signal taken from elsewhere in the system.
QString LandingTexts::referenceChannelInfo() {
    return pick(QStringLiteral("Choose the input channel used for the reference or loopback signal."),
                QStringLiteral("Elija el canal de entrada usado para la senal de referencia o loopback."),
                QStringLiteral("Escolha o canal de entrada usado para o sinal de referência ou loopback."));
}
// A fixed text outside pick(), as is the value for the reference. It gives the side and the number
// because interfaces label their inputs in either way: LEFT is input 1, RIGHT is input 2.
QString LandingTexts::measurementChannelValue() { return QStringLiteral("LEFT/1"); }
QString LandingTexts::referenceChannelValue() { return QStringLiteral("RIGHT/2"); }
QString LandingTexts::settingsInterfaceFormatTitle() {
    return pick(QStringLiteral("Interface format on Windows"), QStringLiteral("Formato de la interfaz en Windows"),
                QStringLiteral("Formato da interface no Windows"));
}
// A possessive without its noun: "format" is understood from settingsInterfaceFormatTitle(), so
// the option makes sense only beneath that title. settingsInterfaceFormatHint() quotes it between
// « and », and a new wording has to be entered there too.
QString LandingTexts::settingsInterfaceFormatWindows() {
    return pick(QStringLiteral("Windows'"), QStringLiteral("De Windows"), QStringLiteral("Do Windows"));
}
// "For itself" means exclusive access: while the measurement runs, other programs cannot use the
// interface. In return the app gets two channels at the chosen rate even if Windows is set to
// something else. If the interface cannot be opened this way, interfaceSharedFormatNotice() and
// monoInterfaceOnWindows() describe the result.
QString LandingTexts::settingsInterfaceFormatHint() {
    return pick(QStringLiteral("While measuring, the app opens the interface for itself, in 2 channels at the chosen "
                               "rate, whatever format Windows is set to. With «Windows'» it stays at the Windows "
                               "format, as before."),
                QStringLiteral("Mientras mide, la app abre la interfaz solo para ella, en 2 canales y a la tasa "
                               "elegida, sin depender del formato configurado en Windows. En «De Windows» queda en "
                               "el formato de Windows, como antes."),
                QStringLiteral("Enquanto mede, o app abre a interface só para ele, em 2 canais e na taxa escolhida, "
                               "sem depender do formato configurado no Windows. Em «Do Windows» ela fica no formato "
                               "do Windows, como antes."));
}
QString LandingTexts::microphoneCalibrationLabel() {
    return pick(QStringLiteral("Microphone Calibration"), QStringLiteral("Calibracion de Microfono"),
                QStringLiteral("Calibração de Microfone"));
}
QString LandingTexts::microphoneCalibrationNotLoaded() {
    return pick(QStringLiteral("No calibration loaded."), QStringLiteral("No hay calibracion cargada."),
                QStringLiteral("Nenhuma calibração carregada."));
}
// The standing status line, while microphoneCalibrationLoaded() is the message right after
// loading. With "mic.txt" and 120 it reads "Loaded: mic.txt (120 points)"; the point count lets
// the user notice a file that was read only in part. Without a calibration,
// microphoneCalibrationNotLoaded() takes its place.
QString LandingTexts::microphoneCalibrationStatusLoaded(const QString& fileName, int count) {
    const QString n = QString::number(count);
    return pick(QStringLiteral("Loaded: ") + fileName + QStringLiteral(" (") + n + QStringLiteral(" points)"),
                QStringLiteral("Cargada: ") + fileName + QStringLiteral(" (") + n + QStringLiteral(" puntos)"),
                QStringLiteral("Carregada: ") + fileName + QStringLiteral(" (") + n + QStringLiteral(" pontos)"));
}
// Names the .txt extension, so it has to agree with the filter of the file dialog.
// calibrationFileTypeLabel() is the description of that file type and leaves the extension out.
QString LandingTexts::microphoneCalibrationLoadButton() {
    return pick(QStringLiteral("Load calibration (.txt)"), QStringLiteral("Cargar calibracion (.txt)"),
                QStringLiteral("Carregar calibração (.txt)"));
}
// For the state in which a calibration is present: it offers a new file in place of the current
// one, while microphoneCalibrationLoadButton() fits the empty state.
QString LandingTexts::microphoneCalibrationReplaceButton() {
    return pick(QStringLiteral("Replace"), QStringLiteral("Reemplazar"), QStringLiteral("Substituir"));
}
QString LandingTexts::microphoneCalibrationRemoveButton() {
    return pick(QStringLiteral("Remove"), QStringLiteral("Quitar"), QStringLiteral("Remover"));
}
QString LandingTexts::calibrationFileTypeLabel() {
    return pick(QStringLiteral("Calibration Text"), QStringLiteral("Texto de calibración"),
                QStringLiteral("Texto de calibração"));
}
QString LandingTexts::minimumLabel() {
    return pick(QStringLiteral("Minimum"), QStringLiteral("Minimo"), QStringLiteral("Mínimo"));
}
QString LandingTexts::maximumLabel() {
    return pick(QStringLiteral("Maximum"), QStringLiteral("Maximo"), QStringLiteral("Máximo"));
}
QString LandingTexts::magnitudeAxisQuickRangesLabel() {
    return pick(QStringLiteral("Quick ranges"), QStringLiteral("Rangos rapidos"), QStringLiteral("Faixas rápidas"));
}
// "Auto" and "Reset" are returned without pick(), so they look the same in every language; giving
// one a translation means changing the accessor to the usual three variants.
QString LandingTexts::autoButton() { return QStringLiteral("Auto"); }
QString LandingTexts::resetButton() { return QStringLiteral("Reset"); }
QString LandingTexts::appearanceSettingsTitle() { return settingsSectionAppearance(); }
QString LandingTexts::swapSidebarsTitle() {
    return pick(QStringLiteral("Swap sidebars"), QStringLiteral("Intercambiar paneles laterales"),
                QStringLiteral("Inverter painéis laterais"));
}
// Describes the arrangement that the swap produces, delay on the left and snapshots on the right,
// so it has to be rewritten if the default sides of the panels ever change.
QString LandingTexts::swapSidebarsExplanation() {
    return pick(QStringLiteral("Delay on the left, snapshots on the right"),
                QStringLiteral("Delay a la izquierda, mediciones guardadas a la derecha"),
                QStringLiteral("Delay à esquerda, medições salvas à direita"));
}
QString LandingTexts::processorControlTitle() {
    return pick(QStringLiteral("Processor control"), QStringLiteral("Control del procesador"),
                QStringLiteral("Controle do processador"));
}
QString LandingTexts::processorControlExplanation() {
    return pick(QStringLiteral("Connect over Bluetooth and tune the processor"),
                QStringLiteral("Conectar por Bluetooth y ajustar el procesador"),
                QStringLiteral("Conectar por Bluetooth e ajustar o processador"));
}
QString LandingTexts::licensesTitle() {
    return pick(QStringLiteral("Licenses"), QStringLiteral("Licencias"), QStringLiteral("Licenças"));
}
QString LandingTexts::accountLogoutConfirmButton() {
    return pick(QStringLiteral("Logout"), QStringLiteral("Logout"), QStringLiteral("Sair"));
}
// Builds the whole privacy statement: it prepares a template in each language, lets pick() choose
// one and fills the numbered places. The three templates make the same statements in the same
// order, so a change in what the app stores or sends has to be entered in all of them. The result
// is plain text; headings and bullets are ordinary characters and line breaks.
QString LandingTexts::privacyPolicyPlaceholder() {
    const PrivacyOperatorValues& op = privacyOperator();
    const QString support = supportAddress();
    // The places are %1 for the host, %2 for the cloud services, %3 for the model providers, %4
    // for the support address and %5 for the full policy. The template contains no other percent
    // sign; one followed by a digit would be taken for a place to fill.
    const QString en = QStringLiteral(
        "Privacy Policy — Quorvalen\n\n"
        "What we keep\n\n"
        "• Your account: name, e-mail and the account's identifier.\n"
        "• Alignment sessions: the measurements (frequency response curves, not audio recordings), the description "
        "of your sound system, the proposed and the applied settings, the comments and notes you write, the phone "
        "model, and the processor's serial number and Bluetooth address.\n\n"
        "The microphone's sound is analysed on your device itself; it is neither recorded nor sent.\n\n"
        "Who receives the data\n\n"
        "• %1 (Brazil): the application's server and its data.\n"
        "• A backup provider (Brazil): a daily backup copy of the database, on a server in Brazil.\n"
        "• %2 (United States): sign-in and announcements.\n"
        "• A language-model routing service (United States): carries to the alignment assistant only the technical "
        "measurement and sound-system data, without name, e-mail, account identifier, serial number or comments. "
        "Providers of the main and fallback models: %3.\n"
        "• An observability service for the assistant (United States): a technical log of each assistant step with "
        "the account identifier, the system configuration, the measurements, the proposals and your comments.\n\n"
        "Deleting your account\n\n"
        "Settings › Delete Account deletes your sign-in at once and asks the server to erase your name and e-mail, "
        "which happens within one hour. The technical history (measurements, settings and comments) passes to a "
        "pseudonym.\n\n"
        "Questions or requests: %4\n\n"
        "Full policy: %5");
    // Needs the same five places as the English template, since one common list of values is
    // inserted whatever the language. If a place were left out, its value would be missing from
    // the statement. The path to the account deletion quotes the label that deleteAccountTitle()
    // shows in Spanish.
    const QString es = QStringLiteral(
        "Política de Privacidad — Quorvalen\n\n"
        "Qué guardamos\n\n"
        "• Su cuenta: nombre, e-mail y el identificador de la cuenta.\n"
        "• Sesiones de alineación: las mediciones (curvas de respuesta en frecuencia, no grabaciones de audio), la "
        "descripción de su sistema de sonido, los ajustes propuestos y aplicados, los comentarios y notas que "
        "escribe, el modelo del teléfono, y el número de serie y la dirección Bluetooth del procesador.\n\n"
        "El sonido del micrófono se analiza en el propio dispositivo; no se graba ni se envía.\n\n"
        "Quién recibe los datos\n\n"
        "• %1 (Brasil): el servidor de la aplicación y sus datos.\n"
        "• Un proveedor de copias de seguridad (Brasil): una copia diaria de la base de datos, en un servidor en "
        "Brasil.\n"
        "• %2 (Estados Unidos): inicio de sesión y anuncios.\n"
        "• Un servicio de enrutamiento de modelos de lenguaje (Estados Unidos): lleva al asistente de alineación "
        "solo los datos técnicos de medición y del sistema de sonido, sin nombre, e-mail, identificador de cuenta, "
        "número de serie ni comentarios. Proveedores del modelo principal y de respaldo: %3.\n"
        "• Un servicio de observabilidad del asistente (Estados Unidos): un registro técnico de cada paso del "
        "asistente con el identificador de cuenta, la configuración del sistema, las mediciones, las propuestas y "
        "sus comentarios.\n\n"
        "Eliminar la cuenta\n\n"
        "Configuración › Delete Account elimina su inicio de sesión de inmediato y pide al servidor borrar su "
        "nombre y e-mail, lo que ocurre en menos de una hora. El historial técnico (mediciones, ajustes y "
        "comentarios) pasa a un seudónimo.\n\n"
        "Dudas o solicitudes: %4\n\n"
        "Política completa: %5");
    // The path "Configurações › Excluir conta" repeats the Portuguese texts of settingsTooltip()
    // and deleteAccountTitle(), so a renamed label there has to be followed here.
    const QString pt = QStringLiteral(
        "Política de Privacidade — Quorvalen\n\n"
        "O que guardamos\n\n"
        "• Sua conta: nome, e-mail e o identificador da conta.\n"
        "• Sessões de alinhamento: as medições (curvas de resposta em frequência, não gravações de áudio), a "
        "descrição do seu sistema de som, os ajustes propostos e aplicados, os comentários e notas que você "
        "escreve, o modelo do telefone, e o número de série e o endereço Bluetooth do processador.\n\n"
        "O som do microfone é analisado no próprio aparelho; não é gravado nem enviado.\n\n"
        "Quem recebe os dados\n\n"
        "• %1 (Brasil): o servidor do aplicativo e seus dados.\n"
        "• Um provedor de cópias de segurança (Brasil): uma cópia diária do banco de dados, em um servidor no "
        "Brasil.\n"
        "• %2 (Estados Unidos): login e avisos.\n"
        "• Um serviço de roteamento de modelos de linguagem (Estados Unidos): leva ao assistente de alinhamento só "
        "os dados técnicos de medição e do sistema de som, sem nome, e-mail, identificador da conta, número de série "
        "ou comentários. Provedores do modelo principal e dos modelos de reserva: %3.\n"
        "• Um serviço de observabilidade do assistente (Estados Unidos): um registro técnico de cada passo do "
        "assistente com o identificador da conta, a configuração do sistema, as medições, as propostas e os seus "
        "comentários.\n\n"
        "Excluir a conta\n\n"
        "Configurações › Excluir conta apaga o seu login na hora e pede ao servidor que apague o seu nome e e-mail, "
        "o que acontece em até uma hora. O histórico técnico (medições, ajustes e comentários) passa a um "
        "pseudônimo.\n\n"
        "Dúvidas ou pedidos: %4\n\n"
        "Política completa: %5");
    // Chosen separately from the template, but through the same pick(), so the inserted phrase and
    // the sentence around it are in the same language.
    const QString host = pick(op.serverHost, op.serverHostEs, op.serverHostPt);
    QString first = host;
    // The host opens a bullet, so "the provider that…" becomes "The provider that…", and in the
    // same way "el" becomes "El" and "o" becomes "O". The check for an empty value comes first
    // because an empty string has no character at position 0.
    if (!first.isEmpty()) first[0] = first[0].toUpper();
    // All five values go into a single arg() call, which replaces the places in one pass. With
    // chained calls, a value that itself contained something like "%2" would be filled by the next
    // call. The order of the arguments decides the numbers, so it must match the templates.
    return pick(en, es, pt).arg(first, op.cloudServices, pick(op.modelVendors, op.modelVendorsEs, op.modelVendorsPt),
                                support, op.fullPolicyAddress);
}

}  // namespace quorvalen
