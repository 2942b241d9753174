/*
 * Holds the values shown on the settings screen and turns edits into a state change, a rebuild
 * signal and a stored preference. initialize() fills the fields from the preference store,
 * panelInputs() hands them to a panel together with handlers, and those handlers lead back into
 * the setters here. A typical setter changes its field through setState, which emits changed(),
 * then gives the write to saveDetached. After dispose() setState does nothing, yet the writes
 * still go ahead, so an edit made while the screen closes is kept. Coroutines that may outlive
 * this object check a QPointer or use local copies once they have suspended.
 */
#include "screens/settings/settings_screen_state.h"

#include <QFile>
#include <QPointer>

#include "core/async/detach.h"
#include "platform/file_selector.h"
#include "providers/app_locale_provider.h"
#include "screens/ai_alignment/services/measurement_mic_service.h"
#include "screens/ai_alignment/services/mic_choice.h"
#include "screens/device_control/puck/processor_puck_prefs.h"
#include "screens/landing/landing_controller.h"
#include "services/audio_device_provider.h"
#include "utils/chart_layout.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

}  // namespace

// settingsService is declared before parts_, so it reads parts.preferences before parts is moved
// from. The pointer is dereferenced here and must not be null, unlike devices, locale, files and
// notify, which are checked before use.
SettingsScreenState::SettingsScreenState(Parts parts, QObject* parent)
    : QObject(parent), settingsService(*parts.preferences), parts_(std::move(parts)) {}

// The change runs before this returns, so callers may capture their arguments by reference.
// changed() follows every applied change, even one that sets the value already held.
void SettingsScreenState::setState(const std::function<void()>& change) {
    if (disposed_) return;
    change();
    emit changed();
}

// The write travels as a parameter of a captureless coroutine lambda, which moves it into the
// coroutine frame. As a capture it would live in the temporary closure, which is gone when this
// statement ends. An exception from the write stays in the task handed to detach and does not
// reach the setter that asked for the save.
void SettingsScreenState::saveDetached(std::function<void()> write) {
    detach([](std::function<void()> write) -> QCoro::Task<void> {
        write();
        co_return;
    }(std::move(write)),
           "settings_hub_save");
}

void SettingsScreenState::initialize() {
    const LandingSettingsSnapshot snapshot = settingsService.load();
    if (disposed_) return;
    // The clamp takes the maximum first. Stored limits go through the same clamp as edited ones,
    // so both paths put the same kind of range into the state.
    const MagnitudeAxisRange range = clampMagnitudeAxisRange(snapshot.magnitudeAxisMax, snapshot.magnitudeAxisMin);
    // This flag is kept outside the landing settings snapshot, so it needs its own read.
    const bool deviceControl = DeviceControlVisibility::isEnabled(*parts_.preferences);
    // All fields change in one setState, so the screen gets a single changed() and never rebuilds
    // from a half-loaded mix.
    setState([&] {
        analysisMode = snapshot.analysisMode;
        // Only m6 reads as on. Any other stored id shows as off, and it stays stored until the
        // user flips the switch, when setDelayWithEtc writes m5 or m6.
        delayWithEtc = snapshot.delayCalculation == DelayCalculationId::m6;
        interfaceSampleRate = snapshot.interfaceSampleRate;
        showCoherenceOverlay = snapshot.showCoherenceOverlay;
        showInstantDelayOverlay = snapshot.showInstantDelayOverlay;
        tfSmoothingDivisions = snapshot.tfSmoothingDivisions;
        magnitudeAxisMin = range.min;
        magnitudeAxisMax = range.max;
        averagingTauSeconds = snapshot.averagingTauSeconds;
        delayMeasurementVolume = snapshot.delayMeasurementVolume;
        magnitudeCurveColor = snapshot.magnitudeCurveColor;
        phaseCurveColor = snapshot.phaseCurveColor;
        microphoneCalibration = snapshot.microphoneCalibration;
        swapSidebars = snapshot.swapSidebars;
        deviceControlEnabled = deviceControl;
        loading = false;
    });
}

// The chosen section lives in memory only; unlike the settings below it is not saved.
void SettingsScreenState::setActiveSection(SettingsSectionId section) {
    setState([&] { activeSection = section; });
}

