/*
 * Turns the state of a MusicLibraryController into one comparable MusicLibraryScreenView and
 * passes the screen's actions back to the controller and its library. rebuild() makes a whole new
 * value after a controller change and around an import, while followAnalysis() replaces just the
 * progress part; both then emit changed(). Imports run as coroutines under a counter and a shared
 * error handler, and dispose() ends the updates of the value.
 */
#include "screens/kivo_dj/library/music_library_controller_reading.h"

#include <QDebug>
#include <QPointer>

#include "screens/kivo_dj/services/kivo_errors.h"
#include "utils/fixed_decimals.h"
#include "utils/minutes_and_seconds.h"

namespace quorvalen {

namespace {
// Shown for what an ended analysis could not tell.
const QString kNothingFound = QStringLiteral("—");

// Tells three cases apart: a known length, a failed analysis (dash) and a length not known yet
// (empty).
QString lengthText(const MusicTrack& track) {
    if (track.length.count() > 0) return minutesAndSeconds(track.length);
    return track.analysisFailed ? kNothingFound : QString();
}

// The progress is clamped first and its fraction is cut off, not rounded: 0.996 gives 99, so 100
// appears only at full progress.
std::optional<MusicLibraryScreenView::Analysis> analysisOf(const MusicLibrary& library) {
    const std::optional<LibraryAnalysisState> state = library.analysisState();
    if (!state) return std::nullopt;
    return MusicLibraryScreenView::Analysis{int(std::clamp(state->progress, 0.0, 1.0) * 100), state->waiting};
}
}  // namespace

MusicLibraryControllerReading::MusicLibraryControllerReading(MusicLibraryController& controller, const QString& localeName,
                                                             MusicImportDialogs dialogs)
    : controller_(controller), locale_(localeName), dialogs_(std::move(dialogs)) {
    connect(&controller_, &MusicLibraryController::changed, this, &MusicLibraryControllerReading::rebuild);
    connect(&controller_.library(), &MusicLibrary::analysisProgressed, this, &MusicLibraryControllerReading::followAnalysis);
    rebuild();
}

QString MusicLibraryControllerReading::bpmText(double bpm) const {
    if (bpm <= 0) return {};
    const double rounded = roundedToDecimals(bpm, 1);
    const double whole = std::round(rounded);
    if (rounded == whole) return locale_.toString(static_cast<qlonglong>(whole));
    return locale_.toString(rounded, 'f', 1);
}

void MusicLibraryControllerReading::rebuild() {
    if (disposed_) return;
    MusicLibraryScreenView view;
    view.deck = controller_.deck();
    view.source = controller_.source();
    view.sort = controller_.sort();
    view.ascending = controller_.ascending();
    view.query = controller_.query();
    view.importsRunning = importsRunning_;
    view.analysis = analysisOf(controller_.library());
    view.group = controller_.group();
    if (!view.group) view.groups = controller_.groups();
    const QList<MusicTrack>& tracks = controller_.tracks();
    view.rows.reserve(tracks.size());
    for (int i = 0; i < tracks.size(); ++i) {
        const MusicTrack& track = tracks[i];
        const bool ended = track.analysisVersion != 0;
        QString bpm = bpmText(track.bpm);
        QString key = track.key;
        if (ended && bpm.isEmpty()) bpm = kNothingFound;
        if (ended && key.isEmpty()) key = kNothingFound;
        MusicLibraryRow row{track.path, track.title, track.artist, bpm, key, lengthText(track),
                            i == controller_.selected(), std::nullopt};
        const auto load = controller_.loadOutcomes().constFind(track.path);
        if (load != controller_.loadOutcomes().constEnd()) row.load = *load;
        view.rows.append(std::move(row));
    }
    // The finished value goes in whole before the signal, so a listener that reads value() never
    // meets half-built rows.
    value_ = std::move(view);
    emit changed();
}

// Leaves the rows as they are. Progress of 0.421 and then 0.428 is 42 percent both times, so with
// the same number waiting no signal goes out.
void MusicLibraryControllerReading::followAnalysis() {
    if (disposed_) return;
    const auto analysis = analysisOf(controller_.library());
    if (analysis == value_.analysis) return;
    value_.analysis = analysis;
    emit changed();
}

void MusicLibraryControllerReading::setSort(MusicLibrarySort sort) { controller_.sortBy(sort); }
void MusicLibraryControllerReading::setSource(MusicLibrarySource source) { controller_.setSource(source); }
void MusicLibraryControllerReading::setQuery(const QString& query) { controller_.setQuery(query); }
void MusicLibraryControllerReading::select(int row) { controller_.select(row); }
void MusicLibraryControllerReading::openGroup(const QString& key) { controller_.openGroup(key); }
void MusicLibraryControllerReading::closeGroup() { controller_.closeGroup(); }

// Exceptions of the action stop here as a warning, so the code after a co_await of run() still
// executes; runImport() needs that to lower its counter.
QCoro::Task<void> MusicLibraryControllerReading::run(QCoro::Task<void> action) {
    try {
        co_await std::move(action);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("music_library: while applying a library action: ") +
                                    errorTextOf(std::current_exception());
    }
}

// A counter and not a flag, because imports may overlap: two of them take it 1, 2, 1, 0. This
// object may be gone when the import ends, so self is tested before any member is touched.
QCoro::Task<void> MusicLibraryControllerReading::runImport(ImportStep step) {
    QPointer<MusicLibraryControllerReading> self(this);
    ++importsRunning_;
    rebuild();
    auto running = run(importThenLoadTheOnly(std::move(step)));
    co_await std::move(running);
    if (!self) co_return;
    --importsRunning_;
    rebuild();
}

// Loads the track onto the deck when the import brought in exactly one. An unchanged marker means
// lastImported() still tells of an earlier import, so nothing is loaded then. The step is held by
// value, which keeps its captures alive while its task is suspended.
QCoro::Task<void> MusicLibraryControllerReading::importThenLoadTheOnly(ImportStep step) {
    QPointer<MusicLibraryControllerReading> self(this);
    MusicLibrary& library = controller_.library();
    const std::optional<int> before = library.importMarker();
    auto importing = step();
    co_await std::move(importing);
    if (!self) co_return;
    const std::optional<int> after = library.importMarker();
    if (!after || after == before || library.lastImported().size() != 1) co_return;
    const QString only = library.lastImported().first();
    controller_.noteLoad(only, library.loadTrack(controller_.deck(), only));
}

void MusicLibraryControllerReading::loadTrack(const QString& path) {
    controller_.noteLoad(path, controller_.library().loadTrack(controller_.deck(), path));
}

void MusicLibraryControllerReading::enqueue(const QString& path) { controller_.library().enqueue(path); }

QCoro::Task<void> MusicLibraryControllerReading::removeTrack(QString path) {
    auto removing = run(controller_.library().removeTrack(path));
    co_await std::move(removing);
}

QCoro::Task<void> MusicLibraryControllerReading::importFromDevice() {
    MusicLibrary* library = &controller_.library();
    MusicImportDialogs dialogs = dialogs_;
    auto importing = runImport([library, dialogs] { return library->importFromDevice(dialogs); });
    co_await std::move(importing);
}

QCoro::Task<void> MusicLibraryControllerReading::importFromUsb() {
    MusicLibrary* library = &controller_.library();
    MusicImportDialogs dialogs = dialogs_;
    auto importing = runImport([library, dialogs] { return library->importFromUsb(dialogs); });
    co_await std::move(importing);
}

// The flag is needed besides the disconnects: an import still running calls rebuild() when it
// ends, and that call must change nothing.
void MusicLibraryControllerReading::dispose() {
    if (disposed_) return;
    disposed_ = true;
    disconnect(&controller_, nullptr, this, nullptr);
    disconnect(&controller_.library(), nullptr, this, nullptr);
}

}  // namespace quorvalen
