#include "screens/landing/snapshot_actions.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "screens/landing/dialogs/hsv_color_picker_dialog.h"
#include "screens/landing/landing_actions.h"
#include "services/audio_device_provider.h"
#include "screens/landing/landing_screen_state.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"

namespace quorvalen {

namespace {

std::optional<double> absoluteFinite(const std::optional<double>& value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return std::abs(*value);
}

}  // namespace

QString SnapshotActions::buildDefaultSnapshotName(const QDateTime& at) {
    return LandingTexts::snapshotSidebarDefaultNamePrefix() + QLatin1Char(' ') +
           at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void SnapshotActions::addSnapshot(LandingScreenState& state) {
    if (int(state.savedSnapshots.size()) >= kMaxSnapshots) {
        LandingActions::toast(state, LandingTexts::snapshotSidebarLimitReached());
        return;
    }
    const bool transfer = state.analysisMode != LandingAnalysisMode::rtaSimple;
    const std::vector<double>& magnitude =
        !transfer || !state.displayMagnitudeDb ? state.magnitudeDb : *state.displayMagnitudeDb;
    if (state.frequenciesHz.empty() || magnitude.empty() || (transfer && state.phaseDeg.empty())) {
        LandingActions::toast(state, LandingTexts::savedChartsNoData());
        return;
    }
    SavedGraphSnapshot::Fields fields;
    fields.name = SavedGraphSnapshot::normalizeName(buildDefaultSnapshotName());
    fields.frequenciesHz = state.frequenciesHz;
    fields.magnitudeDb = magnitude;
    if (transfer) fields.phaseDeg = state.phaseDeg;
    const QList<QColor>& palette = SignalColors::standard().savedGraphPalette;
    fields.color = palette[int(state.savedSnapshots.size()) % palette.size()];
    fields.appliedDelaySeconds = absoluteFinite(state.appliedDelaySeconds);
    fields.instantDelaySeconds = absoluteFinite(state.instantDelaySeconds);
    if (const std::optional<double> delay = fields.instantDelaySeconds ? fields.instantDelaySeconds
                                                                        : fields.appliedDelaySeconds)
        fields.distanceCentimeters = *delay * 344.0 * 100.0;
    fields.showMagnitude = !state.showUnifiedChart;
    fields.showPhase = transfer && !state.showUnifiedChart;
    fields.showUnified = state.showUnifiedChart;
    fields.hasBakedDisplayProcessing = true;
    fields.isVisible = hasSavedGraphSnapshotVisibilityCapacity(state.savedSnapshots);
    SavedGraphSnapshot graph(std::move(fields));
    LandingActions::setState(state, [&] {
        state.savedSnapshots.push_back(std::move(graph));
        state.isSavedSnapshotsSidebarOpen = true;
    });
    state.notifyChartRegionRebuild();
    persistSnapshots(state);
    LandingActions::toast(state, LandingTexts::savedChartsSaved(int(state.savedSnapshots.size())));
}

void SnapshotActions::persistSnapshots(LandingScreenState& state) {
    if (!state.savedSnapshotsLoaded) return;  // written once the stored list is in
    if (SnapshotStorageService* storage = state.snapshotStorage()) storage->save(state.savedSnapshots);
}

void SnapshotActions::adoptStoredSnapshots(LandingScreenState& state) {
    SnapshotStorageService* storage = state.snapshotStorage();
    std::vector<SavedGraphSnapshot> list = storage ? hideSavedGraphSnapshots(storage->load()) : std::vector<SavedGraphSnapshot>{};
    const bool takenMeanwhile = !state.savedSnapshots.empty();
    list.insert(list.end(), state.savedSnapshots.begin(), state.savedSnapshots.end());
    if (int(list.size()) > kMaxSnapshots) list.erase(list.begin() + kMaxSnapshots, list.end());
    LandingActions::setState(state, [&] {
        state.savedSnapshots = std::move(list);
        state.savedSnapshotsLoaded = true;
    });
    if (takenMeanwhile) persistSnapshots(state);
    state.notifyChartRegionRebuild();
}

void SnapshotActions::deleteSnapshotAt(LandingScreenState& state, int index) {
    if (index < 0 || index >= int(state.savedSnapshots.size())) return;
    LandingActions::setState(state, [&] { state.savedSnapshots.erase(state.savedSnapshots.begin() + index); });
    state.notifyChartRegionRebuild();
    persistSnapshots(state);
    LandingActions::toast(state, LandingTexts::snapshotSidebarDeleted(index + 1));
}

QCoro::Task<void> SnapshotActions::editSnapshotColorAt(LandingScreenState& state, int index) {
    if (index < 0 || index >= int(state.savedSnapshots.size())) co_return;
    QPointer<LandingScreenState> self(&state);
    std::optional<QColor> chosen;
    bool failed = false;
    try {
        chosen = co_await showHsvColorPickerDialog(state.screen(), state.savedSnapshots[std::size_t(index)].color(),
                                                   QStringLiteral("saved_snapshots_color"),
                                                   LandingTexts::snapshotSidebarColorDialogTitle());
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self) co_return;
    if (failed) {
        LandingActions::toast(state, LandingTexts::snapshotSidebarColorDialogError());
        co_return;
    }
    if (!chosen || !state.mounted()) co_return;
    if (index >= int(state.savedSnapshots.size())) co_return;  // the list changed while the dialog was open
    if (chosen->rgba() != state.savedSnapshots[std::size_t(index)].color().rgba()) {
        LandingActions::setState(state, [&] {
            state.savedSnapshots[std::size_t(index)] = state.savedSnapshots[std::size_t(index)].copyWith(*chosen);
        });
        state.notifyChartRegionRebuild();
        persistSnapshots(state);
    }
    LandingActions::toast(state, LandingTexts::snapshotSidebarEdited(index + 1));
}

void SnapshotActions::toggleDelaySidebar(LandingScreenState& state) {
    if (state.isDelaySidebarAnimating) return;
    state.isDelaySidebarAnimating = true;
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    if (!state.mounted()) {
        state.isDelaySidebarOpen = !state.isDelaySidebarOpen;
        state.isDelaySidebarAnimating = false;
        return;
    }
    state.safeSetState([&] { state.isDelaySidebarOpen = !state.isDelaySidebarOpen; });
    QPointer<LandingScreenState> self(&state);
    state.scheduler().singleShot(kDelaySidebarLock, [self] {
        if (self) self->isDelaySidebarAnimating = false;
    });
}

}  // namespace quorvalen