// The values are copies taken at the time of the call, so the inputs must be built again after
// changed() to show new ones. The handlers hold a QPointer, because the panel may keep them longer
// than this object lives; a late call then does nothing.
LandingSettingsPanelInputs SettingsScreenState::panelInputs(LandingSettingsPanelSection section) {
    QPointer<SettingsScreenState> self(this);
    // Wraps a one-argument setter in a guarded handler. The value type is left generic, so the
    // same helper serves bool, int, double and enum setters.
    auto on = [self](auto method) {
        return [self, method](auto value) {
            if (self) (self->*method)(value);
        };
    };
    LandingSettingsPanelInputs in;
    in.section = section;
    in.devices = parts_.devices;
    // The captured pointer belongs to the closure, not to the coroutine frame, so it is read only
    // before the await and not after it.
    in.prepareDevices = [self]() -> QCoro::Task<void> {
        if (self) co_await self->ensureProviderReady();
    };
    // This callback returns nothing to await, so the coroutine is detached and the id is moved
    // into it.
    in.onInputSelected = [self](AudioDeviceProvider& devices, QString id) {
        if (self) detach(self->selectInputOnPurpose(devices, std::move(id)), "settings_hub_input");
    };
    in.analysisMode = analysisMode;
    in.onAnalysisModeChanged = on(&SettingsScreenState::setAnalysisMode);
    in.delayWithEtc = delayWithEtc;
    in.onDelayWithEtcChanged = on(&SettingsScreenState::setDelayWithEtc);
    in.showCoherenceOverlay = showCoherenceOverlay;
    in.onShowCoherenceOverlayChanged = on(&SettingsScreenState::setShowCoherenceOverlay);
    in.showInstantDelayOverlay = showInstantDelayOverlay;
    in.onShowInstantDelayOverlayChanged = on(&SettingsScreenState::setShowInstantDelayOverlay);
    in.tfSmoothingDivisions = tfSmoothingDivisions;
    in.onTfSmoothingDivisionsChanged = on(&SettingsScreenState::setTfSmoothingDivisions);
    in.magnitudeAxisMin = magnitudeAxisMin;
    in.magnitudeAxisMax = magnitudeAxisMax;
    in.onMagnitudeAxisRangeChanged = [self](double min, double max) {
        if (self) self->onMagnitudeAxisRangeChanged(min, max);
    };
    in.onMagnitudeAxisRangeChangeEnd = [self](double min, double max) {
        if (self) self->onMagnitudeAxisRangeChangeEnd(min, max);
    };
    in.onMagnitudeAxisPresetSelected = on(&SettingsScreenState::onMagnitudeAxisPresetSelected);
    in.onMagnitudeAxisAutoPressed = [self] {
        if (self) self->onMagnitudeAxisAutoPressed();
    };
    in.onMagnitudeAxisResetPressed = [self] {
        if (self) self->onMagnitudeAxisResetPressed();
    };
    in.averagingTauSeconds = averagingTauSeconds;
    in.onAveragingTauSecondsChanged = on(&SettingsScreenState::setAveragingTauSeconds);
    in.delayMeasurementVolume = delayMeasurementVolume;
    in.onDelayMeasurementVolumeChanged = on(&SettingsScreenState::setDelayMeasurementVolume);
    // The language is read from its provider each time, as this object keeps no copy. Without a
    // provider the field keeps its default.
    if (parts_.locale) in.locale = parts_.locale->locale();
    in.onLocaleChanged = [self](AppLocale locale) {
        if (self) self->setLocale(locale);
    };
    in.magnitudeCurveColor = magnitudeCurveColor;
    in.onMagnitudeCurveColorChanged = [self](QColor color) {
        if (self) self->setMagnitudeCurveColor(color);
    };
    in.phaseCurveColor = phaseCurveColor;
    in.onPhaseCurveColorChanged = [self](QColor color) {
        if (self) self->setPhaseCurveColor(color);
    };
    // With no profile loaded, the file name and point count keep the defaults of the inputs
    // struct.
    if (microphoneCalibration) {
        in.microphoneCalibrationFileName = microphoneCalibration->fileName();
        in.microphoneCalibrationPointCount = int(microphoneCalibration->points().size());
    }
    in.onLoadOrReplaceMicrophoneCalibration = [self]() -> QCoro::Task<void> {
        if (self) co_await self->loadOrReplaceMicrophoneCalibration();
    };
    in.onRemoveMicrophoneCalibration = [self]() -> QCoro::Task<void> {
        if (self) co_await self->removeMicrophoneCalibration();
    };
    in.interfaceSampleRate = interfaceSampleRate;
    in.onInterfaceSampleRateChanged = on(&SettingsScreenState::setInterfaceSampleRate);
    return in;
}

// ---- devices ----

