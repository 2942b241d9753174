/*
 * Holds the Spanish wording of the text table, with the same methods, arguments and stage numbers
 * as the English one. The path is the same in each method: arguments go into fixed literals and a
 * new QString comes back, with no lookup, no fallback to another language and no shared state.
 * What differs is grammar: the literals around an argument carry gender, articles and word order,
 * so a translator can move an argument but has to keep the fixed words agreeing with what it
 * stands for. Fragments stay in lower case without a full stop because they fit into frames such
 * as alignProblemNotDone.
 */
#include "l10n/app_localizations_languages.h"

namespace quorvalen {

// The code "es" names the language without a country, so it makes no difference between regional
// variants. It is a value and not a text to translate.
QString AppLocalizationsEs::localeName() const { return "es"; }

QString AppLocalizationsEs::appTitle() const { return "Quorvalen"; }
// QString reads a plain literal as UTF-8, so this file has to stay saved and compiled as UTF-8; in
// another encoding the accents, the opening question marks, the dashes and the ellipses would come
// out wrong.
QString AppLocalizationsEs::backTooltip() const { return "Atrás"; }
QString AppLocalizationsEs::licensesTitle() const { return "Licencias"; }
QString AppLocalizationsEs::licensesLoadFailed() const { return "No se pudieron cargar las licencias."; }
QString AppLocalizationsEs::licensesEmpty() const { return "No hay licencias registradas."; }
QString AppLocalizationsEs::kivoBackgroundChannelName() const { return "Kivo DJ en segundo plano"; }
QString AppLocalizationsEs::kivoBackgroundNotificationPlaying() const { return "Kivo DJ sonando"; }
QString AppLocalizationsEs::kivoBackgroundNotificationRecording() const { return "Grabando el set"; }
// name is added as it is, so "Ana" gives "Voz Ana". Only the prefix is translated.
QString AppLocalizationsEs::kivoDjVoiceAndroidName(const QString& name) const { return "Voz " + name; }
QString AppLocalizationsEs::processorActivityLeavingWaits() const {
    return "Para que el procesador no quede a medias, la salida espera a que termine esta escritura.";
}

// Alignment plan application
QString AppLocalizationsEs::planGainOutOfRange(const QString& proposed, const QString& adjusted) const {
    // The participle is feminine to agree with ganancia: "12.5" and "6.0" give "Ganancia de 12.5
    // dB fuera del rango del equipo; ajustada a 6.0 dB." The values come already formatted, so the
    // decimal sign is the caller's choice.
    return "Ganancia de " + proposed + " dB fuera del rango del equipo; ajustada a " + adjusted + " dB.";
}
QString AppLocalizationsEs::planDelayAboveMaximum(const QString& proposed, const QString& maximum) const {
    // Masculine here, because retardo is. "25.00" and "20.00" give "Retardo de 25.00 ms supera el
    // máximo de este modelo (20.00 ms); ajustado." The number in brackets is the limit and goes
    // second.
    return "Retardo de " + proposed + " ms supera el máximo de este modelo (" + maximum + " ms); ajustado.";
}
QString AppLocalizationsEs::planDelayBelowZero(const QString& proposed) const {
    // The literal 0.00 uses a decimal point, so proposed has to be formatted with a point as well;
    // "-0,35" would put two notations in one sentence.
    return "Retardo de " + proposed + " ms por debajo de 0 ms; ajustado a 0.00 ms.";
}
QString AppLocalizationsEs::planSlopeOtherFamily(const QString& family, int order, const QString& used) const {
    // QString::number prints plain digits whatever the locale, so 24 stays "24". The family goes
    // before the slope, as in "el equipo no tiene Bessel 24 dB/oct; se usa Butterworth 24
    // dB/oct.", where used brings its own unit.
    return "el equipo no tiene " + family + " " + QString::number(order) + " dB/oct; se usa " + used + ".";
}
QString AppLocalizationsEs::planSlopeOtherOrder(int order, const QString& used) const {
    // Starts in lower case, so it reads as the continuation of a line that has already named the
    // filter or the way. The only argument besides the slope is the replacement, which is printed
    // unchanged.
    return "el equipo no tiene " + QString::number(order) + " dB/oct; se usa " + used + ".";
}
// Returns the word without spaces. It cannot merge with a following article into "del", so the
// name placed after it should come without "el".
QString AppLocalizationsEs::planCutOfWay() const { return "de"; }
QString AppLocalizationsEs::planUnrecognizedCuts(const QString& cuts) const {
    // The colon introduces cuts as a list, so the joined names need no article. "No se aplicó
    // nada" rules out use after a partly applied plan.
    return "Tipo de filtro que esta versión de la app no entiende: " + cuts + ". No se aplicó nada al procesador — actualiza la app.";
}
QString AppLocalizationsEs::automationNotConnected() const { return "procesador no conectado"; }
// Fragment without a full stop: after the dash of alignProblemNotDone it gives "aislar Woofer: no
// se hizo — ninguna vía con canal declarado", where "Woofer" is the label passed to
// alignLabelIsolate.
QString AppLocalizationsEs::automationNoDeclaredChannel() const { return "ninguna vía con canal declarado"; }
QString AppLocalizationsEs::automationMutesUnread() const {
    // "antes de" matters: the mutes are read first because the muting step overwrites them, and
    // restoring them later needs the old values.
    return "no se pudieron leer los mutes del procesador antes de silenciar las otras vías";
}
QString AppLocalizationsEs::automationPolaritiesUnread() const {
    // Says "releer", a second read, because inverting starts from the polarity the processor has
    // at that moment.
    return "no se pudo releer el procesador antes de invertir";
}
QString AppLocalizationsEs::automationStageEmpty() const { return "esta etapa no trajo ningún valor para aplicar"; }
QString AppLocalizationsEs::automationGainsInKeepSession() const {
    // Short form of alignGainsInKeptSession for use inside a longer line. The long form also tells
    // the user to end the session, so the two are not interchangeable.
    return "el servidor envió ganancias en una sesión que mantiene las ganancias";
}
QString AppLocalizationsEs::automationChannelMissing(int number) const {
    // Begins with an article and a capital, so it can stand alone: 3 gives "El Ch 3 no existe en
    // este equipo". The number is shown unchanged.
    return "El Ch " + QString::number(number) + " no existe en este equipo";
}
QString AppLocalizationsEs::zeroWriteNotConfirmed() const { return "sin confirmar"; }
// This word and the one for muted are masculine, which agrees with canal but not with vía. Beside
// a way they would need other endings.
QString AppLocalizationsEs::zeroWriteActive() const { return "activo"; }
QString AppLocalizationsEs::zeroWriteMuted() const { return "silenciado"; }
QString AppLocalizationsEs::zeroWriteGain() const { return "Ganancia"; }
QString AppLocalizationsEs::zeroWritePolarity() const { return "Polaridad"; }
QString AppLocalizationsEs::prepProcessorNotConnected() const { return "El procesador no está conectado."; }

// Standard dialog buttons
QString AppLocalizationsEs::dialogCancel() const { return "Cancelar"; }
QString AppLocalizationsEs::dialogOk() const { return "Aceptar"; }
// Update barrier
QString AppLocalizationsEs::updateRequiredTitle() const { return "Actualiza Quorvalen"; }
QString AppLocalizationsEs::updateRequiredMessage() const {
    // Closes off further use of this version, so it does not suit an optional update. That one is
    // worded as an offer in updateRecommendationText.
    return "Esta versión de la app ya no se puede usar. Instala la versión más reciente para continuar.";
}
QString AppLocalizationsEs::updateRequiredStoreHint() const {
    return "Busca Quorvalen en la tienda de aplicaciones de tu dispositivo para actualizar.";
}
QString AppLocalizationsEs::updateButtonLabel() const { return "Actualizar"; }
QString AppLocalizationsEs::updateOpenStoreFailed() const {
    return "No se pudo abrir la tienda. Inténtalo de nuevo.";
}
QString AppLocalizationsEs::updateRecommendationText() const {
    return "Hay una nueva versión de Quorvalen disponible.";
}
QString AppLocalizationsEs::updateRecommendationNotNow() const { return "Ahora no"; }

// Sign-in
QString AppLocalizationsEs::loginTitle() const { return "Iniciar sesión"; }
QString AppLocalizationsEs::loginIntro() const { return "Accede a tu cuenta para entrar en Quorvalen."; }
QString AppLocalizationsEs::loginServiceUnavailable() const { return "El servicio de autenticación no está disponible en este momento. Contacta con soporte."; }
QString AppLocalizationsEs::accountEmailLabel() const { return "Correo electrónico"; }
QString AppLocalizationsEs::accountPasswordLabel() const { return "Contraseña"; }
QString AppLocalizationsEs::accountEnterEmail() const { return "Introduce tu correo electrónico."; }
QString AppLocalizationsEs::accountInvalidEmail() const { return "Correo electrónico no válido."; }
QString AppLocalizationsEs::accountEnterPassword() const { return "Introduce tu contraseña."; }
QString AppLocalizationsEs::loginForgotPassword() const { return "¿Olvidaste tu contraseña?"; }
QString AppLocalizationsEs::loginSubmit() const { return "Entrar con correo electrónico y contraseña"; }
QString AppLocalizationsEs::loginCreateAccount() const { return "¿No tienes cuenta? Crear cuenta"; }
QString AppLocalizationsEs::loginResendVerification() const { return "Reenviar correo de verificación"; }
QString AppLocalizationsEs::loginVerificationResent() const { return "Correo de verificación reenviado correctamente."; }
// "Si existe" keeps the sentence true for an address without an account, and the reader cannot
// tell from it which case applied.
QString AppLocalizationsEs::loginResetLinkSent() const { return "Si existe una cuenta con ese correo, enviaremos un enlace para restablecer la contraseña."; }
QString AppLocalizationsEs::passwordResetTitle() const { return "Restablecer contraseña"; }
QString AppLocalizationsEs::passwordResetIntro() const { return "Introduce el correo electrónico de la cuenta."; }
// Separate from dialogCancel although the word is the same, so either can be reworded alone.
QString AppLocalizationsEs::passwordResetCancel() const { return "Cancelar"; }
QString AppLocalizationsEs::passwordResetSubmit() const { return "Enviar enlace"; }

// Alignment processor side
QString AppLocalizationsEs::alignProblemNotConfirmed(const QString& label, int missed, int attempted) const { return label + ": " + QString::number(missed) + " de " + QString::number(attempted) + " no se confirmaron"; }
// The label goes before the colon and the cause after the dash: "silenciar los canales" and
// "procesador no conectado" give "silenciar los canales: no se hizo — procesador no conectado".
// Labels are infinitives so that they name the step that was not done.
QString AppLocalizationsEs::alignProblemNotDone(const QString& label, const QString& note) const { return label + ": no se hizo — " + note; }
QString AppLocalizationsEs::alignFinishAndLeave() const { return "Terminar y salir"; }
QString AppLocalizationsEs::alignFinishAndLeaveNote() const { return "La sesión termina en cuanto acabe la escritura."; }
QString AppLocalizationsEs::alignLabelSetAlignmentVolume() const { return "poner el volumen de alineación"; }
QString AppLocalizationsEs::alignLabelRestoreVolume() const { return "restaurar el volumen del procesador"; }
QString AppLocalizationsEs::alignBusyReturningVolume() const { return "Devolviendo el volumen de alineación…"; }
// With alignProblemNotConfirmed, missed 2 and attempted 8, the result is "Poner canales a cero: 2
// de 8 no se confirmaron". The failures come first and the total second.
QString AppLocalizationsEs::alignLabelZeroChannels() const { return "Poner canales a cero"; }
QString AppLocalizationsEs::alignBusyZeroing() const { return "Poniendo a cero los canales declarados en el procesador…"; }
// Gives the cause and the outcome together: with no reading of the volume there is no known value
// to write back, so the current one is kept.
QString AppLocalizationsEs::alignMasterUnreadLeftAlone() const { return "no se pudo leer el volumen del procesador — se deja como está"; }
// Uses the stage number itself, so unlike alignStageName it still gives a readable text for a
// number outside 1 to 3: 4 gives "aplicar la etapa 4".
QString AppLocalizationsEs::alignLabelApplyStage(int stage) const { return "aplicar la etapa " + QString::number(stage); }
// The names have no article because the sentences supply the words around them: stage 3 gives
// "Aplicando retardo y polaridad en el procesador…" and "La etapa de retardo y polaridad no llegó
// al procesador". Any number other than 1, 2 or 3 gives an empty string, which leaves a gap in
// both.
QString AppLocalizationsEs::alignStageName(int stage) const { return stage == 1 ? QString("ganancia") : stage == 2 ? QString("crossover") : stage == 3 ? QString("retardo y polaridad") : QString(); }
QString AppLocalizationsEs::alignBusyApplyingStage(const QString& stageName) const { return "Aplicando " + stageName + " en el procesador…"; }
QString AppLocalizationsEs::alignStageNotApplied(const QString& stageName) const { return "La etapa de " + stageName + " no llegó al procesador — la medición no empezó, para no medir como si estuviera aplicada. Revisa la conexión y toca Medir para intentarlo de nuevo."; }
QString AppLocalizationsEs::alignCouldNotWrite(const QString& error) const { return "No se pudo escribir en el procesador: " + error; }
QString AppLocalizationsEs::alignLabelPutPolarityBack() const { return "devolver la polaridad"; }
QString AppLocalizationsEs::alignBusyPuttingPolarityBack() const { return "Devolviendo la polaridad…"; }
QString AppLocalizationsEs::alignPolarityNotRestored() const { return "No se pudo restaurar la polaridad en el procesador — no se midió nada. Revisa la conexión con el equipo y toca Medir de nuevo."; }
QString AppLocalizationsEs::alignLabelClearDelayAndPolarity() const { return "Borrar retardo y polaridad"; }
QString AppLocalizationsEs::alignBusyClearingDelayAndPolarity() const { return "Borrando retardo y polaridad en el procesador…"; }
// reason starts a new sentence, so it needs a capital and its own full stop: with
// prepProcessorNotConnected it becomes "La medición no empezó. El procesador no está conectado."
QString AppLocalizationsEs::alignMeasurementDidNotStart(const QString& reason) const { return "La medición no empezó. " + reason; }
// Asks for exactly one change because the two measurements can only be compared if nothing but the
// polarity differs. labels is one string, already joined when several ways are meant.
QString AppLocalizationsEs::alignInvertByHand(const QString& labels) const { return "Invierte la polaridad de " + labels + " en el procesador y vuelve a medir. No cambies nada más."; }
QString AppLocalizationsEs::alignBusyReleasingVias() const { return "Liberando las vías de la alineación…"; }
QString AppLocalizationsEs::alignLabelReleaseVias() const { return "liberar las vías de la alineación"; }
// The second measurement is taken to be compared with the first, so when the inversion fails there
// is no point in going on.
QString AppLocalizationsEs::alignFlipNotDone() const { return "No se pudo invertir la vía en el procesador — sin eso la segunda medición saldría igual que la primera y no habría nada que comparar. Revisa la conexión con el dispositivo y toca Medir de nuevo."; }
// Quotes "Siguiente" where alignPolarityNotRestored quotes "Medir". The words have to match the
// button on screen at that step, and neither is an entry of the table.
QString AppLocalizationsEs::alignPolarityNotRestoredNotSent() const { return "No se pudo restaurar la polaridad en el procesador — la medición no se envió. Revisa la conexión con el dispositivo y toca Siguiente de nuevo."; }
QString AppLocalizationsEs::alignReferenceChanged() const { return "La referencia de audio cambió entre las dos capturas — no se pueden comparar. Mide ambas de nuevo, sin tocar la entrada de audio."; }
// "enciéndelas" refers back to the listed ways in the plural. The app has no channel to address
// for them, so they would be absent from the sum unless turned on by hand.
QString AppLocalizationsEs::alignSumViasWithoutChannel(const QString& labels) const { return "Sin canal declarado: " + labels + ". La app no enciende estas vías en la suma — enciéndelas a mano en el procesador antes de medir."; }
QString AppLocalizationsEs::alignBusyIsolating(const QString& label) const { return "Aislando " + label + " — silenciando las demás…"; }
QString AppLocalizationsEs::alignLabelIsolate(const QString& label) const { return "aislar " + label; }
// "sola" is feminine because label stands for a vía. With "Woofer" it reads "No se pudo confirmar
// que Woofer suena sola en el procesador", and the measurement is held back.
QString AppLocalizationsEs::alignNotAlone(const QString& label) const { return "No se pudo confirmar que " + label + " suena sola en el procesador — la medición no empezó, para no medir con otra vía sonando. Revisa la conexión y toca Medir de nuevo."; }
QString AppLocalizationsEs::alignProbeWithoutChannels(const QString& labels) const { return "Ninguna vía tiene canal declarado — invierte " + labels + " a mano antes del segundo barrido."; }
QString AppLocalizationsEs::alignBusyInverting(const QString& labels) const { return "Invirtiendo " + labels + "…"; }
QString AppLocalizationsEs::alignLabelInvert(const QString& labels) const { return "invertir " + labels; }
// Two manual steps at different times: turning the ways on applies to each sweep, inverting only
// to the second. Inverting before both would leave nothing to compare.
QString AppLocalizationsEs::alignProbeViasWithoutChannel(const QString& labels) const { return "Sin canal declarado: " + labels + ". La app no enciende ni invierte estas vías — enciéndelas a mano antes de cada barrido e invierte su polaridad a mano en el segundo."; }
// What blocks this case is a missing channel on the other ways, not on label. Disconnecting the
// processor is offered because the user can then isolate by hand.
QString AppLocalizationsEs::alignNoWayToEliminate(const QString& label) const { return "No hay forma de silenciar todas las demás vías para medir " + label + ": a otras vías les faltan canales declarados. Declara los canales en la configuración, o desconecta el procesador y aísla a mano."; }
// The opposite case to alignNoWayToEliminate: the others could be muted, but label has no channel,
// so the app cannot tell whether it is playing and asks the user.
QString AppLocalizationsEs::alignOthersMuted(const QString& label) const { return "Las demás vías están silenciadas; " + label + " no tiene canal declarado y la app no la toca. Confirma que suena en el procesador."; }
// The volume is left at the session's level because the channel settings did not come back
// confirmed; raising it on unconfirmed settings could play them at the wrong level.
QString AppLocalizationsEs::alignVolumeStaysAtSession() const { return "los canales no volvieron confirmados; el volumen se queda en el de la sesión"; }
QString AppLocalizationsEs::alignLabelRestoreChannels() const { return "restaurar los ajustes de los canales"; }
QString AppLocalizationsEs::alignLabelRestoreMutes() const { return "restaurar los silencios"; }
// Sign-up
QString AppLocalizationsEs::signUpTitle() const { return "Crear cuenta"; }
QString AppLocalizationsEs::signUpSubtitle() const { return "Registro de acceso a Quorvalen"; }
QString AppLocalizationsEs::signUpDisabled() const { return "Registro deshabilitado en esta versión."; }
QString AppLocalizationsEs::signUpUseExistingAccount() const { return "Use una cuenta existente para iniciar sesión de prueba."; }
QString AppLocalizationsEs::signUpBackToLogin() const { return "Volver al inicio de sesión"; }
QString AppLocalizationsEs::signUpIntro() const { return "Registre su e-mail para acceder a Quorvalen."; }
QString AppLocalizationsEs::accountConfirmPasswordLabel() const { return "Confirmar contraseña"; }
// The minimum of 6 is written into the sentence and has to follow the length check by hand, in
// each language.
QString AppLocalizationsEs::accountPasswordTooShort() const { return "Use al menos 6 caracteres."; }
QString AppLocalizationsEs::accountConfirmYourPassword() const { return "Confirme su contraseña."; }
QString AppLocalizationsEs::accountPasswordsDoNotMatch() const { return "Las contraseñas no coinciden."; }
// Same words as signUpTitle, but kept as its own entry so the button can change without the
// heading.
QString AppLocalizationsEs::signUpSubmit() const { return "Crear cuenta"; }
QString AppLocalizationsEs::signUpVerifyTitle() const { return "Verifique su e-mail"; }
QString AppLocalizationsEs::signUpVerifyMessage() const { return "Enviamos un enlace de verificación. Abra su bandeja de entrada, verifique su e-mail y luego vuelva al inicio de sesión."; }

// Announcements
QString AppLocalizationsEs::announcementClose() const { return "Cerrar"; }
QString AppLocalizationsEs::announcementOpen() const { return "Abrir"; }

// Alignment service refusals
QString AppLocalizationsEs::alignRefusalTokenMissing() const { return "Este servidor todavía no acepta esta versión de la app. Habla con Tolvar."; }
QString AppLocalizationsEs::alignRefusalTokenInvalid() const { return "Tu sesión expiró. Inicia sesión de nuevo para continuar."; }
// Here a new sign-in does not help, unlike with alignRefusalTokenInvalid, so the text sends the
// user to the provider.
QString AppLocalizationsEs::alignRefusalClientBlocked() const { return "Tu acceso a la alineación con IA está suspendido. Habla con Tolvar para liberarlo."; }
QString AppLocalizationsEs::alignRefusalRateLimited() const { return "Demasiadas sesiones en poco tiempo. Espera unos minutos y vuelve a intentarlo."; }

// Alignment session controller
QString AppLocalizationsEs::alignWaitingPreviousGiveBack() const { return "Terminando de devolver la configuración anterior al procesador…"; }
QString AppLocalizationsEs::alignCannotKeepGains() const { return "Este servidor todavía no puede mantener las ganancias. Marca la casilla o inténtalo más tarde."; }
QString AppLocalizationsEs::alignUnknownInterrupt(const QString& kind) const { return "Interrupción desconocida: " + kind; }
// Three sentences with three jobs: the conflict, the fact that no gain was written, and the next
// step. The middle one is true only if the check comes before any gain write.
QString AppLocalizationsEs::alignGainsInKeptSession() const { return "El servidor envió ganancias en una sesión que mantiene las ganancias. No se escribió ninguna ganancia. Termina la sesión."; }
QString AppLocalizationsEs::alignSessionNotEnded() const { return "La sesión no se terminó. Toca Terminar sesión de nuevo."; }
QString AppLocalizationsEs::alignBusyMuting() const { return "Silenciando los canales…"; }
QString AppLocalizationsEs::alignLabelMuteChannels() const { return "silenciar los canales"; }
QString AppLocalizationsEs::alignFailedToStartAudio(const QString& error) const { return "No se pudo iniciar el audio: " + error; }
QString AppLocalizationsEs::alignLabelConfirmVolume() const { return "confirmar el volumen de alineación"; }
// The 3 is fixed text and has to match the number of reads. The loss of the per-way boost is
// stated as lasting for this session only.
QString AppLocalizationsEs::alignVolumeNotConfirmedInReads() const { return "el procesador no confirmó el volumen de alineación en 3 lecturas; el refuerzo por vía queda desactivado en esta sesión"; }
QString AppLocalizationsEs::alignLabelSetVolumeAgain() const { return "ajustar el volumen de nuevo"; }
QString AppLocalizationsEs::alignVolumeOfBefore() const { return "la medición sigue con el volumen de antes"; }
QString AppLocalizationsEs::alignInputLooksInternal() const { return "La entrada de audio parece ser el micrófono interno: el modo TF de dos canales requiere una interfaz con loopback en el canal derecho."; }
QString AppLocalizationsEs::alignVolumeNotConfirmedNothingMeasured() const { return "No se pudo confirmar el volumen del procesador: no se midió nada. Toca Medir de nuevo."; }
QString AppLocalizationsEs::alignSweepFailed(const QString& error) const { return "El barrido falló: " + error; }
// The check needs the speaker's lowest playable frequency, without which the sweep has no known
// starting point. label says where the speaker was declared, so the user knows which one to
// declare again.
QString AppLocalizationsEs::alignSpeakerNotRecognized(const QString& label) const { return "La app no reconoció el altavoz declarado en " + label + " y no lo medirá sin saber desde qué frecuencia puede sonar. Revisa la conexión a internet y toca Medir de nuevo. Si continúa, termina la sesión y configura el sistema declarando de nuevo este altavoz."; }

}  // namespace quorvalen
