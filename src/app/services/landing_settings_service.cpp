/*
 * Reads the lab's settings from a preference store into one snapshot and writes single settings
 * back under the same keys. load() guards read(), which takes the keys through typed readers and
 * then applies defaults, clamps or conversions; an exception in there discards the partly filled
 * snapshot in favour of the defaults. Saves go through write(), whose last argument decides
 * whether a refused write is logged or thrown. The store is the only state and is held by
 * reference, so const methods can still change it, and load() itself does so when it removes
 * obsolete keys.
 */
#include "services/landing_settings_service.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

#include "core/storage/preference_store.h"
#include "utils/chart_layout.h"

namespace quorvalen {

namespace {

constexpr const char* kTag = "landing_settings:";

using Json = nlohmann::json;

// The stored value of a key, or none when absent; a value of another type throws, so that the
// load falls back to its defaults.
template <typename Check>
std::optional<Json> typed(const PreferenceStore& store, const char* key, Check isExpected, const char* expected) {
    std::optional<Json> value = store.getJson(key);
    if (!value) return std::nullopt;
    if (!isExpected(*value))
        throw Json::type_error::create(302, std::string(key) + " is not " + expected, nullptr);
    return value;
}

std::optional<bool> readBool(const PreferenceStore& store, const char* key) {
    auto value = typed(store, key, [](const Json& j) { return j.is_boolean(); }, "a bool");
    return value ? std::optional<bool>(value->get<bool>()) : std::nullopt;
}

std::optional<long long> readInt(const PreferenceStore& store, const char* key) {
    // A whole number stored in floating-point form is refused: 48000 passes, 48000.0 throws.
    auto value = typed(store, key, [](const Json& j) { return j.is_number_integer(); }, "an integer");
    return value ? std::optional<long long>(value->get<long long>()) : std::nullopt;
}

std::optional<double> readDouble(const PreferenceStore& store, const char* key) {
    // Integers pass too, so an axis limit stored as 20 reads as 20.0.
    auto value = typed(store, key, [](const Json& j) { return j.is_number(); }, "a number");
    return value ? std::optional<double>(value->get<double>()) : std::nullopt;
}

std::optional<std::string> readText(const PreferenceStore& store, const char* key) {
    auto value = typed(store, key, [](const Json& j) { return j.is_string(); }, "a text");
    return value ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

// NaN passes through std::clamp unchanged because its comparisons are false, so the savers replace
// NaN before they call this.
double clampUnit(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

const LandingSettingsSnapshot& LandingSettingsSnapshot::defaults() {
    static const LandingSettingsSnapshot snapshot;
    return snapshot;
}

// QRgb is unsigned, so the result is never negative: 0xFFFF8C00 is stored as 4294937600.
long long LandingSettingsService::argbOf(const QColor& color) { return static_cast<long long>(color.rgba()); }

// Keeping only the low 32 bits lets a colour written as a signed 32-bit number read back the same:
// -29696 and 4294937600 both give 0xFFFF8C00.
QColor LandingSettingsService::colorFromArgb(long long argb) {
    return QColor::fromRgba(static_cast<QRgb>(static_cast<unsigned long long>(argb) & 0xFFFFFFFFull));
}

LandingSettingsSnapshot LandingSettingsService::load() const {
    if (!store_.readable()) {
        qWarning().noquote() << kTag << "store unreadable, defaults used";
        return LandingSettingsSnapshot::defaults();
    }
    // Besides mistyped keys, this also catches the LandingSettingsWriteError that read() passes on
    // when an obsolete key cannot be removed.
    try {
        return read();
    } catch (const std::exception& error) {
        qWarning().noquote() << kTag << "load failed, defaults used:" << error.what();
        return LandingSettingsSnapshot::defaults();
    }
}

LandingSettingsSnapshot LandingSettingsService::read() const {
    LandingSettingsSnapshot s;
    // A text that names no known mode falls back to tfDual alone and leaves the other settings as
    // stored, unlike a value that is not text.
    if (auto mode = readText(store_, kAnalysisMode))
        s.analysisMode = landingAnalysisModeFromName(*mode).value_or(LandingAnalysisMode::tfDual);
    // The range is checked before the cast to int, so a number too large for int counts as absent
    // instead of being cut to some other size.
    const auto fft = readInt(store_, kFftSize);
    s.fftSize = AnalysisFftConfig::normalize(fft && *fft >= INT32_MIN && *fft <= INT32_MAX
                                                 ? std::optional<int>(static_cast<int>(*fft))
                                                 : std::nullopt);
    s.showUnifiedChart = readBool(store_, kShowUnifiedChart).value_or(true);
    s.showCoherenceOverlay = readBool(store_, kShowCoherenceOverlay).value_or(true);
    s.showInstantDelayOverlay = readBool(store_, kShowInstantDelayOverlay).value_or(true);
    s.tfSmoothingDivisions = static_cast<int>(readInt(store_, kTfSmoothingDivisions).value_or(0));
    s.magnitudeAxisMin = readDouble(store_, kMagnitudeAxisMin).value_or(-20.0);
    s.magnitudeAxisMax = readDouble(store_, kMagnitudeAxisMax).value_or(20.0);
    s.averagingTauSeconds = readDouble(store_, kAveragingTauSeconds).value_or(0.5);
    // Without a volume of its own the delay measurement takes over the generator's: with only
    // generator_volume stored as 0.8 the result is 0.8, with neither key it is 0.5.
    std::optional<double> volume = readDouble(store_, kDelayMeasurementVolume);
    if (!volume) volume = readDouble(store_, kGeneratorVolume);
    s.delayMeasurementVolume = clampUnit(volume.value_or(0.5));
    // An absent colour key leaves the colour the snapshot was constructed with, so the colour
    // defaults live only in the struct.
    if (auto argb = readInt(store_, kMagnitudeCurveColor)) s.magnitudeCurveColor = colorFromArgb(*argb);
    if (auto argb = readInt(store_, kPhaseCurveColor)) s.phaseCurveColor = colorFromArgb(*argb);
    s.preferredChartHeightFraction = loadPreferredChartHeightFraction();
    s.wideChartsPaneFraction = clampWideChartsPaneFraction(
        readDouble(store_, kWideChartsPaneFraction).value_or(chart_layout::kDefaultWideChartsPaneFraction));
    // The profile is JSON kept inside a text value. A text that does not parse as a profile costs
    // only the calibration, which stays empty, and the rest of the load goes on.
    if (auto text = readText(store_, kMicrophoneCalibration); text && !text->empty()) {
        CalibrationReadResult profile = MicrophoneCalibrationProfile::fromJson(*text);
        if (profile.ok())
            s.microphoneCalibration = std::move(profile.profile);
        else
            qWarning().noquote() << kTag << "stored calibration unreadable:" << profile.error;
    }
    s.swapSidebars = readBool(store_, kSwapSidebars).value_or(false);
    // A failed removal throws out of read(), so load() then returns the defaults although the
    // settings themselves were readable.
    clearLegacyChartMotionPreferences();
    s.delayCalculation = DelayCalculationIds::fromStored(readText(store_, kDelayCalculation));
    // Only 48000, 44100 and 0 are kept; a stored 96000 loads as 48000. A newly supported rate must
    // be added to this test or it is lost at the next load.
    const long long rate = readInt(store_, kInterfaceSampleRate).value_or(48000);
    s.interfaceSampleRate = rate == 48000 || rate == 44100 || rate == 0 ? static_cast<int>(rate) : 48000;
    s.hideMagnitudeLowCoherence = readBool(store_, kHideMagnitudeLowCoherence).value_or(false);
    s.magnitudeCoherenceThreshold = loadMagnitudeCoherenceThreshold();
    return s;
}

double LandingSettingsService::loadMagnitudeCoherenceThreshold() const {
    // A missing or non-finite threshold becomes 0.2, while a finite one outside the range is
    // pulled to its nearer end: 1.5 gives 1.0.
    const std::optional<double> stored = readDouble(store_, kMagnitudeCoherenceThreshold);
    if (!stored || !std::isfinite(*stored)) return 0.2;
    return clampUnit(*stored);
}

double LandingSettingsService::loadPreferredChartHeightFraction() const {
    // The fraction wins over the older pixel height, which is converted on each load and not
    // written back, so it counts only until a fraction is stored.
    if (auto fraction = readDouble(store_, kChartHeightFraction)) return clampPreferredChartHeightFraction(*fraction);
    if (auto pixels = readDouble(store_, kLegacyChartHeight)) return preferredChartHeightFractionFromLegacyPixels(*pixels);
    return chart_layout::kDefaultChartHeightFraction;
}

void LandingSettingsService::clearLegacyChartMotionPreferences() const {
    for (const char* key : {kObsoleteAnimationDuration, kObsoleteRefreshRate}) {
        // The check for presence comes first so that an absent key is not mistaken for a failed
        // removal.
        if (store_.contains(key) && !store_.remove(key))
            throw LandingSettingsWriteError(std::string("cannot remove ") + key);
    }
}

// With passOn set a refused write reaches the caller as an exception; otherwise the log line is
// its only trace and the caller carries on as if it had been stored.
void LandingSettingsService::write(const char* key, Json value, bool passOn) const {
    if (store_.setJson(key, std::move(value))) return;
    if (passOn) throw LandingSettingsWriteError(std::string("cannot store ") + key);
    qWarning().noquote() << kTag << "cannot store" << key;
}

void LandingSettingsService::saveAnalysisMode(LandingAnalysisMode mode) const {
    // The mode is stored by name and must stay readable by landingAnalysisModeFromName, or the
    // next load gives tfDual.
    write(kAnalysisMode, storedName(mode), false);
}

void LandingSettingsService::saveMagnitudeCurveColor(const QColor& color) const {
    write(kMagnitudeCurveColor, argbOf(color), false);
}

void LandingSettingsService::savePhaseCurveColor(const QColor& color) const {
    write(kPhaseCurveColor, argbOf(color), false);
}

void LandingSettingsService::saveShowCoherenceOverlay(bool show) const { write(kShowCoherenceOverlay, show, false); }

void LandingSettingsService::saveShowInstantDelayOverlay(bool show) const {
    write(kShowInstantDelayOverlay, show, false);
}

void LandingSettingsService::saveAveragingTauSeconds(double seconds) const {
    write(kAveragingTauSeconds, seconds, false);
}

void LandingSettingsService::saveTfSmoothingDivisions(int divisions) const {
    write(kTfSmoothingDivisions, divisions, false);
}

void LandingSettingsService::saveMagnitudeAxisRange(double min, double max) const {
    // The limits are two separate writes and their order is not checked, so one can be stored
    // while the other is refused.
    write(kMagnitudeAxisMin, min, false);
    write(kMagnitudeAxisMax, max, false);
}

void LandingSettingsService::clearMicrophoneCalibration() const {
    if (!store_.remove(kMicrophoneCalibration)) qWarning().noquote() << kTag << "cannot remove" << kMicrophoneCalibration;
}

void LandingSettingsService::saveMicrophoneCalibration(const MicrophoneCalibrationProfile& profile) const {
    write(kMicrophoneCalibration, profile.toJson(), false);
}

void LandingSettingsService::saveSwapSidebars(bool swap) const { write(kSwapSidebars, swap, false); }

void LandingSettingsService::saveDelayMeasurementVolume(double level) const {
    // NaN becomes silence; other values are clamped, so 1.3 is stored as 1.0.
    write(kDelayMeasurementVolume, std::isnan(level) ? 0.0 : clampUnit(level), false);
}

void LandingSettingsService::saveMagnitudeCoherenceBlanking(bool hide, double threshold) const {
    // The flag is written first; if the threshold write then throws, the new flag stays stored
    // beside the old threshold.
    write(kHideMagnitudeLowCoherence, hide, true);
    write(kMagnitudeCoherenceThreshold, std::isnan(threshold) ? 0.0 : clampUnit(threshold), true);
}

void LandingSettingsService::saveDelayCalculation(DelayCalculationId id) const {
    write(kDelayCalculation, storedName(id), true);
}

// The rate is stored as given; the restriction to the accepted rates happens in read().
void LandingSettingsService::saveInterfaceSampleRate(int rateHz) const { write(kInterfaceSampleRate, rateHz, true); }

}  // namespace quorvalen
