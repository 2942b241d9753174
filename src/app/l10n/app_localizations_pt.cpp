/*
 * Supplies the Portuguese wording of the interface as const methods that build and return a
 * QString on each call. Entries without parameters return fixed text; the others splice their
 * arguments in by concatenation, without checking or reformatting them. No state is kept, so calls
 * may come in any order. Many entries that start in lower case are fragments meant to sit inside a
 * longer line, so their case and missing final period matter. The literals hold accented letters
 * and QString decodes them as UTF-8, so the source must stay in that encoding.
 */
#include "l10n/app_localizations_languages.h"

namespace quorvalen {

// A bare language code with no region part.
QString AppLocalizationsPt::localeName() const { return "pt"; }

QString AppLocalizationsPt::appTitle() const { return "Quorvalen"; }
QString AppLocalizationsPt::backTooltip() const { return "Voltar"; }
QString AppLocalizationsPt::licensesTitle() const { return "Licenças"; }
QString AppLocalizationsPt::licensesLoadFailed() const { return "Não foi possível carregar as licenças."; }
// Describes a load that worked and found nothing; a failed load has its own text above, so the two
// cases must not be swapped.
QString AppLocalizationsPt::licensesEmpty() const { return "Nenhuma licença registrada."; }
QString AppLocalizationsPt::kivoBackgroundChannelName() const { return "Kivo DJ em segundo plano"; }
QString AppLocalizationsPt::kivoBackgroundNotificationPlaying() const { return "Kivo DJ tocando"; }
QString AppLocalizationsPt::kivoBackgroundNotificationRecording() const { return "Gravando o set"; }
// The trailing space inside the literal is the separator: a name of "A" gives "Voz A".
QString AppLocalizationsPt::kivoDjVoiceAndroidName(const QString& name) const { return "Voz " + name; }
QString AppLocalizationsPt::processorActivityLeavingWaits() const {
    return "Para o processador não ficar pela metade, a saída espera esta escrita terminar.";
}

// Alignment plan application
QString AppLocalizationsPt::planGainOutOfRange(const QString& proposed, const QString& adjusted) const {
    // Both values arrive as finished text, so rounding, sign and decimal separator are settled
    // before the call. With "7.5" and "6.0" the line reads "Ganho de 7.5 dB fora da faixa do
    // equipamento; ajustado para 6.0 dB."
    return "Ganho de " + proposed + " dB fora da faixa do equipamento; ajustado para " + adjusted + " dB.";
}
QString AppLocalizationsPt::planDelayAboveMaximum(const QString& proposed, const QString& maximum) const {
    // The limit is also the only value shown besides the proposal: "12.00" and "8.00" give "Atraso
    // de 12.00 ms passa do máximo deste modelo (8.00 ms); ajustado."
    return "Atraso de " + proposed + " ms passa do máximo deste modelo (" + maximum + " ms); ajustado.";
}
QString AppLocalizationsPt::planDelayBelowZero(const QString& proposed) const {
    // The adjusted value is written into the text as 0.00, not passed in, so a change in how many
    // decimals delays are shown with has to be repeated here by hand.
    return "Atraso de " + proposed + " ms abaixo de 0 ms; ajustado para 0.00 ms.";
}
QString AppLocalizationsPt::planSlopeOtherFamily(const QString& family, int order, const QString& used) const {
    // The unit is added to the rejected order but not to the replacement, so used must bring its
    // own. Family "Bessel", order 24 and used "Butterworth 24 dB/oct" give "o equipamento não tem
    // Bessel 24 dB/oct; usando Butterworth 24 dB/oct."
    return "o equipamento não tem " + family + " " + QString::number(order) + " dB/oct; usando " + used + ".";
}
QString AppLocalizationsPt::planSlopeOtherOrder(int order, const QString& used) const {
    // Variant that leaves the filter family out and names just the order, for a case where the
    // slope alone is what the device lacks.
    return "o equipamento não tem " + QString::number(order) + " dB/oct; usando " + used + ".";
}
// A bare preposition without spaces on either side; a phrase built around it has to add them.
QString AppLocalizationsPt::planCutOfWay() const { return "de"; }
QString AppLocalizationsPt::planUnrecognizedCuts(const QString& cuts) const {
    // The text promises that nothing was applied, so it holds only if the whole plan is refused
    // before the first write, not after a partial one.
    return "Tipo de filtro que esta versão do app não entende: " + cuts + ". Nada foi aplicado ao processador — atualize o app.";
}
QString AppLocalizationsPt::automationNotConnected() const { return "processador não conectado"; }
QString AppLocalizationsPt::automationNoDeclaredChannel() const { return "nenhuma via com canal declarado"; }
// The wording depends on an order: the mutes are read first and the other vias are muted
// afterwards. Without that reading there would be no known state to go back to.
QString AppLocalizationsPt::automationMutesUnread() const {
    return "não foi possível ler os mutes do processador antes de mutar as outras vias";
}
QString AppLocalizationsPt::automationPolaritiesUnread() const {
    return "não foi possível reler o processador antes de inverter";
}
QString AppLocalizationsPt::automationStageEmpty() const { return "esta etapa não trouxe nenhum valor para aplicar"; }
// A clause without a period; alignGainsInKeptSession reports the same conflict as full sentences
// and adds what to do next. Change the two together.
QString AppLocalizationsPt::automationGainsInKeepSession() const {
    return "o servidor enviou ganhos numa sessão que mantém os ganhos";
}
// The number is printed as received, with no offset: 3 gives "O Ch 3 não existe neste
// equipamento". A zero-based index would therefore name the wrong channel.
QString AppLocalizationsPt::automationChannelMissing(int number) const {
    return "O Ch " + QString::number(number) + " não existe neste equipamento";
}
QString AppLocalizationsPt::zeroWriteNotConfirmed() const { return "não confirmado"; }
QString AppLocalizationsPt::zeroWriteActive() const { return "ativo"; }
QString AppLocalizationsPt::zeroWriteMuted() const { return "mutado"; }
QString AppLocalizationsPt::zeroWriteGain() const { return "Ganho"; }
QString AppLocalizationsPt::zeroWritePolarity() const { return "Polaridade"; }
// Full-sentence counterpart of automationNotConnected, which is a lower-case fragment; the two are
// not interchangeable inside a composed line.
QString AppLocalizationsPt::prepProcessorNotConnected() const { return "O processador não está conectado."; }

// Standard dialog buttons
QString AppLocalizationsPt::dialogCancel() const { return "Cancelar"; }
QString AppLocalizationsPt::dialogOk() const { return "OK"; }
// Update barrier
QString AppLocalizationsPt::updateRequiredTitle() const { return "Atualize o Quorvalen"; }
QString AppLocalizationsPt::updateRequiredMessage() const {
    return "Esta versão do app não pode mais ser usada. Instale a versão mais recente para continuar.";
}
// No store is named, so the same hint fits whichever platform the app runs on.
QString AppLocalizationsPt::updateRequiredStoreHint() const {
    return "Procure o Quorvalen na loja de aplicativos do seu dispositivo para atualizar.";
}
QString AppLocalizationsPt::updateButtonLabel() const { return "Atualizar"; }
QString AppLocalizationsPt::updateOpenStoreFailed() const {
    return "Não foi possível abrir a loja. Tente novamente.";
}
// Announces a newer version without saying the current one stopped working, which is what
// separates it from updateRequiredMessage and makes a "not now" answer possible.
QString AppLocalizationsPt::updateRecommendationText() const {
    return "Uma nova versão do Quorvalen está disponível.";
}
QString AppLocalizationsPt::updateRecommendationNotNow() const { return "Agora não"; }

// Sign-in
QString AppLocalizationsPt::loginTitle() const { return "Login"; }
QString AppLocalizationsPt::loginIntro() const { return "Acesse sua conta para entrar no Quorvalen."; }
QString AppLocalizationsPt::loginServiceUnavailable() const { return "O serviço de autenticação está indisponível no momento. Fale com o suporte."; }
QString AppLocalizationsPt::accountEmailLabel() const { return "E-mail"; }
QString AppLocalizationsPt::accountPasswordLabel() const { return "Senha"; }
QString AppLocalizationsPt::accountEnterEmail() const { return "Informe seu e-mail."; }
QString AppLocalizationsPt::accountInvalidEmail() const { return "E-mail inválido."; }
QString AppLocalizationsPt::accountEnterPassword() const { return "Informe sua senha."; }
QString AppLocalizationsPt::loginForgotPassword() const { return "Esqueceu sua senha?"; }
QString AppLocalizationsPt::loginSubmit() const { return "Entrar com e-mail e senha"; }
QString AppLocalizationsPt::loginCreateAccount() const { return "Não tem conta? Criar conta"; }
QString AppLocalizationsPt::loginResendVerification() const { return "Reenviar e-mail de verificação"; }
QString AppLocalizationsPt::loginVerificationResent() const { return "E-mail de verificação reenviado com sucesso."; }
// The conditional wording is deliberate in effect: it does not reveal whether an account exists
// for the address. A plain "link sent" would lose that.
QString AppLocalizationsPt::loginResetLinkSent() const { return "Se existir uma conta com esse e-mail, enviaremos um link de redefinição."; }
QString AppLocalizationsPt::passwordResetTitle() const { return "Redefinir senha"; }
QString AppLocalizationsPt::passwordResetIntro() const { return "Informe o e-mail da conta."; }
QString AppLocalizationsPt::passwordResetCancel() const { return "Cancelar"; }
QString AppLocalizationsPt::passwordResetSubmit() const { return "Enviar link de redefinição"; }

// Alignment processor side
QString AppLocalizationsPt::alignProblemNotConfirmed(const QString& label, int missed, int attempted) const { return label + ": " + QString::number(missed) + " de " + QString::number(attempted) + " não confirmaram"; }
// Joins a label and a note into one line. The label "restaurar o volume do processador" with the
// note from alignVolumeStaysAtSession reads "restaurar o volume do processador: não feito — os
// canais não voltaram confirmados; o volume fica no da sessão".
QString AppLocalizationsPt::alignProblemNotDone(const QString& label, const QString& note) const { return label + ": não feito — " + note; }
QString AppLocalizationsPt::alignFinishAndLeave() const { return "Finalizar e sair"; }
QString AppLocalizationsPt::alignFinishAndLeaveNote() const { return "A sessão termina assim que a escrita acabar."; }
// An infinitive phrase in lower case and without a period, so that it can stand before the colon
// in the problem lines above.
QString AppLocalizationsPt::alignLabelSetAlignmentVolume() const { return "ajustar o volume de alinhamento"; }
QString AppLocalizationsPt::alignLabelRestoreVolume() const { return "restaurar o volume do processador"; }
QString AppLocalizationsPt::alignBusyReturningVolume() const { return "Voltando ao volume de alinhamento…"; }
// Starts with a capital, unlike most labels around it, so a problem line built from it starts with
// one too.
QString AppLocalizationsPt::alignLabelZeroChannels() const { return "Zerar canais"; }
QString AppLocalizationsPt::alignBusyZeroing() const { return "Zerando os canais declarados no processador…"; }
QString AppLocalizationsPt::alignMasterUnreadLeftAlone() const { return "não foi possível ler o volume do processador — deixando como está"; }
// Shows the stage by number, while alignStageName gives it in words: stage 2 is "aplicar a etapa
// 2" here and "crossover" there.
QString AppLocalizationsPt::alignLabelApplyStage(int stage) const { return "aplicar a etapa " + QString::number(stage); }
// Stages 1, 2 and 3 have names; any other value, such as 0 or 4, falls through to a null QString.
// The names are in lower case because the two methods below place them in mid-sentence.
QString AppLocalizationsPt::alignStageName(int stage) const { return stage == 1 ? QString("ganho") : stage == 2 ? QString("crossover") : stage == 3 ? QString("atraso e polaridade") : QString(); }
// Takes the name, not the number: stage 3 passed through alignStageName gives "Aplicando atraso e
// polaridade no processador…".
QString AppLocalizationsPt::alignBusyApplyingStage(const QString& stageName) const { return "Aplicando " + stageName + " no processador…"; }
// States that the measurement has not begun, so it is valid only when a failed write stops the run
// before the sweep. Measuring anyway would treat the stage as applied when it is not.
QString AppLocalizationsPt::alignStageNotApplied(const QString& stageName) const { return "A etapa de " + stageName + " não entrou no processador — a medição não começou, para não medir como se estivesse aplicada. Confira a conexão e toque em Medir para tentar de novo."; }
// The error is appended as received, so its language and punctuation carry through unchanged.
QString AppLocalizationsPt::alignCouldNotWrite(const QString& error) const { return "Não foi possível escrever no processador: " + error; }
QString AppLocalizationsPt::alignLabelPutPolarityBack() const { return "devolver a polaridade"; }
QString AppLocalizationsPt::alignBusyPuttingPolarityBack() const { return "Devolvendo a polaridade…"; }
// Covers a failure before any sweep, hence "nada foi medido" and the advice to tap Medir. Once a
// capture exists, alignPolarityNotRestoredNotSent is the matching text.
QString AppLocalizationsPt::alignPolarityNotRestored() const { return "Não foi possível restaurar a polaridade no processador — nada foi medido. Confira a conexão com o aparelho e toque em Medir de novo."; }
QString AppLocalizationsPt::alignLabelClearDelayAndPolarity() const { return "Limpar atraso e polaridade"; }
QString AppLocalizationsPt::alignBusyClearingDelayAndPolarity() const { return "Limpando atraso e polaridade no processador…"; }
// The reason follows a period, so it should be a complete sentence. The text of
// prepProcessorNotConnected gives "A medição não começou. O processador não está conectado."
QString AppLocalizationsPt::alignMeasurementDidNotStart(const QString& reason) const { return "A medição não começou. " + reason; }
QString AppLocalizationsPt::alignInvertByHand(const QString& labels) const { return "Inverta a polaridade de " + labels + " no processador e meça de novo. Não mude mais nada."; }
QString AppLocalizationsPt::alignBusyReleasingVias() const { return "Liberando as vias do alinhamento…"; }
QString AppLocalizationsPt::alignLabelReleaseVias() const { return "liberar as vias do alinhamento"; }
// The inversion is the one intended difference between the two sweeps. If it fails, the second
// would repeat the first and the comparison would say nothing, so the user is told to start again.
QString AppLocalizationsPt::alignFlipNotDone() const { return "Não foi possível inverter a via no processador — sem isso a segunda medição sairia igual à primeira e não haveria o que comparar. Verifique a conexão com o aparelho e toque em Medir de novo."; }
// Here the capture exists but was held back, so the way forward is Próximo, not Medir.
QString AppLocalizationsPt::alignPolarityNotRestoredNotSent() const { return "Não foi possível restaurar a polaridade no processador — a medição não foi enviada. Confira a conexão com o aparelho e toque em Próximo de novo."; }
// Both captures have to be repeated, since a new second one would still be compared with a first
// taken under another reference.
QString AppLocalizationsPt::alignReferenceChanged() const { return "A referência de áudio mudou entre as duas capturas — elas não podem ser comparadas. Meça as duas de novo, sem mexer na entrada de áudio."; }
// For the summed measurement the undeclared vias just need switching on by hand;
// alignProbeViasWithoutChannel also asks for an inversion.
QString AppLocalizationsPt::alignSumViasWithoutChannel(const QString& labels) const { return "Sem canal declarado: " + labels + ". O app não liga essas vias na soma — ligue-as à mão no processador antes de medir."; }
QString AppLocalizationsPt::alignBusyIsolating(const QString& label) const { return "Isolando " + label + " — silenciando as outras…"; }
QString AppLocalizationsPt::alignLabelIsolate(const QString& label) const { return "isolar " + label; }
// "sozinha" is feminine to agree with "via", whatever the label is. The text also promises that no
// measurement started, so it must come before the sweep.
QString AppLocalizationsPt::alignNotAlone(const QString& label) const { return "Não foi possível confirmar que " + label + " está sozinha no processador — a medição não começou, para não medir com outra via tocando. Verifique a conexão e toque em Medir de novo."; }
// Applies when no via has a declared channel, which leaves the whole inversion to the user between
// the two sweeps.
QString AppLocalizationsPt::alignProbeWithoutChannels(const QString& labels) const { return "Nenhuma via tem canal declarado — inverta " + labels + " à mão antes da segunda varredura."; }
QString AppLocalizationsPt::alignBusyInverting(const QString& labels) const { return "Invertendo " + labels + "…"; }
QString AppLocalizationsPt::alignLabelInvert(const QString& labels) const { return "inverter " + labels; }
// The order matters to the user: switch these vias on before each sweep, but invert them for the
// second one alone. Inverting before both would remove the difference being measured.
QString AppLocalizationsPt::alignProbeViasWithoutChannel(const QString& labels) const { return "Sem canal declarado: " + labels + ". O app não liga nem inverte essas vias — ligue-as à mão antes de cada varredura e inverta a polaridade delas à mão na segunda."; }
// A via without a channel can still be isolated by muting all the others, but that needs a
// declared channel on each of them. If B also lacks one, A cannot be measured alone this way, and
// this text applies.
QString AppLocalizationsPt::alignNoWayToEliminate(const QString& label) const { return "Não há como silenciar todas as outras vias para medir " + label + ": faltam canais declarados em outras vias. Declare os canais na configuração, ou desconecte o processador e isole à mão."; }
// The case where muting the others worked. The app cannot address the remaining via, so whether it
// is really playing is left for the user to confirm.
QString AppLocalizationsPt::alignOthersMuted(const QString& label) const { return "As outras vias estão silenciadas; " + label + " não tem canal declarado e o app não mexe nela. Confirme que ela está tocando no processador."; }
// A note giving the reason the volume was left alone: the channel settings were not confirmed as
// restored, so the session level is kept.
QString AppLocalizationsPt::alignVolumeStaysAtSession() const { return "os canais não voltaram confirmados; o volume fica no da sessão"; }
QString AppLocalizationsPt::alignLabelRestoreChannels() const { return "restaurar os ajustes dos canais"; }
QString AppLocalizationsPt::alignLabelRestoreMutes() const { return "restaurar os silenciamentos"; }
// Sign-up
QString AppLocalizationsPt::signUpTitle() const { return "Criar conta"; }
QString AppLocalizationsPt::signUpSubtitle() const { return "Cadastro de acesso ao Quorvalen"; }
QString AppLocalizationsPt::signUpDisabled() const { return "Cadastro desabilitado nesta versão."; }
QString AppLocalizationsPt::signUpUseExistingAccount() const { return "Use uma conta existente para fazer o login de teste."; }
QString AppLocalizationsPt::signUpBackToLogin() const { return "Voltar ao login"; }
QString AppLocalizationsPt::signUpIntro() const { return "Cadastre seu e-mail para acessar o Quorvalen."; }
QString AppLocalizationsPt::accountConfirmPasswordLabel() const { return "Confirmar senha"; }
// The minimum of 6 is part of the text, so it must be changed together with the check that
// enforces it.
QString AppLocalizationsPt::accountPasswordTooShort() const { return "Use pelo menos 6 caracteres."; }
QString AppLocalizationsPt::accountConfirmYourPassword() const { return "Confirme sua senha."; }
QString AppLocalizationsPt::accountPasswordsDoNotMatch() const { return "As senhas não coincidem."; }
QString AppLocalizationsPt::signUpSubmit() const { return "Criar conta"; }
QString AppLocalizationsPt::signUpVerifyTitle() const { return "Verifique seu e-mail"; }
QString AppLocalizationsPt::signUpVerifyMessage() const { return "Enviamos um link de verificação. Abra sua caixa de entrada, verifique seu e-mail e depois volte ao login."; }

// Announcements
QString AppLocalizationsPt::announcementClose() const { return "Fechar"; }
QString AppLocalizationsPt::announcementOpen() const { return "Abrir"; }

// Alignment service refusals
QString AppLocalizationsPt::alignRefusalTokenMissing() const { return "Este servidor ainda não aceita esta versão do app. Fale com a Tolvar."; }
// Signing in again resolves this refusal; the suspended and rate-limited ones below need outside
// help or a wait instead.
QString AppLocalizationsPt::alignRefusalTokenInvalid() const { return "Sua sessão expirou. Entre de novo para continuar."; }
QString AppLocalizationsPt::alignRefusalClientBlocked() const { return "Seu acesso ao alinhamento por IA está suspenso. Fale com a Tolvar para liberá-lo."; }
// Gives no exact waiting time, so the text stays true if the limit changes.
QString AppLocalizationsPt::alignRefusalRateLimited() const { return "Sessões demais em pouco tempo. Aguarde alguns minutos e tente de novo."; }

// Alignment session controller
QString AppLocalizationsPt::alignWaitingPreviousGiveBack() const { return "Terminando de devolver as configurações anteriores ao processador…"; }
QString AppLocalizationsPt::alignCannotKeepGains() const { return "Este servidor ainda não consegue manter os ganhos. Marque a caixa ou tente de novo mais tarde."; }
// The kind is shown untranslated, which keeps the received identifier readable in a report.
QString AppLocalizationsPt::alignUnknownInterrupt(const QString& kind) const { return "Interrupção desconhecida: " + kind; }
// Says that no gain was written, so the conflict has to be detected before any gain reaches the
// processor.
QString AppLocalizationsPt::alignGainsInKeptSession() const { return "O servidor enviou ganhos numa sessão que mantém os ganhos. Nenhum ganho foi gravado. Encerre a sessão."; }
QString AppLocalizationsPt::alignSessionNotEnded() const { return "A sessão não foi encerrada. Toque em Encerrar sessão de novo."; }
QString AppLocalizationsPt::alignBusyMuting() const { return "Silenciando os canais…"; }
QString AppLocalizationsPt::alignLabelMuteChannels() const { return "silenciar os canais"; }
QString AppLocalizationsPt::alignFailedToStartAudio(const QString& error) const { return "Falha ao iniciar o áudio: " + error; }
QString AppLocalizationsPt::alignLabelConfirmVolume() const { return "confirmar o volume de alinhamento"; }
// The count of 3 is fixed in the text and must match the number of readings made. It also tells
// the user of a lasting effect: the per-via boost stays off for the rest of the session.
QString AppLocalizationsPt::alignVolumeNotConfirmedInReads() const { return "o processador não confirmou o volume de alinhamento em 3 leituras; o reforço por via fica desligado nesta sessão"; }
QString AppLocalizationsPt::alignLabelSetVolumeAgain() const { return "ajustar o volume de novo"; }
// Works as the note after alignLabelSetVolumeAgain: "ajustar o volume de novo: não feito — a
// medição continua com o volume de antes".
QString AppLocalizationsPt::alignVolumeOfBefore() const { return "a medição continua com o volume de antes"; }
// "parece" keeps this a suspicion, not a finding. The two-channel mode takes its reference from
// the loopback on the right channel, which a built-in microphone does not provide.
QString AppLocalizationsPt::alignInputLooksInternal() const { return "A entrada de áudio parece ser o microfone interno — o modo TF de dois canais exige uma interface com loopback no canal direito."; }
// Unlike alignVolumeOfBefore, where measuring goes on, this text reports a stop with no capture
// taken.
QString AppLocalizationsPt::alignVolumeNotConfirmedNothingMeasured() const { return "Não foi possível confirmar o volume do processador — nada foi medido. Toque em Medir de novo."; }
QString AppLocalizationsPt::alignSweepFailed(const QString& error) const { return "A varredura falhou: " + error; }
// Without a recognized speaker the lowest frequency it may be played at is unknown, so the via is
// not swept at all. The remedies go from light to heavy: check the connection and retry, then end
// the session and declare the speaker again.
QString AppLocalizationsPt::alignSpeakerNotRecognized(const QString& label) const { return "O app não reconheceu o alto-falante declarado em " + label + " e não vai medi-lo sem saber a partir de qual frequência ele pode tocar. Verifique a conexão com a internet e toque em Medir de novo. Se continuar, encerre a sessão e configure o sistema declarando este alto-falante de novo."; }

}  // namespace quorvalen
