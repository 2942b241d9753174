#pragma once

// Every entry of the text table, once: X(return type, name, parameter list).
// Adding an entry: one line here, then its text in each of app_localizations_{en,es,pt}.cpp.
#define QUORVALEN_L10N_ENTRIES(X)                                 \
    X(QString, appTitle, ())                                      \
    X(QString, backTooltip, ())                                   \
    X(QString, licensesTitle, ())                                 \
    X(QString, licensesLoadFailed, ())                            \
    X(QString, licensesEmpty, ())                                 \
    X(QString, kivoBackgroundChannelName, ())                     \
    X(QString, kivoBackgroundNotificationPlaying, ())             \
    X(QString, kivoBackgroundNotificationRecording, ())           \
    X(QString, kivoDjVoiceAndroidName, (const QString& name))     \
    X(QString, processorActivityLeavingWaits, ())                 \
    /* Alignment plan application */                              \
    X(QString, planGainOutOfRange, (const QString& proposed, const QString& adjusted)) \
    X(QString, planDelayAboveMaximum, (const QString& proposed, const QString& maximum)) \
    X(QString, planDelayBelowZero, (const QString& proposed))     \
    X(QString, planSlopeOtherFamily, (const QString& family, int order, const QString& used)) \
    X(QString, planSlopeOtherOrder, (int order, const QString& used)) \
    X(QString, planCutOfWay, ())                                  \
    X(QString, planUnrecognizedCuts, (const QString& cuts))       \
    X(QString, automationNotConnected, ())                        \
    X(QString, automationNoDeclaredChannel, ())                   \
    X(QString, automationMutesUnread, ())                         \
    X(QString, automationPolaritiesUnread, ())                    \
    X(QString, automationStageEmpty, ())                          \
    X(QString, automationGainsInKeepSession, ())                  \
    X(QString, automationChannelMissing, (int number))            \
    X(QString, zeroWriteNotConfirmed, ())                         \
    X(QString, zeroWriteActive, ())                               \
    X(QString, zeroWriteMuted, ())                                \
    X(QString, zeroWriteGain, ())                                 \
    X(QString, zeroWritePolarity, ())                             \
    X(QString, prepProcessorNotConnected, ())                     \
    /* Standard dialog buttons */                                 \
    X(QString, dialogCancel, ())                                  \
    X(QString, dialogOk, ())                                      \
    /* update barrier */                                          \
    X(QString, updateRequiredTitle, ())                           \
    X(QString, updateRequiredMessage, ())                         \
    X(QString, updateRequiredStoreHint, ())                       \
    X(QString, updateButtonLabel, ())                             \
    X(QString, updateOpenStoreFailed, ())                         \
    X(QString, updateRecommendationText, ())                      \
    X(QString, updateRecommendationNotNow, ())                    \
    /* Sign-in */                                                 \
    X(QString, loginTitle, ())                                    \
    X(QString, loginIntro, ())                                    \
    X(QString, loginServiceUnavailable, ())                       \
    X(QString, accountEmailLabel, ())                             \
    X(QString, accountPasswordLabel, ())                          \
    X(QString, accountEnterEmail, ())                             \
    X(QString, accountInvalidEmail, ())                           \
    X(QString, accountEnterPassword, ())                          \
    X(QString, loginForgotPassword, ())                           \
    X(QString, loginSubmit, ())                                   \
    X(QString, loginCreateAccount, ())                            \
    X(QString, loginResendVerification, ())                       \
    X(QString, loginVerificationResent, ())                       \
    X(QString, loginResetLinkSent, ())                            \
    X(QString, passwordResetTitle, ())                            \
    X(QString, passwordResetIntro, ())                            \
    X(QString, passwordResetCancel, ())                           \
    X(QString, passwordResetSubmit, ())                           \
    /* Alignment processor side */                                \
    X(QString, alignProblemNotConfirmed, (const QString& label, int missed, int attempted)) \
    X(QString, alignProblemNotDone, (const QString& label, const QString& note)) \
    X(QString, alignFinishAndLeave, ())                        \
    X(QString, alignFinishAndLeaveNote, ())                    \
    X(QString, alignLabelSetAlignmentVolume, ())               \
    X(QString, alignLabelRestoreVolume, ())                    \
    X(QString, alignBusyReturningVolume, ())                   \
    X(QString, alignLabelZeroChannels, ())                     \
    X(QString, alignBusyZeroing, ())                           \
    X(QString, alignMasterUnreadLeftAlone, ())                 \
    X(QString, alignLabelApplyStage, (int stage))              \
    X(QString, alignStageName, (int stage))                    \
    X(QString, alignBusyApplyingStage, (const QString& stageName)) \
    X(QString, alignStageNotApplied, (const QString& stageName)) \
    X(QString, alignCouldNotWrite, (const QString& error))     \
    X(QString, alignLabelPutPolarityBack, ())                  \
    X(QString, alignBusyPuttingPolarityBack, ())               \
    X(QString, alignPolarityNotRestored, ())                   \
    X(QString, alignLabelClearDelayAndPolarity, ())            \
    X(QString, alignBusyClearingDelayAndPolarity, ())             \
    X(QString, alignMeasurementDidNotStart, (const QString& reason)) \
    X(QString, alignInvertByHand, (const QString& labels)) \
    X(QString, alignBusyReleasingVias, ()) \
    X(QString, alignLabelReleaseVias, ()) \
    X(QString, alignFlipNotDone, ()) \
    X(QString, alignPolarityNotRestoredNotSent, ()) \
    X(QString, alignReferenceChanged, ()) \
    X(QString, alignSumViasWithoutChannel, (const QString& labels)) \
    X(QString, alignBusyIsolating, (const QString& label)) \
    X(QString, alignLabelIsolate, (const QString& label)) \
    X(QString, alignNotAlone, (const QString& label)) \
    X(QString, alignProbeWithoutChannels, (const QString& labels)) \
    X(QString, alignBusyInverting, (const QString& labels)) \
    X(QString, alignLabelInvert, (const QString& labels)) \
    X(QString, alignProbeViasWithoutChannel, (const QString& labels)) \
    X(QString, alignNoWayToEliminate, (const QString& label)) \
    X(QString, alignOthersMuted, (const QString& label)) \
    X(QString, alignVolumeStaysAtSession, ()) \
    X(QString, alignLabelRestoreChannels, ()) \
    X(QString, alignLabelRestoreMutes, ()) \
    /* Sign-up */ \
    X(QString, signUpTitle, ()) \
    X(QString, signUpSubtitle, ()) \
    X(QString, signUpDisabled, ()) \
    X(QString, signUpUseExistingAccount, ()) \
    X(QString, signUpBackToLogin, ()) \
    X(QString, signUpIntro, ()) \
    X(QString, accountConfirmPasswordLabel, ()) \
    X(QString, accountPasswordTooShort, ()) \
    X(QString, accountConfirmYourPassword, ()) \
    X(QString, accountPasswordsDoNotMatch, ()) \
    X(QString, signUpSubmit, ()) \
    X(QString, signUpVerifyTitle, ()) \
    X(QString, signUpVerifyMessage, ()) \
    /* Announcements */ \
    X(QString, announcementClose, ()) \
    X(QString, announcementOpen, ()) \
    /* Alignment service refusals */ \
    X(QString, alignRefusalTokenMissing, ()) \
    X(QString, alignRefusalTokenInvalid, ()) \
    X(QString, alignRefusalClientBlocked, ()) \
    X(QString, alignRefusalRateLimited, ()) \
    /* Alignment session controller */ \
    X(QString, alignWaitingPreviousGiveBack, ()) \
    X(QString, alignCannotKeepGains, ()) \
    X(QString, alignUnknownInterrupt, (const QString& kind)) \
    X(QString, alignGainsInKeptSession, ()) \
    X(QString, alignSessionNotEnded, ()) \
    /* Alignment measurement rounds */ \
    X(QString, alignBusyMuting, ()) \
    X(QString, alignLabelMuteChannels, ()) \
    X(QString, alignFailedToStartAudio, (const QString& error)) \
    X(QString, alignLabelConfirmVolume, ()) \
    X(QString, alignVolumeNotConfirmedInReads, ()) \
    X(QString, alignLabelSetVolumeAgain, ()) \
    X(QString, alignVolumeOfBefore, ()) \
    X(QString, alignInputLooksInternal, ()) \
    X(QString, alignVolumeNotConfirmedNothingMeasured, ()) \
    X(QString, alignSweepFailed, (const QString& error)) \
    X(QString, alignSpeakerNotRecognized, (const QString& label))