QCoro::Task<void> SettingsScreenState::ensureProviderReady() {
    // Routing below can suspend, and the object may be gone when an exception arrives, so the
    // catch block goes through self instead of this.
    QPointer<SettingsScreenState> self(this);
    AudioDeviceProvider* devices = parts_.devices;
    if (!devices) co_return;
    try {
        std::optional<QString> failure;
        // A catalogue not yet initialized is initialized, and an idle one is refreshed. One that
        // is already loading is left alone, so no second load starts on top of the first.
        if (!devices->isInitialized()) failure = devices->initialize();
        else if (!devices->isLoading()) failure = devices->refreshDevices();
        if (failure && shown() && parts_.notify) parts_.notify(LandingTexts::loadDevicesError(*failure));
        // An input is picked only when none is selected, so reopening the screen does not override
        // an earlier choice. With an empty list, first() is not reached.
        if (!devices->inputDevices().isEmpty() && !devices->selectedInputDeviceId())
            co_await LandingController::applyFixedRouting(*devices, devices->inputDevices().first().id);
    } catch (const std::exception& error) {
        if (self && self->shown() && self->parts_.notify)
            self->parts_.notify(LandingTexts::loadDevicesError(errorText(error)));
    }
}

// Routes the input the user picked and then records it as their choice, which the automatic pick
// in ensureProviderReady does not do. The preference pointer and the microphone service are put in
// locals up front, so nothing after the awaits reads a member of this object.
QCoro::Task<void> SettingsScreenState::selectInputOnPurpose(AudioDeviceProvider& devices, QString deviceId) {
    QPointer<AudioDeviceProvider> guard(&devices);
    PreferenceStore* preferences = parts_.preferences;
    const MeasurementMicService mics(parts_.channels);
    co_await LandingController::applyFixedRouting(devices, deviceId);
    const QList<MicOption> options = co_await mics.list();
    MicChoiceStore(preferences).rememberInput(deviceId, options);
}

// ---- calibration ----

QCoro::Task<void> SettingsScreenState::loadOrReplaceMicrophoneCalibration() {
    QPointer<SettingsScreenState> self(this);
    // Messages are dropped once the object is destroyed or disposed. The lambda refers to self in
    // the coroutine frame, so it stays usable after the dialog returns.
    auto toast = [&self](const QString& message) {
        if (self && self->shown() && self->parts_.notify) self->parts_.notify(message);
    };
    // The file is stored even when the screen closes while the dialog is open.
    const LandingSettingsService service = settingsService;
    try {
        // This local share keeps the file selector alive while its dialog is open, even if this
        // object and its parts_ are destroyed meanwhile.
        const std::shared_ptr<platform::FileSelector> files = parts_.files;
        if (!files) throw std::runtime_error("no file dialog on this platform");
        platform::OpenFileRequest request;
        request.typeGroups = {{LandingTexts::calibrationFileTypeLabel(), {QStringLiteral("txt")},
                               {QStringLiteral("public.plain-text")}}};
        const std::optional<platform::SelectedFile> chosen = co_await files->openFile(std::move(request));
        // An empty result means the user cancelled. The profile in use stays as it was and only a
        // message is shown.
        if (!chosen) {
            toast(LandingTexts::microphoneCalibrationLoadCancelled());
            co_return;
        }
        QFile file(chosen->path);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
        const QString text = QString::fromUtf8(file.readAll());
        CalibrationReadResult read = MicrophoneCalibrationProfile::fromText(text, chosen->name);
        // The text is checked before anything is stored, so an invalid file leaves both the saved
        // and the shown profile untouched.
        if (!read.ok()) {
            toast(LandingTexts::microphoneCalibrationInvalidFile());
            co_return;
        }
        // The save comes before the check on self, and through the copied service, so the choice
        // is kept after the screen has closed. Past that check, members may be used again, since
        // nothing further suspends.
        service.saveMicrophoneCalibration(*read.profile);
        if (!self || !self->shown()) co_return;
        setState([&] { microphoneCalibration = std::move(read.profile); });
        toast(LandingTexts::microphoneCalibrationLoaded(chosen->name));
    } catch (const std::exception& error) {
        toast(LandingTexts::microphoneCalibrationLoadError(errorText(error)));
    }
}

// Nothing here suspends, so no QPointer is needed. The stored profile is cleared even when the
// screen is no longer shown.
QCoro::Task<void> SettingsScreenState::removeMicrophoneCalibration() {
    settingsService.clearMicrophoneCalibration();
    if (!shown()) co_return;
    setState([this] { microphoneCalibration.reset(); });
    if (parts_.notify) parts_.notify(LandingTexts::microphoneCalibrationRemoved());
}

// ---- magnitude axis ----

void SettingsScreenState::setMagnitudeAxisRange(bool save, double min, double max) {
    const MagnitudeAxisRange range = clampMagnitudeAxisRange(max, min);
    setState([&] {
        magnitudeAxisMin = range.min;
        magnitudeAxisMax = range.max;
    });
    // The clamped range is what gets saved, not the raw arguments, so storage agrees with the
    // state.
    if (save) saveDetached([service = settingsService, range] { service.saveMagnitudeAxisRange(range.min, range.max); });
}

// Updates the axis without writing, so a run of intermediate values costs no saves;
// onMagnitudeAxisRangeChangeEnd stores the final one.
void SettingsScreenState::onMagnitudeAxisRangeChanged(double min, double max) { setMagnitudeAxisRange(false, min, max); }

