/*
 * Keeps the saved graphs of the landing screen: takes them from the current frame, edits, imports,
 * exports and stores them, and also flips the two sidebars. The functions hold no data of their
 * own; each works on the LandingScreenState passed in. A change to the list goes through setState,
 * then persistSnapshots, with a toast for most outcomes. Until adoptStoredSnapshots has merged the
 * stored list, persisting does nothing and the list lives only in the state. The coroutines guard
 * the state with a QPointer, since it can be destroyed while they wait, and check it before
 * touching the state again.
 */
#include "screens/landing/snapshot_actions.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cmath>

#include "screens/landing/dialogs/hsv_color_picker_dialog.h"
#include "screens/landing/dialogs/snapshot_text_dialog.h"
#include "screens/landing/landing_actions.h"
#include "services/audio_device_provider.h"
#include "screens/landing/landing_screen_state.h"
#include "theme/quorvalen_theme.h"
#include "utils/landing_texts.h"
#include "widgets/modal_dialog.h"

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
    // Before the stored list is adopted this counts just the graphs taken so far;
    // adoptStoredSnapshots applies the limit again to the merged list.
    if (int(state.savedSnapshots.size()) >= kMaxSnapshots) {
        LandingActions::toast(state, LandingTexts::snapshotSidebarLimitReached());
        return;
    }
    const bool transfer = state.analysisMode != LandingAnalysisMode::rtaSimple;
    // A reference, not a copy: the displayed curve is used in the transfer modes when there is
    // one, otherwise the plain magnitude. The copy is made when the fields are filled.
    const std::vector<double>& magnitude =
        !transfer || !state.displayMagnitudeDb ? state.magnitudeDb : *state.displayMagnitudeDb;
    // Phase is required in the transfer modes alone; in rtaSimple an empty phase is normal and is
    // left out of the graph.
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
    // The colour follows the current count and wraps at the palette's end. After a deletion the
    // count drops, so a new graph can get a colour that is already in the list.
    fields.color = palette[int(state.savedSnapshots.size()) % palette.size()];
    fields.appliedDelaySeconds = absoluteFinite(state.appliedDelaySeconds);
    fields.instantDelaySeconds = absoluteFinite(state.instantDelaySeconds);
    // The instant delay wins over the applied one; with neither, the distance stays unset. Seconds
    // times 344 gives metres and times 100 centimetres, so 0.01 s becomes 344 cm.
    if (const std::optional<double> delay = fields.instantDelaySeconds ? fields.instantDelaySeconds
                                                                        : fields.appliedDelaySeconds)
        fields.distanceCentimeters = *delay * 344.0 * 100.0;
    // A graph starts in the view it was taken from: either the unified chart or the separate ones,
    // where phase also needs a transfer mode.
    fields.showMagnitude = !state.showUnifiedChart;
    fields.showPhase = transfer && !state.showUnifiedChart;
    fields.showUnified = state.showUnifiedChart;
    fields.hasBakedDisplayProcessing = true;
    // Capacity is tested before the new graph joins the list. When the visible places are taken,
    // the graph is still saved, but hidden.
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
    // An import made before loading finished has already replaced everything, so the stored list
    // is then not read at all.
    std::vector<SavedGraphSnapshot> list = storage && !state.savedSnapshotsReplaced
                                               ? hideSavedGraphSnapshots(storage->load())
                                               : std::vector<SavedGraphSnapshot>{};
    // Must be worked out before the state's list is overwritten below. The replaced flag counts by
    // itself, so even an empty import gets written over the stored list.
    const bool takenMeanwhile = !state.savedSnapshots.empty() || state.savedSnapshotsReplaced;
    list.insert(list.end(), state.savedSnapshots.begin(), state.savedSnapshots.end());
    // Stored graphs come first, so the cut falls on those taken meanwhile: 48 stored and 5 taken
    // leave 50, and the last 3 taken are dropped.
    if (int(list.size()) > kMaxSnapshots) list.erase(list.begin() + kMaxSnapshots, list.end());
    LandingActions::setState(state, [&] {
        state.savedSnapshots = std::move(list);
        state.savedSnapshotsLoaded = true;
    });
    // Works only after savedSnapshotsLoaded is set above; earlier, persistSnapshots would return
    // without writing.
    if (takenMeanwhile) persistSnapshots(state);
    state.notifyChartRegionRebuild();
}

void SnapshotActions::deleteSnapshotAt(LandingScreenState& state, int index) {
    if (index < 0 || index >= int(state.savedSnapshots.size())) return;
    LandingActions::setState(state, [&] { state.savedSnapshots.erase(state.savedSnapshots.begin() + index); });
    state.notifyChartRegionRebuild();
    persistSnapshots(state);
    // Toasts number the graphs from 1, while the index counts from 0.
    LandingActions::toast(state, LandingTexts::snapshotSidebarDeleted(index + 1));
}

