/*
 * Declares the user-facing texts of the app as static functions, so callers need no object and the
 * class holds no state of its own. Each call returns a finished QString by value in the language
 * active at that moment. A text already handed to a widget therefore does not follow a later
 * language change; the caller has to ask for it again. Variable parts come in as parameters, some
 * as raw numbers and some as text the caller has already formatted, so check the parameter type
 * before passing a value.
 */
#pragma once

#include <QString>

namespace quorvalen {

// The lab's own three-language texts. Each entry asks the active text table which language is on
// (Portuguese, Spanish, else English) at every call.
class LandingTexts {
public:
    // The value with exactly that many decimals in the current locale's notation.
    static QString decimalValue(int decimals, double value);
    // The detail arrives as finished text, so its language is settled by whoever produced it and
    // may differ from the sentence around it.
    static QString audioSessionFailed(const QString& detail);
    static QString startAnalysisError(const QString& detail);
    static QString loadDevicesError(const QString& detail);
    static QString audioDeviceLost();
    static QString captureGap();
    static QString startGeneratorError(const QString& detail);
    static QString stopGeneratorError(const QString& detail);
    // The two timeouts take no detail, unlike the start and stop errors above, so a caller that
    // has a reason to show must use those instead.
    static QString startGeneratorTimeout();
    static QString stopGeneratorTimeout();
    static QString delayStereoInputRequired();
    static QString monoInterfaceOnWindows();
    // The rate is text while the channel count is a number. The caller picks the decimals:
    // decimalValue(1, 44.1) gives 44.1 or 44,1 depending on the locale, and the result is passed
    // on here.
    static QString interfaceSharedFormatNotice(const QString& kilohertz, int channels);
    static QString autoSwitchToTfDual();
    static QString fftSizeChangeRequiresStop();
    static QString tfInternalRefNoReference();
    static QString noInputInterface();
    static QString microphoneCalibrationRemoved();
    static QString settingsTooltip();
    static QString okButton();
    static QString analysisModeLabel();
    static QString analysisModeRtaSimple();
    static QString analysisModeTfInternalRef();
    static QString analysisModeTfDual();
    static QString inputInterfaceLabel();
    // Takes whole percent. A volume kept as a fraction must be scaled first, because 0.25 passed
    // directly converts to the int 0, whereas 0.25 * 100 gives 25.
    static QString pinkNoiseVolume(int percent);
    static QString showCoherenceOverlayLabel();
    static QString showInstantDelayOverlayLabel();
    static QString temporalAverageLabel();
    // Takes the number itself, not formatted text, so the caller has no say in how many decimals
    // appear.
    static QString secondsValue(double seconds);
    // The smoothing choices have one function each instead of a divisor parameter. The caller maps
    // its setting to one of them, and a new choice needs both a new entry here and a new branch in
    // that mapping.
    static QString smoothing48();
    static QString smoothing36();
    static QString smoothing24();
    static QString smoothing12();
    static QString smoothing6();
    static QString smoothing3();
    static QString smoothing1();
    static QString smoothingOff();
    static QString delayRealtimeHint();
    static QString magnitudeCurveColorLabel();
    static QString phaseCurveColorLabel();
    static QString tfSmoothingLabel();
    static QString delayRequiresAnalysis();
    static QString delayRequiresTfMode();
    static QString delayRequiresGenerator();
    static QString delayStrict48kRequired();
    static QString delayMeasureFailed();
    static QString delayReferenceUnavailable();
    static QString delayMeasureUnstable();
    static QString delayCardTitle();
    static QString manualDelayTitle();
    static QString distanceLabel();
    // The value is passed as text, so rounding and decimal sign must be settled before the call,
    // for instance with decimalValue(2, 5.0). The same holds for the distance below.
    static QString delayMsValue(const QString& text);
    static QString distanceMetersValue(const QString& text);
    static QString insertDelayButton();
    static QString cancelDelayButton();
    // Unlike delayMsValue this takes a raw number, and in seconds: a delay of 5 ms is passed as
    // 0.005, not as 5.
    static QString delayAppliedResult(double seconds);
    static QString delayResetDone();
    static QString magnitudeTitle();
    static QString phaseTitle();
    static QString magnitudeAxis();
    static QString phaseAxis();
    static QString saveSnapshotsFileButton();
    static QString savedChartsNoData();
    // The count comes in as a number, so any difference in wording between one and several has to
    // be made inside the entry, not by the caller.
    static QString savedChartsSaved(int count);
    static QString snapshotSidebarLimitReached();
    static QString snapshotSidebarDefaultNamePrefix();
    // The argument is the number of one snapshot, not how many were deleted; the int type does not
    // tell it apart from the count taken by savedChartsSaved.
    static QString snapshotSidebarDeleted(int number);
    static QString snapshotSidebarEdited(int number);
    static QString snapshotSidebarColorDialogError();
    static QString snapshotSidebarColorDialogTitle();
    static QString deleteAccountDeleted();
    static QString deleteAccountErasureRequestFailed();
    static QString deleteAccountAppleAccessNotRevoked();
    static QString accountCancelButton();
    static QString accountLogoutDialogMessage();
    static QString accountLogoutDialogTitle();
    static QString accountLogoutTitle();
    static QString deleteAccountTitle();
    static QString microphoneCalibrationInvalidFile();
    static QString microphoneCalibrationLoadCancelled();
    // Success takes the file name and failure, below, takes the error text. Both are plain
    // strings, so the compiler does not notice if they are mixed up.
    static QString microphoneCalibrationLoaded(const QString& fileName);
    static QString microphoneCalibrationLoadError(const QString& error);
    static QString privacyPolicyTitle();
    static QString settingsCompactTabsLabel();
    static QString settingsSectionAccount();
    static QString settingsSectionAnalysis();
    static QString settingsSectionAppearance();
    static QString settingsSectionChannels();
    static QString settingsSectionInputs();
    static QString settingsSectionLanguage();
    static QString settingsSectionStability();
    static QString settingsSectionVisualization();
    static QString themeModeDark();
    static QString themeModeLabel();
    static QString themeModeLight();
    static QString themeModeSystem();
    // Chart cursor card
    static QString chartCursorCloseTooltip();
    static QString chartCursorLiveLabel();
    static QString chartCursorCoherenceLabel();
    // Lab top bar.
    static QString startAnalysisButton();
    // The analysis button has four texts: two for the resting states and two for the transitions
    // between them. The caller chooses by its own state, since nothing here knows whether analysis
    // is running.
    static QString stopAnalysisButton();
    static QString startAnalysisTransitionButton();
    static QString stopAnalysisTransitionButton();
    static QString pinkNoiseOnButton();
    static QString pinkNoiseOffButton();
    // Shown between the on and off texts while the generator changes state; a caller that skips
    // these two leaves the old label up during the change.
    static QString pinkNoiseStartingButton();
    static QString pinkNoiseStoppingButton();
    static QString measurementLabel();
    static QString referenceLabel();
    static QString delayInstantLabel();
    static QString notAvailableValue();
    static QString hideToolbarTooltip();
    // Analysis mode sheet.
    static QString modeInfoTfDualTitle();
    static QString modeInfoTfInternalTitle();
    static QString modeInfoRtaSimpleTitle();
    static QString modeInfoTfDualDesc();
    static QString modeInfoTfDualNeedsExternal();
    static QString modeInfoTfInternalDesc();
    static QString modeInfoRtaSimpleDesc();
    static QString modeInfoExternalDetected();
    static QString modeInfoUseTfDual();
    static QString modeInfoSwitchToRtaSimple();
    static QString modeInfoDontShowAgain();
    static QString modeInfoStart();
    static QString modeInfoStartAnyway();
    // Magnitude blanking at low coherence.
    static QString hideMagnitudeLowCoherenceLabel();
    // Expects whole percent, while coherence is by definition a value from 0 to 1. A threshold of
    // 0.6 must be passed as 60; passed unscaled it converts to 0.
    static QString magnitudeCoherenceThreshold(int percent);
    static QString magnitudeCoherenceNote();
    // Over the chart while the reference is not ready, in place of a curve.
    static QString chartReferenceNotReady();
    // Help button of the top bar and the quick guide it opens.
    static QString helpTooltip();
    static QString quickGuideTitle();
    // Bounds the loop over the guide, so valid indexes run from 0 to 6. A new entry needs this
    // count raised together with a title and a description at the same index; otherwise a loop up
    // to the count never reaches it.
    static constexpr int kQuickGuideEntries = 7;
    // Entry 0 .. kQuickGuideEntries - 1; empty for any other index.
    static QString quickGuideEntryTitle(int index);
    // Uses the same index as quickGuideEntryTitle, so title 3 belongs with description 3.
    // Reordering one list without the other pairs the wrong texts.
    static QString quickGuideEntryDescription(int index);
    // Account deletion.
    static QString deleteAccountPermanentWarning();
    static QString deleteAccountTypeDeleteInstruction();
    static QString deleteAccountConfirmationLabel();
    static QString deleteAccountFinalDialogMessage();
    static QString deleteAccountFailed();
    // Manual delay card.
    static QString manualDelayDecreaseTooltip();
    static QString manualDelayIncreaseTooltip();
    static QString applyDelayButton();
    static QString zeroDelayShortButton();
    // Delay sidebar and measure button.
    static QString delaySidebarOpenTooltip();
    static QString delaySidebarCloseTooltip();
    static QString measureDelay();
    static QString measuringDelay();
    static QString measureDelayShortButton();
    // Saved-graph exchange files, rename and visibility.
    static QString snapshotFileLoadCancelled();
    static QString snapshotFileInvalid();
    static QString snapshotFileLoadError(const QString& error);
    static QString snapshotFileLoaded(int loaded);
    // Two ints in a fixed order: valid snapshots first, then those actually loaded. If 10 are
    // valid and 6 fit, the call is (10, 6); swapped arguments still compile.
    static QString snapshotFileLoadedWithLimit(int valid, int loaded);
    static QString snapshotFileNoSnapshotsToExport();
    static QString snapshotFileDialogError();
    static QString snapshotFileNameRequired();
    static QString snapshotFileSaveDialogTitle();
    static QString snapshotFileSaveCancelled();
    // Takes the name to display, so a caller that holds a full path must cut it down first if the
    // folder should not appear in the message.
    static QString snapshotFileSaved(const QString& fileName);
    static QString snapshotFileSaveError(const QString& error);
    static QString snapshotFileNameDialogTitle();
    static QString snapshotFileNameHint();
    static QString snapshotSidebarRenameDialogTitle();
    static QString snapshotSidebarRenameDialogHint();
    static QString snapshotSidebarRenameTooltip();
    static QString snapshotSidebarEditDialogError();
    static QString snapshotSidebarVisibleLimitReached();
    // Saved-graphs sidebar.
    static QString snapshotSidebarTitle();
    static QString snapshotSidebarAddButton();
    static QString loadSnapshotsFileButton();
    static QString snapshotSidebarEmpty();
    static QString snapshotSidebarColorTooltip();
    static QString snapshotSidebarDeleteTooltip();
    static QString snapshotSidebarOpenTooltip();
    static QString snapshotSidebarCloseTooltip();
    // The decimal sign of the current language's number format.
    static QChar decimalSeparator();
    // Settings screen, settings panel and privacy page.
    static QString measurementInputsTitle();
    static QString channelsSettingsTitle();
    static QString analysisSettingsTitle();
    static QString visualizationSettingsTitle();
    static QString stabilitySettingsTitle();
    static QString languageLabel();
    static QString languageOptionPortugueseBrazil();
    static QString languageOptionEnglish();
    static QString languageOptionSpanish();
    // Whole percent again, as for pinkNoiseVolume, but for the level of the delay measurement, so
    // the two texts need their own values.
    static QString delayMeasurementVolume(int percent);
    static QString delayWithEtcTitle();
    static QString delayWithEtcInfo();
    static QString infoDialogTitle();
    static QString channelRoutingLockTooltip();
    static QString channelRoutingUnlockTooltip();
    static QString measurementChannelLabel();
    static QString measurementChannelInfo();
    static QString referenceChannelLabel();
    static QString referenceChannelInfo();
    static QString measurementChannelValue();
    static QString referenceChannelValue();
    static QString settingsInterfaceFormatTitle();
    static QString settingsInterfaceFormatWindows();
    static QString settingsInterfaceFormatHint();
    static QString microphoneCalibrationLabel();
    static QString microphoneCalibrationNotLoaded();
    // Combines the file name with a count in one status line; microphoneCalibrationNotLoaded is
    // the counterpart without arguments for when there is no file to name.
    static QString microphoneCalibrationStatusLoaded(const QString& fileName, int count);
    static QString microphoneCalibrationLoadButton();
    static QString microphoneCalibrationReplaceButton();
    static QString microphoneCalibrationRemoveButton();
    static QString calibrationFileTypeLabel();
    static QString minimumLabel();
    static QString maximumLabel();
    static QString magnitudeAxisQuickRangesLabel();
    static QString autoButton();
    static QString resetButton();
    static QString appearanceSettingsTitle();
    static QString swapSidebarsTitle();
    static QString swapSidebarsExplanation();
    static QString processorControlTitle();
    static QString processorControlExplanation();
    static QString licensesTitle();
    static QString accountLogoutConfirmButton();
    // The privacy statement: plain text, the operator's values filled in.
    static QString privacyPolicyPlaceholder();
};

}  // namespace quorvalen
