/*
 * Builds the list of recorded sets from the WAV parts in a folder and mends the headers that need
 * it. load gathers overlapping requests into one run of loadPending, which repeats listingPass as
 * long as new requests have come in. A pass waits for the repairs of the one before, reads the
 * folder, publishes sets_ and leaves its own repairs running detached, which then correct the
 * durations. The end of a recording triggers a load by itself. The library can go away during a
 * wait, so its coroutines check a QPointer and disposed_ before they go on.
 */
#include "screens/kivo_dj/recording/set_library.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/async/detach.h"
#include "core/storage/app_directories.h"
#include "core/storage/set_aside.h"
#include "screens/kivo_dj/library/usb_storage.h"
#include "screens/kivo_dj/recording/set_names.h"
#include "screens/kivo_dj/recording/wav_header.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {
constexpr const char* kTag = "set_library";

// A whole WAV of another sample format, or one past the RIFF limit, holds its sound: it is left out and
// stays. Anything else that does not read is cut short or garbage.
bool damagedPart(const SetFileFormatError& error) {
    // The errors are told apart by their text alone, so these words must match the ones thrown by
    // the header reader.
    return error.message() != QLatin1String("Expected float32 WAV") &&
           error.message() != QLatin1String("WAV exceeds RIFF limit");
}

struct RepairResult {
    std::chrono::microseconds duration{0};
    std::exception_ptr error;
};
}  // namespace

QCoro::Task<QString> prepareSetsDirectory(UsbStorage& storage, std::function<QString()> supportDirectory) {
    const QString support = supportDirectory ? supportDirectory() : AppDirectories::standard().support;
    const QString folder = QDir(support).filePath(QStringLiteral("kivo_dj/sets"));
    if (!QDir().mkpath(folder)) throw std::runtime_error(("Could not create " + folder).toStdString());
    auto excluding = storage.excludeFromBackup(folder);
    co_await std::move(excluding);
    co_return folder;
}

// The header work runs on a pool thread. A failure comes back as a value in RepairResult and is
// thrown again here, so the awaiting caller gets the original exception.
QCoro::Task<std::chrono::microseconds> repairRecordedSetPart(QString path, std::optional<int> stopAfterFieldWrites) {
    QFuture<RepairResult> running = QtConcurrent::run([path, stopAfterFieldWrites] {
        RepairResult result;
        try {
            result.duration = repairHeader(path, stopAfterFieldWrites);
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    });
    const RepairResult result = co_await running;
    if (result.error) std::rethrow_exception(result.error);
    co_return result.duration;
}

SetLibrary::SetLibrary(SetRecordingReading& reading, SetsFolderPreparer prepareFolder, PartRepair repair)
    : reading_(reading),
      prepareFolder_(std::move(prepareFolder)),
      repair_(repair ? std::move(repair) : PartRepair([](QString path) { return repairRecordedSetPart(path); })),
      wasRecording_(reading.value().isRecording) {
    // Starts out complete, or the first listing would wait for a repair pass that never ran.
    repairPass_.complete();
    connect(&reading_, &SetRecordingReading::changed, this, &SetLibrary::readingChanged);
}

SetLibrary::~SetLibrary() { disposed_ = true; }

void SetLibrary::notify() {
    if (!disposed_) emit changed();
}

// Callers that arrive during a run share its future, and the flag makes the run list once more, so
// a file added after the folder was read is still picked up.
QFuture<void> SetLibrary::load() {
    if (disposed_) {
        SharedCompletion<void> done;
        done.complete();
        return done.future();
    }
    reloadRequested_ = true;
    if (!loading_) {
        loading_ = true;
        notify();
    }
    if (inFlight_) return inFlight_->future();
    inFlight_.emplace();
    // Taken before the run starts, because a run that finishes at once has already reset
    // inFlight_.
    QFuture<void> running = inFlight_->future();
    detach(loadPending(), kTag);  // may finish before it returns
    return running;
}

QCoro::Task<void> SetLibrary::loadPending() {
    QPointer<SetLibrary> self(this);
    // The copy stands for the same completion, so it can still be completed after inFlight_ is
    // reset or the library is gone. The reset comes first, so that a load called by someone
    // waiting begins a new run.
    SharedCompletion<void> done = *inFlight_;
    while (self && reloadRequested_ && !disposed_) {
        // Cleared before the pass and not after it, so a request made meanwhile is kept for
        // another round.
        reloadRequested_ = false;
        auto pass = listingPass();
        co_await std::move(pass);
    }
    if (self) inFlight_.reset();
    done.complete();
}

QCoro::Task<void> SetLibrary::listingPass() {
    QPointer<SetLibrary> self(this);
    QFuture<void> repairing = repairPass_.future();
    // Keeps the listing from reading headers while they are rewritten, and from replacing sets_
    // under a running repair.
    co_await repairing;
    if (!self || disposed_) co_return;
    loading_ = true;
    error_.reset();
    notify();

    QList<RecordedSet> found;
    QStringList toRepair;
    try {
        auto preparing = prepareFolder_();
        const QString folder = co_await std::move(preparing);
        if (!self || disposed_) co_return;
        QHash<QString, QString> sidecars;
        QHash<QString, int> indexOf;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            if (entry.isSymLink() || !entry.isFile()) continue;
            const QString name = entry.fileName();
            if (name.endsWith(kSidecarSuffix)) {
                // Kept aside until all parts are known, since the unsorted listing may give a
                // sidecar before or after its set.
                sidecars.insert(name.chopped(kSidecarSuffix.size()), entry.filePath());
                continue;
            }
            const auto part = partName(name);
            if (!part) continue;
            WavHeader header;
            try {
                header = inspect(entry.filePath());
            } catch (const SetFileFormatError& error) {
                // While a recording runs, a part that does not read yet may be the one it has just begun.
                const bool recording = reading_.value().partBeingWritten.has_value();
                qWarning().noquote() << "set_library: unreadable part" << entry.filePath() << "-" << error.message();
                if (!recording && damagedPart(error)) setFileAside(entry.filePath(), "set_library:");
                continue;
            }
            // Counts just the sound that is really there: a header claiming 1000 bytes with 800
            // available and a blockAlign of 8 gives 100 frames. A negative size counts as 0.
            const std::int64_t frames =
                std::min(std::max<std::int64_t>(header.dataSize, 0), header.availableBytes) / header.blockAlign;
            auto index = indexOf.constFind(part->first);
            if (index == indexOf.constEnd()) {
                // Positions are stored, not pointers, because appending to found may move its
                // elements.
                index = indexOf.insert(part->first, static_cast<int>(found.size()));
                found.append(RecordedSet{part->first, dateOf(part->first), {}, std::nullopt});
            }
            found[*index].parts.append(RecordedSetPart{entry.filePath(), part->second, header.duration(frames)});
            if (header.needsRepair() && !toRepair.contains(entry.filePath())) toRepair.append(entry.filePath());
        }
        for (RecordedSet& set : found) {
            std::sort(set.parts.begin(), set.parts.end(),
                      [](const RecordedSetPart& a, const RecordedSetPart& b) { return a.part < b.part; });
            const auto sidecar = sidecars.constFind(set.name);
            if (sidecar != sidecars.constEnd()) set.registroPath = *sidecar;
        }
        // Descending by name, so names that carry the date with the year first put the newest set
        // on top.
        std::sort(found.begin(), found.end(), [](const RecordedSet& a, const RecordedSet& b) { return a.name > b.name; });
    } catch (...) {
        // A failed pass leaves sets_ as it was, so the earlier list stays available beside the
        // error.
        if (!self || disposed_) co_return;
        error_ = errorTextOf(std::current_exception());
        loading_ = false;
        notify();
        co_return;
    }
    sets_ = found;
    loading_ = false;
    notify();
    // A fresh completion for the next pass to wait on. The sets are already published, so the list
    // does not wait for the repairs.
    repairPass_ = SharedCompletion<void>();
    SharedCompletion<void> pass = repairPass_;
    // Everything comes in as parameters, which are copied into the coroutine; captures would die
    // with the lambda object while it is still suspended. The completion is reached even when the
    // library is gone.
    auto runner = [](QPointer<SetLibrary> library, QStringList paths, SharedCompletion<void> finished) -> QCoro::Task<void> {
        if (library) {
            auto repairing = library->repair(paths);
            co_await std::move(repairing);
        }
        finished.complete();
    };
    detach(runner(self, toRepair, pass), kTag);
}