QCoro::Task<void> SnapshotActions::editSnapshotColorAt(LandingScreenState& state, int index) {
    if (index < 0 || index >= int(state.savedSnapshots.size())) co_return;
    QPointer<LandingScreenState> self(&state);
    std::optional<QColor> chosen;
    // A dialog that cannot be shown is a failure to open, not a dismissal.
    bool failed = !ModalDialog::canOpen(state.screen());
    // Both ways of failing end in the same flag, so the check that the state still exists comes
    // before the one error toast.
    if (!failed) try {
        chosen = co_await showHsvColorPickerDialog(state.screen(), state.savedSnapshots[std::size_t(index)].color(),
                                                   QStringLiteral("saved_snapshots_color"),
                                                   LandingTexts::snapshotSidebarColorDialogTitle());
    } catch (const std::exception&) {
        failed = true;
    }
    // The state may have been destroyed while the dialog was open, and the reference would then
    // dangle, so nothing may use it before this check.
    if (!self) co_return;
    if (failed) {
        LandingActions::toast(state, LandingTexts::snapshotSidebarColorDialogError());
        co_return;
    }
    if (!chosen || !state.mounted()) co_return;
    if (index >= int(state.savedSnapshots.size())) co_return;  // the list changed while the dialog was open
    // Picking the same colour skips the rebuild and the write, but the edited toast still appears.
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
    // Calls during the lock are ignored, so a second press within kDelaySidebarLock (280 ms) can't
    // reverse the sidebar halfway.
    if (state.isDelaySidebarAnimating) return;
    state.isDelaySidebarAnimating = true;
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    // Without a mounted screen the flag is flipped directly and the lock is released at once, with
    // no timer.
    if (!state.mounted()) {
        state.isDelaySidebarOpen = !state.isDelaySidebarOpen;
        state.isDelaySidebarAnimating = false;
        return;
    }
    state.safeSetState([&] { state.isDelaySidebarOpen = !state.isDelaySidebarOpen; });
    // The timer can fire after the state is gone, so it holds a QPointer instead of a reference.
    QPointer<LandingScreenState> self(&state);
    state.scheduler().singleShot(kDelaySidebarLock, [self] {
        if (self) self->isDelaySidebarAnimating = false;
    });
}

void SnapshotActions::toggleSavedSnapshotsSidebar(LandingScreenState& state) {
    LandingActions::setState(state, [&] { state.isSavedSnapshotsSidebarOpen = !state.isSavedSnapshotsSidebarOpen; });
}

bool SnapshotActions::setSnapshotFileBusy(LandingScreenState& state, bool busy) {
    if (!state.mounted()) return false;
    state.safeSetState([&] { state.isSnapshotFileBusy = busy; });
    return true;
}

QString SnapshotActions::defaultSnapshotFileName(const QDateTime& at) {
    // The time stops at minutes, so two exports within the same minute are offered the same name.
    return QStringLiteral("rta_snapshots_") + at.toString(QStringLiteral("yyyyMMdd_HHmm"));
}

std::vector<SavedGraphSnapshot> SnapshotActions::keptOfImport(std::vector<SavedGraphSnapshot> graphs) {
    if (int(graphs.size()) > kMaxSnapshots) graphs.erase(graphs.begin() + kMaxSnapshots, graphs.end());
    return hideSavedGraphSnapshots(graphs);
}

void SnapshotActions::applyImportedSnapshots(LandingScreenState& state, std::vector<SavedGraphSnapshot> graphs) {
    // Counted before the list is moved and cut, so the toast can give both numbers: 60 graphs in
    // the file give valid 60 and loaded 50, and the text that mentions the limit.
    const int valid = int(graphs.size());
    std::vector<SavedGraphSnapshot> hidden = keptOfImport(std::move(graphs));
    const int loaded = int(hidden.size());
    LandingActions::setState(state, [&] {
        state.savedSnapshots = std::move(hidden);
        // Tells adoptStoredSnapshots to leave the stored list out. The persist call below writes
        // nothing in this case; the adoption writes the list later.
        if (!state.savedSnapshotsLoaded) state.savedSnapshotsReplaced = true;
    });
    state.notifyChartRegionRebuild();
    persistSnapshots(state);
    LandingActions::toast(state, valid <= kMaxSnapshots ? LandingTexts::snapshotFileLoaded(loaded)
                                                        : LandingTexts::snapshotFileLoadedWithLimit(valid, loaded));
}

QCoro::Task<void> SnapshotActions::importSnapshotsFromFile(LandingScreenState& state) {
    if (!setSnapshotFileBusy(state, true)) co_return;
    QPointer<LandingScreenState> self(&state);
    std::optional<std::vector<SavedGraphSnapshot>> graphs;
    QString failure;
    bool invalid = false;
    try {
        graphs = co_await state.snapshotFiles().importSnapshots();
    } catch (const SnapshotFileFormatError&) {
        invalid = true;
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
        // An empty message would read as no failure in the checks below, so a placeholder keeps it
        // non-empty.
        if (failure.isEmpty()) failure = QStringLiteral("?");
    }
    if (!self) co_return;
    if (state.mounted()) {
        if (invalid) LandingActions::toast(state, LandingTexts::snapshotFileInvalid());
        else if (!failure.isEmpty()) LandingActions::toast(state, LandingTexts::snapshotFileLoadError(failure));
        else if (!graphs) LandingActions::toast(state, LandingTexts::snapshotFileLoadCancelled());
        else applyImportedSnapshots(state, std::move(*graphs));
    }
    // setSnapshotFileBusy leaves the flag alone on an unmounted screen, so it is cleared directly
    // there; otherwise the state would stay busy.
    if (!setSnapshotFileBusy(state, false)) state.isSnapshotFileBusy = false;
}

