/*
 * Holds the English wording of the app's text table. Each method builds and returns a new QString,
 * either from a fixed literal or by joining literals, arguments and QString::number output, so no
 * state is shared between calls and their order does not matter. Besides short captions there are
 * full sentences, with a capital and a full stop, and lower-case fragments that fit into a frame
 * such as alignProblemNotDone; swapping one kind for the other breaks the line it ends up in.
 * Apart from localeName, the methods follow the QUORVALEN_L10N_ENTRIES list, so a changed argument
 * has to be changed there and in the other languages too.
 */
#include "l10n/app_localizations_languages.h"

namespace quorvalen {

// A bare language code with no region, not a text to show, so it stays the same however the
// wording below changes. It is not part of the entry list.
QString AppLocalizationsEn::localeName() const { return "en"; }

QString AppLocalizationsEn::appTitle() const { return "Quorvalen"; }
QString AppLocalizationsEn::backTooltip() const { return "Back"; }
QString AppLocalizationsEn::licensesTitle() const { return "Licenses"; }
QString AppLocalizationsEn::licensesLoadFailed() const { return "The licenses could not be loaded."; }
QString AppLocalizationsEn::licensesEmpty() const { return "No licenses registered."; }
QString AppLocalizationsEn::kivoBackgroundChannelName() const { return "Kivo DJ in the background"; }
QString AppLocalizationsEn::kivoBackgroundNotificationPlaying() const { return "Kivo DJ playing"; }
QString AppLocalizationsEn::kivoBackgroundNotificationRecording() const { return "Recording the set"; }
// The plus works on a leading literal because name is a QString; two literals joined by a plus
// would not compile. An empty name leaves "Voice " with its trailing space.
QString AppLocalizationsEn::kivoDjVoiceAndroidName(const QString& name) const { return "Voice " + name; }
QString AppLocalizationsEn::processorActivityLeavingWaits() const {
    return "So the processor is not left half-written, leaving waits for this write to finish.";
}

// Alignment plan application
QString AppLocalizationsEn::planGainOutOfRange(const QString& proposed, const QString& adjusted) const {
    // Both values arrive as finished text without a unit, since dB is added here: "12.5" and "6.0"
    // give "Gain 12.5 dB is out of the device range; adjusted to 6.0 dB." Both are QString, so the
    // compiler does not notice if they are swapped.
    return "Gain " + proposed + " dB is out of the device range; adjusted to " + adjusted + " dB.";
}
QString AppLocalizationsEn::planDelayAboveMaximum(const QString& proposed, const QString& maximum) const {
    // The second value is the limit, not a separate result: "25.00" and "20.00" give "Delay 25.00
    // ms exceeds this model's maximum (20.00 ms); adjusted." The delay finally used is not named,
    // so a reader will take it to be the maximum.
    return "Delay " + proposed + " ms exceeds this model's maximum (" + maximum + " ms); adjusted.";
}
QString AppLocalizationsEn::planDelayBelowZero(const QString& proposed) const {
    // Takes only the rejected value because the lower bound is fixed: "-0.35" gives "Delay -0.35
    // ms is below 0 ms; adjusted to 0.00 ms." The 0.00 is literal text with two decimals and does
    // not follow the precision the caller uses for proposed.
    return "Delay " + proposed + " ms is below 0 ms; adjusted to 0.00 ms.";
}
QString AppLocalizationsEn::planSlopeOtherFamily(const QString& family, int order, const QString& used) const {
    // order is printed right before dB/oct, so it has to be the slope itself and not a filter
    // order: 24 reads "24 dB/oct", but 4 would read "4 dB/oct". used gets no unit here and must
    // bring its own, as in "the device has no Bessel 24 dB/oct; using Butterworth 24 dB/oct."
    return "the device has no " + family + " " + QString::number(order) + " dB/oct; using " + used + ".";
}
QString AppLocalizationsEn::planSlopeOtherOrder(int order, const QString& used) const {
    // Leaves the family out, for a slope the device lacks as such: order 36 with used "Bessel 24
    // dB/oct" gives "the device has no 36 dB/oct; using Bessel 24 dB/oct."
    return "the device has no " + QString::number(order) + " dB/oct; using " + used + ".";
}
// A lone connecting word without spaces on either side; the code that puts it between two names
// has to add them.
QString AppLocalizationsEn::planCutOfWay() const { return "of"; }
QString AppLocalizationsEn::planUnrecognizedCuts(const QString& cuts) const {
    // cuts is one string, so several filters have to be joined before the call. The text states
    // that nothing was applied, so it holds only when the plan is refused before the first write.
    return "Filter type this version of the app does not understand: " + cuts + ". Nothing was applied to the processor — update the app.";
}
// Fragment for use inside a longer line: as the note of alignProblemNotDone it gives "apply stage
// 2: not done — processor not connected". prepProcessorNotConnected is the full sentence for the
// same condition.
QString AppLocalizationsEn::automationNotConnected() const { return "processor not connected"; }
QString AppLocalizationsEn::automationNoDeclaredChannel() const { return "no way with a declared channel"; }
QString AppLocalizationsEn::automationMutesUnread() const {
    // The mutes have to be known before they are overwritten, otherwise there would be no earlier
    // state to put back afterwards.
    return "could not read the processor mutes before muting the other ways";
}
QString AppLocalizationsEn::automationPolaritiesUnread() const {
    // A flip is relative to the current polarity, so without a fresh reading the value to write is
    // not known.
    return "could not re-read the processor before flipping";
}
QString AppLocalizationsEn::automationStageEmpty() const { return "this stage brought no value to apply"; }
QString AppLocalizationsEn::automationGainsInKeepSession() const {
    // Fragment counterpart of alignGainsInKeptSession, which adds what was not written and what to
    // do next. Keep the two in step.
    return "the server sent gains in a session that keeps the gains";
}
QString AppLocalizationsEn::automationChannelMissing(int number) const {
    // number is printed as given, with no offset: 3 gives "Ch 3 does not exist on this device". A
    // zero-based index has to be converted before the call.
    return "Ch " + QString::number(number) + " does not exist on this device";
}
QString AppLocalizationsEn::zeroWriteNotConfirmed() const { return "not confirmed"; }
QString AppLocalizationsEn::zeroWriteActive() const { return "active"; }
QString AppLocalizationsEn::zeroWriteMuted() const { return "muted"; }
QString AppLocalizationsEn::zeroWriteGain() const { return "Gain"; }
QString AppLocalizationsEn::zeroWritePolarity() const { return "Polarity"; }
QString AppLocalizationsEn::prepProcessorNotConnected() const { return "The processor is not connected."; }

// Standard dialog buttons
QString AppLocalizationsEn::dialogCancel() const { return "Cancel"; }
QString AppLocalizationsEn::dialogOk() const { return "OK"; }
// Update barrier
QString AppLocalizationsEn::updateRequiredTitle() const { return "Update Quorvalen"; }
QString AppLocalizationsEn::updateRequiredMessage() const {
    // States that the app cannot be used further, so it suits only a forced update. The optional
    // one has updateRecommendationText, which comes with a "Not now" answer.
    return "This version of the app can no longer be used. Install the latest version to continue.";
}
QString AppLocalizationsEn::updateRequiredStoreHint() const {
    return "Look for Quorvalen in your device's app store to update.";
}
QString AppLocalizationsEn::updateButtonLabel() const { return "Update"; }
QString AppLocalizationsEn::updateOpenStoreFailed() const { return "Could not open the store. Try again."; }
QString AppLocalizationsEn::updateRecommendationText() const { return "A new version of Quorvalen is available."; }
QString AppLocalizationsEn::updateRecommendationNotNow() const { return "Not now"; }

// Sign-in
QString AppLocalizationsEn::loginTitle() const { return "Login"; }
QString AppLocalizationsEn::loginIntro() const { return "Access your account to enter Quorvalen."; }
QString AppLocalizationsEn::loginServiceUnavailable() const { return "Authentication service is currently unavailable. Contact support."; }
// The sign-up group has texts for repeating the password but no e-mail or password caption of its
// own, so this wording should not depend on the sign-in form.
QString AppLocalizationsEn::accountEmailLabel() const { return "E-mail"; }
QString AppLocalizationsEn::accountPasswordLabel() const { return "Password"; }
QString AppLocalizationsEn::accountEnterEmail() const { return "Enter your e-mail."; }
QString AppLocalizationsEn::accountInvalidEmail() const { return "Invalid e-mail."; }
QString AppLocalizationsEn::accountEnterPassword() const { return "Enter your password."; }
QString AppLocalizationsEn::loginForgotPassword() const { return "Forgot your password?"; }
QString AppLocalizationsEn::loginSubmit() const { return "Sign in with e-mail and password"; }
QString AppLocalizationsEn::loginCreateAccount() const { return "No account? Create account"; }
QString AppLocalizationsEn::loginResendVerification() const { return "Resend verification e-mail"; }
QString AppLocalizationsEn::loginVerificationResent() const { return "Verification e-mail sent again successfully."; }
// The conditional wording holds whether or not the address has an account. A plain "link sent"
// would be untrue for an unknown address and would tell the reader which addresses are registered.
QString AppLocalizationsEn::loginResetLinkSent() const { return "If an account exists for that e-mail, we will send a reset link."; }
QString AppLocalizationsEn::passwordResetTitle() const { return "Reset password"; }
QString AppLocalizationsEn::passwordResetIntro() const { return "Enter the account e-mail."; }
// Same word as dialogCancel but a separate entry, so changing one leaves the other as it is.
QString AppLocalizationsEn::passwordResetCancel() const { return "Cancel"; }
QString AppLocalizationsEn::passwordResetSubmit() const { return "Send reset link"; }

// Alignment processor side
QString AppLocalizationsEn::alignProblemNotConfirmed(const QString& label, int missed, int attempted) const { return label + ": " + QString::number(missed) + " of " + QString::number(attempted) + " did not confirm"; }
// label names the step and note gives the cause, both as fragments: "mute the channels" and
// "processor not connected" give "mute the channels: not done — processor not connected". No full
// stop is added. alignProblemNotConfirmed is for a step that was tried but partly unconfirmed.
QString AppLocalizationsEn::alignProblemNotDone(const QString& label, const QString& note) const { return label + ": not done — " + note; }
QString AppLocalizationsEn::alignFinishAndLeave() const { return "Finish and leave"; }
QString AppLocalizationsEn::alignFinishAndLeaveNote() const { return "The session ends as soon as the write finishes."; }
QString AppLocalizationsEn::alignLabelSetAlignmentVolume() const { return "set the alignment volume"; }
QString AppLocalizationsEn::alignLabelRestoreVolume() const { return "restore the processor volume"; }
QString AppLocalizationsEn::alignBusyReturningVolume() const { return "Returning the alignment volume…"; }
// In front of the colon of alignProblemNotConfirmed, with missed 2 and attempted 8, this gives
// "Zero channels: 2 of 8 did not confirm". Both counts are int, so swapping them compiles and
// reads "8 of 2".
QString AppLocalizationsEn::alignLabelZeroChannels() const { return "Zero channels"; }
QString AppLocalizationsEn::alignBusyZeroing() const { return "Zeroing the declared channels on the processor…"; }
QString AppLocalizationsEn::alignMasterUnreadLeftAlone() const { return "could not read the processor volume — leaving it alone"; }
QString AppLocalizationsEn::alignLabelApplyStage(int stage) const { return "apply stage " + QString::number(stage); }
// Tests run left to right: 1 is gain, 2 crossover, 3 delay and polarity, and any other number,
// such as 0 or 4, ends in an empty QString. The names are lower case because they land in
// mid-sentence, and each branch is a QString so that the expression has one type.
QString AppLocalizationsEn::alignStageName(int stage) const { return stage == 1 ? QString("gain") : stage == 2 ? QString("crossover") : stage == 3 ? QString("delay and polarity") : QString(); }
// Needs a non-empty name: the empty result alignStageName gives outside 1 to 3 would leave
// "Applying  on the processor…", with two spaces and no stage.
QString AppLocalizationsEn::alignBusyApplyingStage(const QString& stageName) const { return "Applying " + stageName + " on the processor…"; }
// Measure is quoted as a button caption but is not an entry of the table, so a renamed button has
// to be followed by hand here and in the other texts that mention it.
QString AppLocalizationsEn::alignStageNotApplied(const QString& stageName) const { return "The " + stageName + " stage did not go into the processor — the measurement did not start, so it does not measure as if it were applied. Check the connection and tap Measure to try again."; }
// error is appended as received, in whatever language it has, and no full stop follows it.
QString AppLocalizationsEn::alignCouldNotWrite(const QString& error) const { return "Could not write to the processor: " + error; }
QString AppLocalizationsEn::alignLabelPutPolarityBack() const { return "put the polarity back"; }
QString AppLocalizationsEn::alignBusyPuttingPolarityBack() const { return "Putting the polarity back…"; }
QString AppLocalizationsEn::alignPolarityNotRestored() const { return "Could not restore the polarity on the processor — nothing was measured. Check the connection to the device and tap Measure again."; }
QString AppLocalizationsEn::alignLabelClearDelayAndPolarity() const { return "Clear delay and polarity"; }
QString AppLocalizationsEn::alignBusyClearingDelayAndPolarity() const { return "Clearing delay and polarity on the processor…"; }
// reason follows a full stop, so it has to be a complete sentence: prepProcessorNotConnected gives
// "The measurement did not start. The processor is not connected." The lower-case
// automationNotConnected would not fit here.
QString AppLocalizationsEn::alignMeasurementDidNotStart(const QString& reason) const { return "The measurement did not start. " + reason; }
// labels is a single string; when several ways are meant, the caller joins them first, including
// any separator.
QString AppLocalizationsEn::alignInvertByHand(const QString& labels) const { return "Invert the polarity of " + labels + " on the processor and measure again. Change nothing else."; }
QString AppLocalizationsEn::alignBusyReleasingVias() const { return "Releasing the alignment ways…"; }
QString AppLocalizationsEn::alignLabelReleaseVias() const { return "release the alignment ways"; }
QString AppLocalizationsEn::alignFlipNotDone() const { return "Could not flip the way on the processor — without it the second measurement would come out identical to the first and there would be nothing to compare. Check the connection to the device and tap Measure again."; }
// Same failure as alignPolarityNotRestored but at another step: there nothing was measured and the
// user taps Measure, here a measurement was not sent and the user taps Next. Swapping them would
// point to the wrong button.
QString AppLocalizationsEn::alignPolarityNotRestoredNotSent() const { return "Could not restore the polarity on the processor — the measurement was not sent. Check the connection to the device and tap Next again."; }
QString AppLocalizationsEn::alignReferenceChanged() const { return "The audio reference changed between the two captures — they cannot be compared. Measure both again, without touching the audio input."; }
QString AppLocalizationsEn::alignSumViasWithoutChannel(const QString& labels) const { return "No declared channel: " + labels + ". The app does not turn these ways on in the sum — turn them on by hand on the processor before measuring."; }
QString AppLocalizationsEn::alignBusyIsolating(const QString& label) const { return "Isolating " + label + " — muting the others…"; }
QString AppLocalizationsEn::alignLabelIsolate(const QString& label) const { return "isolate " + label; }
QString AppLocalizationsEn::alignNotAlone(const QString& label) const { return "Could not confirm that " + label + " is alone on the processor — the measurement did not start, so it does not measure with another way playing. Check the connection and tap Measure again."; }
// For the case where no way has a declared channel. When only some lack one,
// alignProbeViasWithoutChannel lists them and also asks the user to turn them on before each
// sweep.
QString AppLocalizationsEn::alignProbeWithoutChannels(const QString& labels) const { return "No via has a declared channel — invert " + labels + " by hand before the second sweep."; }
QString AppLocalizationsEn::alignBusyInverting(const QString& labels) const { return "Inverting " + labels + "…"; }
QString AppLocalizationsEn::alignLabelInvert(const QString& labels) const { return "invert " + labels; }
QString AppLocalizationsEn::alignProbeViasWithoutChannel(const QString& labels) const { return "No declared channel: " + labels + ". The app neither turns on nor flips these ways — turn them on by hand before each sweep and flip their polarity by hand on the second."; }
// Here the other ways lack channels, so they cannot be muted and label cannot be isolated. In
// alignOthersMuted it is the reverse: the others are muted and the measured way is the one without
// a channel.
QString AppLocalizationsEn::alignNoWayToEliminate(const QString& label) const { return "There is no way to mute all the other ways to measure " + label + ": other ways lack declared channels. Declare the channels in the setup, or disconnect the processor and isolate by hand."; }
QString AppLocalizationsEn::alignOthersMuted(const QString& label) const { return "The other ways are muted; " + label + " has no declared channel and the app does not touch it. Confirm it is playing on the processor."; }
QString AppLocalizationsEn::alignVolumeStaysAtSession() const { return "the channels did not come back confirmed; the volume stays at the session's"; }
QString AppLocalizationsEn::alignLabelRestoreChannels() const { return "restore the channel settings"; }
QString AppLocalizationsEn::alignLabelRestoreMutes() const { return "restore the mutes"; }
// Sign-up
QString AppLocalizationsEn::signUpTitle() const { return "Create account"; }
QString AppLocalizationsEn::signUpSubtitle() const { return "Quorvalen access registration"; }
QString AppLocalizationsEn::signUpDisabled() const { return "Registration disabled in this version."; }
QString AppLocalizationsEn::signUpUseExistingAccount() const { return "Use an existing account to perform test login."; }
QString AppLocalizationsEn::signUpBackToLogin() const { return "Back to login"; }
QString AppLocalizationsEn::signUpIntro() const { return "Register your e-mail to access Quorvalen."; }
QString AppLocalizationsEn::accountConfirmPasswordLabel() const { return "Confirm password"; }
// The 6 is literal text, so a change of the minimum password length has to be repeated here and in
// each language.
QString AppLocalizationsEn::accountPasswordTooShort() const { return "Use at least 6 characters."; }
QString AppLocalizationsEn::accountConfirmYourPassword() const { return "Confirm your password."; }
QString AppLocalizationsEn::accountPasswordsDoNotMatch() const { return "Passwords do not match."; }
QString AppLocalizationsEn::signUpSubmit() const { return "Create account"; }
QString AppLocalizationsEn::signUpVerifyTitle() const { return "Verify your e-mail"; }
QString AppLocalizationsEn::signUpVerifyMessage() const { return "We sent a verification link. Open your inbox, verify your e-mail, and then return to login."; }

// Announcements
QString AppLocalizationsEn::announcementClose() const { return "Close"; }
QString AppLocalizationsEn::announcementOpen() const { return "Open"; }

// Alignment service refusals
QString AppLocalizationsEn::alignRefusalTokenMissing() const { return "This server does not accept this version of the app yet. Talk to Tolvar."; }
// The four refusals differ in what the user can do: contact the provider, sign in again, ask for
// access to be released, or just wait. Showing the wrong one sends the user to a step that does
// not help.
QString AppLocalizationsEn::alignRefusalTokenInvalid() const { return "Your session expired. Sign in again to carry on."; }
QString AppLocalizationsEn::alignRefusalClientBlocked() const { return "Your access to AI alignment is suspended. Talk to Tolvar to release it."; }
QString AppLocalizationsEn::alignRefusalRateLimited() const { return "Too many sessions in a short time. Wait a few minutes and try again."; }

// Alignment session controller
QString AppLocalizationsEn::alignWaitingPreviousGiveBack() const { return "Finishing giving the previous settings back to the processor…"; }
QString AppLocalizationsEn::alignCannotKeepGains() const { return "This server cannot keep the gains yet. Tick the box or try again later."; }
// kind is shown untranslated, so the raw value can be reported and looked up.
QString AppLocalizationsEn::alignUnknownInterrupt(const QString& kind) const { return "Unknown interrupt: " + kind; }
QString AppLocalizationsEn::alignGainsInKeptSession() const { return "The server sent gains in a session that keeps the gains. No gain was written. End the session."; }
QString AppLocalizationsEn::alignSessionNotEnded() const { return "The session was not ended. Tap End session again."; }
QString AppLocalizationsEn::alignBusyMuting() const { return "Muting the channels…"; }
QString AppLocalizationsEn::alignLabelMuteChannels() const { return "mute the channels"; }
QString AppLocalizationsEn::alignFailedToStartAudio(const QString& error) const { return "Failed to start audio: " + error; }
QString AppLocalizationsEn::alignLabelConfirmVolume() const { return "confirm the alignment volume"; }
// The 3 is part of the text and not an argument, so it has to be kept equal to the number of reads
// by hand.
QString AppLocalizationsEn::alignVolumeNotConfirmedInReads() const { return "the processor did not confirm the alignment volume in 3 reads; the per-via boost is off for this session"; }
QString AppLocalizationsEn::alignLabelSetVolumeAgain() const { return "set the volume again"; }
QString AppLocalizationsEn::alignVolumeOfBefore() const { return "the measurement goes on at the volume of before"; }
QString AppLocalizationsEn::alignInputLooksInternal() const { return "The audio input looks like the internal microphone — dual-channel TF mode requires an interface with loopback on the right channel."; }
QString AppLocalizationsEn::alignVolumeNotConfirmedNothingMeasured() const { return "Could not confirm the processor volume — nothing was measured. Tap Measure again."; }
QString AppLocalizationsEn::alignSweepFailed(const QString& error) const { return "Sweep failed: " + error; }
// Measuring is refused because the lowest frequency the speaker can play is unknown, so there is
// no known point from which to start the sweep.
QString AppLocalizationsEn::alignSpeakerNotRecognized(const QString& label) const { return "The app did not recognize the speaker declared on " + label + " and will not measure it without knowing from which frequency it can play. Check the internet connection and tap Measure again. If it persists, end the session and set up the system declaring this speaker again."; }

}  // namespace quorvalen