void SettingsScreenState::onMagnitudeAxisRangeChangeEnd(double min, double max) {
    setMagnitudeAxisRange(true, min, max);
}

// The new range is worked out from the current one and the requested span, then clamped and saved
// like any other edit.
void SettingsScreenState::onMagnitudeAxisPresetSelected(double spanDb) {
    const MagnitudeAxisRange range = magnitudeAxisRangeFromPreset({magnitudeAxisMin, magnitudeAxisMax}, spanDb);
    setMagnitudeAxisRange(true, range.min, range.max);
}

void SettingsScreenState::onMagnitudeAxisAutoPressed() {
    // The first argument is passed empty, so the current range is the only data this screen
    // supplies.
    const MagnitudeAxisRange range = autoMagnitudeAxisRange({}, {magnitudeAxisMin, magnitudeAxisMax});
    setMagnitudeAxisRange(true, range.min, range.max);
}

void SettingsScreenState::onMagnitudeAxisResetPressed() {
    // The defaults come from the member initializers of MagnitudeAxisRange, so they are not
    // repeated here.
    const MagnitudeAxisRange defaults;
    setMagnitudeAxisRange(true, defaults.min, defaults.max);
}

// ---- the other settings ----

void SettingsScreenState::setAnalysisMode(LandingAnalysisMode mode) {
    setState([&] { analysisMode = mode; });
    // The service is captured by value, here and in the setters below, so the write does not
    // depend on this object.
    saveDetached([service = settingsService, mode] { service.saveAnalysisMode(mode); });
}

void SettingsScreenState::setDelayWithEtc(bool on) {
    setState([&] { delayWithEtc = on; });
    const DelayCalculationId id = on ? DelayCalculationId::m6 : DelayCalculationId::m5;
    saveDetached([service = settingsService, id] { service.saveDelayCalculation(id); });
}

void SettingsScreenState::setShowCoherenceOverlay(bool on) {
    setState([&] { showCoherenceOverlay = on; });
    saveDetached([service = settingsService, on] { service.saveShowCoherenceOverlay(on); });
}

void SettingsScreenState::setShowInstantDelayOverlay(bool on) {
    setState([&] { showInstantDelayOverlay = on; });
    saveDetached([service = settingsService, on] { service.saveShowInstantDelayOverlay(on); });
}

void SettingsScreenState::setTfSmoothingDivisions(int divisions) {
    setState([&] { tfSmoothingDivisions = divisions; });
    saveDetached([service = settingsService, divisions] { service.saveTfSmoothingDivisions(divisions); });
}

void SettingsScreenState::setAveragingTauSeconds(double seconds) {
    setState([&] { averagingTauSeconds = seconds; });
    saveDetached([service = settingsService, seconds] { service.saveAveragingTauSeconds(seconds); });
}

void SettingsScreenState::setDelayMeasurementVolume(double level) {
    setState([&] { delayMeasurementVolume = level; });
    saveDetached([service = settingsService, level] { service.saveDelayMeasurementVolume(level); });
}

void SettingsScreenState::setMagnitudeCurveColor(const QColor& color) {
    setState([&] { magnitudeCurveColor = color; });
    saveDetached([service = settingsService, color] { service.saveMagnitudeCurveColor(color); });
}

void SettingsScreenState::setPhaseCurveColor(const QColor& color) {
    setState([&] { phaseCurveColor = color; });
    saveDetached([service = settingsService, color] { service.savePhaseCurveColor(color); });
}

void SettingsScreenState::setInterfaceSampleRate(int rateHz) {
    setState([&] { interfaceSampleRate = rateHz; });
    saveDetached([service = settingsService, rateHz] { service.saveInterfaceSampleRate(rateHz); });
}

void SettingsScreenState::setSwapSidebars(bool swap) {
    setState([&] { swapSidebars = swap; });
    saveDetached([service = settingsService, swap] { service.saveSwapSidebars(swap); });
}

// Two separate preferences follow this one switch. Each has its own detached save, so a failure in
// the first does not keep the second from running.
void SettingsScreenState::setDeviceControlEnabled(bool enabled) {
    setState([&] { deviceControlEnabled = enabled; });
    PreferenceStore* preferences = parts_.preferences;
    saveDetached([preferences, enabled] { DeviceControlVisibility::setEnabled(*preferences, enabled); });
    saveDetached([preferences, enabled] { ProcessorPuckPrefs::setEnabled(*preferences, enabled); });
}

// The provider owns the language, so there is no field to set and no changed() from here. Without
// a provider the request is dropped.
void SettingsScreenState::setLocale(const AppLocale& locale) {
    if (parts_.locale) parts_.locale->setLocale(locale);
}

}  // namespace quorvalen