QCoro::Task<void> SnapshotActions::exportSnapshotsToFile(LandingScreenState& state) {
    // A copy taken at the start: the export writes the list as it was then, whatever changes while
    // the dialogs are open.
    const std::vector<SavedGraphSnapshot> graphs = state.savedSnapshots;
    if (graphs.empty()) {
        LandingActions::toast(state, LandingTexts::snapshotFileNoSnapshotsToExport());
        co_return;
    }
    QPointer<LandingScreenState> self(&state);
    if (!ModalDialog::canOpen(state.screen())) {
        LandingActions::toast(state, LandingTexts::snapshotFileDialogError());
        co_return;
    }
    std::optional<QString> name;
    try {
        name = co_await showSnapshotFileNameDialog(state.screen(), defaultSnapshotFileName());
    } catch (const std::exception&) {
        if (self) LandingActions::toast(state, LandingTexts::snapshotFileDialogError());
        co_return;
    }
    if (!self || !name) co_return;
    if (name->trimmed().isEmpty()) {
        LandingActions::toast(state, LandingTexts::snapshotFileNameRequired());
        co_return;
    }
    // Raised only once a name is accepted, so the early exits above have no flag to clear.
    if (!setSnapshotFileBusy(state, true)) co_return;
    std::optional<QString> saved;
    QString failure;
    try {
        saved = co_await state.snapshotFiles().exportSnapshots(LandingTexts::snapshotFileSaveDialogTitle(), graphs,
                                                               name->trimmed());
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
        if (failure.isEmpty()) failure = QStringLiteral("?");
    }
    if (!self) co_return;
    if (state.mounted()) {
        if (!failure.isEmpty()) LandingActions::toast(state, LandingTexts::snapshotFileSaveError(failure));
        else if (!saved) LandingActions::toast(state, LandingTexts::snapshotFileSaveCancelled());
        else LandingActions::toast(state, LandingTexts::snapshotFileSaved(*saved));
    }
    if (!setSnapshotFileBusy(state, false)) state.isSnapshotFileBusy = false;
}

QCoro::Task<void> SnapshotActions::renameSnapshotAt(LandingScreenState& state, int index) {
    if (index < 0 || index >= int(state.savedSnapshots.size())) co_return;
    QPointer<LandingScreenState> self(&state);
    if (!ModalDialog::canOpen(state.screen())) {
        LandingActions::toast(state, LandingTexts::snapshotSidebarEditDialogError());
        co_return;
    }
    std::optional<QString> entered;
    try {
        entered = co_await showSnapshotRenameDialog(state.screen(), state.savedSnapshots[std::size_t(index)].name());
    } catch (const std::exception&) {
        if (self) LandingActions::toast(state, LandingTexts::snapshotSidebarEditDialogError());
        co_return;
    }
    if (!self || !entered || !state.mounted()) co_return;
    // The list may have become shorter while the dialog was open, so the index is checked a second
    // time.
    if (index >= int(state.savedSnapshots.size())) co_return;
    const SavedGraphSnapshot& current = state.savedSnapshots[std::size_t(index)];
    const QString name = entered->trimmed();
    // A blank or unchanged name writes nothing, yet the edited toast still follows. Unlike a
    // colour change, a rename asks for no chart rebuild.
    if (!name.isEmpty() && name != current.name()) {
        LandingActions::setState(state, [&] {
            state.savedSnapshots[std::size_t(index)] = current.copyWith(std::nullopt, std::nullopt, SavedGraphSnapshot::normalizeName(name));
        });
        persistSnapshots(state);
    }
    LandingActions::toast(state, LandingTexts::snapshotSidebarEdited(index + 1));
}

void SnapshotActions::toggleSnapshotVisibility(LandingScreenState& state, int index) {
    if (index < 0 || index >= int(state.savedSnapshots.size())) return;
    const SavedGraphSnapshot& graph = state.savedSnapshots[std::size_t(index)];
    // Only showing a graph needs a free place; hiding one is always allowed.
    if (!graph.isVisible() && !hasSavedGraphSnapshotVisibilityCapacity(state.savedSnapshots)) {
        LandingActions::toast(state, LandingTexts::snapshotSidebarVisibleLimitReached());
        return;
    }
    LandingActions::setState(state, [&] {
        // The empty first argument keeps the colour; the second sets the visibility.
        state.savedSnapshots[std::size_t(index)] = graph.copyWith(std::nullopt, !graph.isVisible());
    });
    state.notifyChartRegionRebuild();
    persistSnapshots(state);
}

}  // namespace quorvalen