QCoro::Task<void> SetLibrary::repair(QStringList paths) {
    QPointer<SetLibrary> self(this);
    for (const QString& path : paths) {
        if (!self || disposed_) co_return;
        const auto owner = std::find_if(sets_.cbegin(), sets_.cend(), [&path](const RecordedSet& set) {
            return std::any_of(set.parts.cbegin(), set.parts.cend(), [&path](const RecordedSetPart& p) { return p.path == path; });
        });
        if (owner == sets_.cend()) continue;
        // Checked right before each repair, since a recording may have begun during the one
        // before; the header of a set still being written is left alone.
        if (isRecording(*owner)) continue;
        // Copied because owner points into sets_, which must not be relied on across the wait.
        const QString name = owner->name;
        std::chrono::microseconds duration{0};
        try {
            auto repairing = repair_(path);
            duration = co_await std::move(repairing);
        } catch (...) {
            if (!self || disposed_) co_return;
            error_ = errorTextOf(std::current_exception());
            notify();
            // The first failure ends the pass; the paths left over are looked at again by the next
            // listing.
            co_return;
        }
        if (!self || disposed_) co_return;
        QList<RecordedSet> updated = sets_;
        for (RecordedSet& set : updated) {
            if (set.name != name) continue;
            for (RecordedSetPart& part : set.parts)
                if (part.path == path) part.duration = duration;
            break;
        }
        sets_ = updated;
        notify();
    }
}

// Compares folder and set name, not the path, so while part 2 is being written part 1 of the same
// set counts as recording too.
bool SetLibrary::isRecording(const RecordedSet& set) const {
    const std::optional<QString>& writing = reading_.value().partBeingWritten;
    if (!writing || set.parts.isEmpty()) return false;
    const QString writingFolder = QDir::cleanPath(QFileInfo(*writing).absolutePath());
    const QString setFolder = QDir::cleanPath(QFileInfo(set.parts.first().path).absolutePath());
    if (writingFolder != setFolder) return false;
    const auto part = partName(fileName(*writing));
    return part && part->first == set.name;
}

void SetLibrary::readingChanged() {
    if (disposed_) return;
    const bool recording = reading_.value().isRecording;
    // Only the change from recording to not recording reloads; other changes just notify.
    const bool ended = wasRecording_ && !recording;
    wasRecording_ = recording;
    notify();
    if (ended) {
        // The future can be dropped, since the run is detached and does not depend on it.
        auto loading = load();
        (void)loading;
    }
}

// Passes under way are not cancelled; they stop at their next check of disposed_, and notify emits
// nothing from here on.
void SetLibrary::dispose() {
    if (disposed_) return;
    disposed_ = true;
    disconnect(&reading_, nullptr, this, nullptr);
}

}  // namespace quorvalen
