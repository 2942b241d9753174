/*
 * Keeps a folder of music tracks with a queue, a history and playlists, stored together in one
 * tracks.json that open() reads and save() rewrites whole. open() must succeed before an import or
 * a removal, and close() ends both for good. The imports share selectAndImport(), which copies the
 * picked files into the folder, saves, and queues them for analysis. A single coroutine works
 * through that queue and stores tempo, key and wave columns. Loads are remembered per deck with
 * the engine's generation number, so that later snapshots can be matched to a track.
 */
#include "screens/kivo_dj/library/music_library.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <stdexcept>

#include "core/async/detach.h"
#include "core/storage/set_aside.h"
#include "platform/file_selector.h"
#include "screens/kivo_dj/services/atomic_json_file.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

namespace {
constexpr const char* kLibraryTag = "music_library";

// find() on a JSON value that is no object gives end(), so a stray number in the track list reads
// as an empty text instead of throwing, and open() skips it for its empty path.
QString textOf(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_string()) return {};
    return QString::fromStdString(found->get<std::string>());
}

// These names are stored in tracks.json and must stay paired with the ones originOf() reads.
const char* originName(MusicTrackOrigin origin) {
    switch (origin) {
        case MusicTrackOrigin::files: return "files";
        case MusicTrackOrigin::usbDrive: return "usb";
        case MusicTrackOrigin::phone: return "phone";
    }
    return "files";
}

// An absent or unknown name reads as files, so such an entry still loads.
MusicTrackOrigin originOf(const QString& name) {
    if (name == QLatin1String("usb")) return MusicTrackOrigin::usbDrive;
    if (name == QLatin1String("phone")) return MusicTrackOrigin::phone;
    return MusicTrackOrigin::files;
}

nlohmann::json pathsJson(const QStringList& paths) {
    nlohmann::json list = nlohmann::json::array();
    for (const QString& path : paths) list.push_back(path.toStdString());
    return list;
}

// "lengthMs" as whole milliseconds; a fractional or huge number is truncated and bounded to about 285,000
// years either way rather than converted out of range.
double numberOf(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_number() ? found->get<double>() : 0.0;
}

bool flagOf(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    return found != entry.end() && found->is_boolean() && found->get<bool>();
}

std::uint32_t analysisVersionOf(const nlohmann::json& entry) {
    const auto found = entry.find("analysisVersion");
    if (found == entry.end() || !found->is_number_unsigned()) return 0;
    const std::uint64_t version = found->get<std::uint64_t>();
    // A number too large for 32 bits becomes 0 instead of wrapping round: 4294967297 would
    // otherwise turn into version 1.
    return version <= std::numeric_limits<std::uint32_t>::max() ? std::uint32_t(version) : 0;
}

// tracks.json as it stands; a file that opens but holds no JSON object is renamed aside and reads as
// none. A file that cannot be opened throws, and stays.
std::optional<nlohmann::json> readIndex(const AtomicJsonFile& index) {
    try {
        nlohmann::json json = index.readJson();
        if (json.is_object()) return json;
    } catch (const std::exception& error) {
        // Trying to open the file tells one that cannot be reached from one with broken content.
        // The rethrow leaves open() before opened_ is set, so imports and removals, which would
        // save over the file, keep throwing.
        if (!QFile(index.target()).open(QIODevice::ReadOnly)) throw;
        qWarning().noquote() << QStringLiteral("%1: tracks.json is unreadable: %2").arg(kLibraryTag, QString::fromUtf8(error.what()));
    }
    // Reached after a parse error and also for valid JSON that is no object, such as a list.
    setFileAside(index.target(), "music_library:");
    return std::nullopt;
}

std::int64_t lengthMsOf(const nlohmann::json& entry) {
    const auto found = entry.find("lengthMs");
    if (found == entry.end() || !found->is_number()) return 0;
    // An integer is read directly, since a double holds whole numbers exactly only up to 2^53.
    if (!found->is_number_float()) return found->get<std::int64_t>();
    constexpr double kBound = 9e15;
    // 1234.9 gives 1234, and 1e300 gives 9000000000000000. The bound comes before the cast,
    // because casting a double that the integer type cannot hold is undefined.
    return std::int64_t(std::clamp(std::trunc(found->get<double>()), -kBound, kBound));
}

QStringList pathsOf(const nlohmann::json& json, const char* key) {
    QStringList paths;
    const auto found = json.find(key);
    if (found == json.end() || !found->is_array()) return paths;
    for (const auto& item : *found)
        if (item.is_string()) paths.append(QString::fromStdString(item.get<std::string>()));
    return paths;
}

bool inside(const QString& folder, const QString& path) {
    // The added slash keeps siblings out: with the folder /music the root is /music/, so
    // /music2/a.mp3 does not count as inside. Cleaning both paths first resolves their .. steps.
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + QLatin1Char('/');
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(root);
}
}  // namespace

QCoro::Task<std::optional<QString>> chooseFolderOver(QPointer<QWidget> context) {
    auto* dialog = new QFileDialog(context.data());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on closing and can also go with its parent during the wait, so
    // after the wait it is reached through this guard.
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const auto result = co_await qCoro(dialog, &QFileDialog::finished);
    if (!guard || result != QDialog::Accepted || guard->selectedFiles().isEmpty()) co_return std::nullopt;
    co_return guard->selectedFiles().first();
}

MusicLibrary::MusicLibrary(Inputs inputs) : inputs_(std::move(inputs)) {}

bool MusicLibrary::isAudioFile(const QString& name) {
    static const QSet<QString> suffixes{"mp3", "wav", "flac", "m4a", "aac", "ogg", "opus", "aif", "aiff"};
    return suffixes.contains(QFileInfo(name).suffix().toLower());
}

// Gives a name that is free in the folder at this moment but does not reserve it. The caller has
// to create the file before asking for the next name, as selectAndImport() does.
QString MusicLibrary::safeNameIn(const QString& folder, const QString& pickedName) {
    // Keeps what follows the last slash or backslash, so ../../a.mp3 becomes a.mp3 and lands in
    // the folder itself.
    QString name = pickedName.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("track");
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(name))) return name;
    const QFileInfo info(name);
    // The number goes before the last suffix: if live.set.mp3 is taken, live.set (2).mp3 is tried,
    // then live.set (3).mp3. A name without a suffix is used whole and gets the number at its end.
    const QString base = info.suffix().isEmpty() ? name : info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        if (!QFileInfo::exists(dir.filePath(candidate))) return candidate;
    }
}

void MusicLibrary::throwIfNotOpen() const {
    // Closed is tested first because opened_ stays true after close().
    if (closed_) throw std::logic_error("Library is closed");
    if (!opened_) throw std::logic_error("Library is not opened");
}

QCoro::Task<void> MusicLibrary::open() {
    if (closed_) throw std::logic_error("Library is closed");
    if (opened_) throw std::logic_error("Library already opened");
    if (!QDir().mkpath(inputs_.folder)) throw std::runtime_error(("Could not create " + inputs_.folder).toStdString());
    const AtomicJsonFile index(QDir(inputs_.folder).filePath(QStringLiteral("tracks.json")));
    // A missing file is a new, empty library. An error thrown here leaves opened_ false, so open()
    // may be called again.
    const std::optional<nlohmann::json> read = QFile::exists(index.target()) ? readIndex(index) : std::nullopt;
    if (read) {
        // Values of the wrong type read as neutral ones.
        const nlohmann::json& json = *read;
        const auto list = json.find("tracks");
        if (list != json.end() && list->is_array()) {
            for (const auto& entry : *list) {
                MusicTrack track;
                track.path = textOf(entry, "path");
                // A track dropped here also falls out of the queue, the history and the playlists
                // below, and out of tracks.json at the next save.
                if (track.path.isEmpty() || !QFileInfo(track.path).isReadable()) {
                    qWarning().noquote() << QStringLiteral("%1: skipped a track that cannot be read: %2").arg(kLibraryTag, track.path);
                    continue;
                }
                track.title = textOf(entry, "title");
                track.artist = textOf(entry, "artist");
                track.key = textOf(entry, "key");
                track.length = std::chrono::milliseconds(lengthMsOf(entry));
                track.bpm = numberOf(entry, "bpm");
                track.firstBeatSeconds = numberOf(entry, "firstBeatSeconds");
                track.analysisVersion = analysisVersionOf(entry);
                track.analysisFailed = flagOf(entry, "analysisFailed");
                track.sourceFolder = textOf(entry, "sourceFolder");
                track.addedAt = QDateTime::fromString(textOf(entry, "addedAt"), Qt::ISODateWithMs);
                track.origin = originOf(textOf(entry, "origin"));
                // The search text is not stored, so it is built anew from the fields read above.
                track.searchText = searchTextOf(track);
                tracks_.append(track);
            }
        }
        rankByName(tracks_);
        // The tracks have to be in place by now, because find() decides which stored paths are
        // kept.
        for (const QString& path : pathsOf(json, "queue"))
            if (find(path)) queue_.append(path);
        for (const QString& path : pathsOf(json, "history"))
            if (find(path)) history_.append(path);
        const auto lists = json.find("playlists");
        if (lists != json.end() && lists->is_array()) {
            for (const auto& entry : *lists) {
                if (!entry.is_object()) continue;
                LibraryPlaylist playlist{textOf(entry, "name"), {}};
                for (const QString& path : pathsOf(entry, "tracks"))
                    if (find(path)) playlist.paths.append(path);
                // A playlist without a name is dropped, while a named one stays even when none of
                // its tracks are left.
                if (!playlist.name.isEmpty()) playlists_.append(playlist);
            }
        }
    }
    opened_ = true;
    emit changed();
    if (inputs_.analyzer) {
        QStringList stale;
        // With an analyzer at version 4, tracks stored with 0 or 3 are queued again. A track whose
        // analysis failed under version 4 carries that number too, so it is not tried at each
        // open.
        for (const MusicTrack& track : tracks_)
            if (track.analysisVersion != inputs_.analyzer->analysisVersion()) stale.append(track.path);
        queueAnalysis(stale);
    }
    co_return;
}

QCoro::Task<void> MusicLibrary::close() {
    if (closed_) co_return;
    // Set before the job is cancelled, so that runAnalyses() finds the library closed when it
    // wakes, drops the result and leaves its loop.
    closed_ = true;
    // The analyzer's disposal waits for the running job, which stops at its next report.
    analysisQueue_.clear();
    if (analysisCancel_) analysisCancel_->store(true);
    emit changed();
}

void MusicLibrary::queueAnalysis(const QStringList& paths) {
    if (!inputs_.analyzer || closed_) return;
    // Leaves out a path that is already waiting or is being analysed now.
    for (const QString& path : paths)
        if (!analysisQueue_.contains(path) && (!analysing_ || analysing_->path != path)) analysisQueue_.append(path);
    if (analysisRunning_ || analysisQueue_.isEmpty()) return;
    // Set before the coroutine starts. A later call then only adds to the queue that the running
    // loop takes from, and a single track is analysed at a time.
    analysisRunning_ = true;
    detach(runAnalyses(), kLibraryTag);
}

QCoro::Task<void> MusicLibrary::runAnalyses() {
    // The library can be destroyed while a job or a save is awaited, so self is tested after each
    // wait before a member is used again.
    QPointer<MusicLibrary> self(this);
    while (!closed_ && !analysisQueue_.isEmpty()) {
        const QString path = analysisQueue_.takeFirst();
        // The queue holds paths rather than tracks, so one that has left the library is passed
        // over here.
        if (!find(path)) continue;
        // The path has already been taken from the queue, so with three tracks queued the first
        // one shows 2 waiting.
        analysing_ = LibraryAnalysisState{path, 0, int(analysisQueue_.size())};
        // Each job gets a flag of its own, so cancelling one track does not stop the next.
        analysisCancel_ = std::make_shared<std::atomic<bool>>(false);
        emit analysisProgressed();
        MusicTrackAnalysis found;
        try {
            QFuture<MusicTrackAnalysis> job = inputs_.analyzer->analyzeTrack(
                path, this,
                [this](double done) {
                    // A report that comes while no track is current has no state to update and is
                    // dropped.
                    if (!analysing_) return;
                    analysing_->progress = done;
                    analysing_->waiting = int(analysisQueue_.size());
                    emit analysisProgressed();
                },
                analysisCancel_);
            co_await job;
            found = job.result();
        } catch (...) {
            // Nothing is kept, so the next open tries again (an analyzer already disposed, a library without it).
            qWarning().noquote() << QStringLiteral("%1: the analysis of a track failed: ").arg(kLibraryTag)
                                 << errorTextOf(std::current_exception());
            found.cancelled = true;
        }
        if (!self) co_return;
        analysing_.reset();
        analysisCancel_.reset();
        // The track may have been removed or the library closed during the wait. Asking find()
        // again avoids holding a pointer into tracks_ across it.
        if (found.cancelled || closed_ || !find(path)) continue;
        applyAnalysis(path, found);
        emit changed();
        try {
            // Saved after each track, so a long queue that is interrupted keeps the results it
            // already has. A failed save is logged and the loop goes on with the new values in
            // memory.
            auto saving = save();
            co_await std::move(saving);
        } catch (...) {
            qWarning().noquote() << QStringLiteral("%1: the analysed tracks could not be saved: ").arg(kLibraryTag)
                                 << errorTextOf(std::current_exception());
        }
        if (!self) co_return;
    }
    // Clearing the flag lets queueAnalysis() start a new loop. The last signal goes out with
    // analysing_ empty, which shows listeners that the work has ended.
    analysisRunning_ = false;
    emit analysisProgressed();
}

void MusicLibrary::applyAnalysis(const QString& path, const MusicTrackAnalysis& found) {
    for (MusicTrack& track : tracks_) {
        if (track.path != path) continue;
        // The version is noted for a failed analysis too, which keeps open() from queueing the
        // track again until the analyzer's version changes. Its earlier length, tempo and key stay
        // as they were.
        track.analysisVersion = inputs_.analyzer->analysisVersion();
        track.analysisFailed = !found.analysed;
        if (found.analysed) {
            track.length = found.length;
            track.bpm = found.bpm;
            track.firstBeatSeconds = found.firstBeatSeconds;
            track.key = found.key;
            handGridToDecks(track);
        }
        break;
    }
    if (!found.analysed) return;
    // One byte a column; a lost wave file only leaves the track without its overview.
    QByteArray bytes;
    bytes.reserve(found.waveform.peaks.size());
    // A peak of 0.5 becomes 127.5, is rounded to 128 and is read back by waveformOf() as 128 /
    // 255, about 0.502. The clamp keeps the result within one byte.
    for (const float peak : found.waveform.peaks) bytes.append(char(std::lround(std::clamp(peak, 0.0f, 1.0f) * 255)));
    QDir().mkpath(QFileInfo(waveFileOf(path)).absolutePath());
    // QSaveFile puts the new file in place only at commit(), so a failed write leaves an earlier
    // wave file whole.
    QSaveFile file(waveFileOf(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qWarning().noquote() << QStringLiteral("%1: could not write the wave columns of %2").arg(kLibraryTag, QFileInfo(path).fileName());
}

// Brings a new grid to a deck that was given the track before its analysis was done. The deck's
// latest load through this library must be this track, and once that load is settled the engine's
// snapshot must still show it there.
void MusicLibrary::handGridToDecks(const MusicTrack& track) {
    if (inputs_.engine == nullptr || inputs_.engine->isDisposed()) return;
    for (const DeckId deck : {DeckId::a, DeckId::b}) {
        const DeckTracks& tracks = onDecks_[std::size_t(deckIndex(deck))];
        if (tracks.latestLoad != track.path) continue;
        // The engine keeps a grid for its latest load only; a load from elsewhere since then has its own.
        if (!tracks.loading) {
            const DeckTrack* held = deckTrackOf(deck, inputs_.engine->readSnapshot().deck(deck));
            if (!held || held->path != track.path) continue;
        }
        inputs_.engine->setTrackTempo(deck, track.bpm, track.firstBeatSeconds);
    }
}

// The name keeps the track's suffix, so a.mp3 and a.wav get separate files, waves/a.mp3.peaks and
// waves/a.wav.peaks.
QString MusicLibrary::waveFileOf(const QString& path) const {
    return QDir(inputs_.folder).filePath(QStringLiteral("waves/") + QFileInfo(path).fileName() + QStringLiteral(".peaks"));
}

std::optional<LibraryAnalysisState> MusicLibrary::analysisState() const { return analysing_; }

std::optional<WaveformData> MusicLibrary::waveformOf(const QString& path) const {
    const MusicTrack* track = find(path);
    // Version 0 means that no analysis has been stored. The column rate is not in the wave file
    // but comes from the analyzer, so without one there is no wave either.
    if (!track || !inputs_.analyzer || track->analysisVersion == 0 || track->analysisFailed) return std::nullopt;
    QFile file(waveFileOf(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    WaveformData wave;
    wave.columnsPerSecond = inputs_.analyzer->waveColumnsPerSecond();
    wave.peaks.reserve(bytes.size());
    // char may be signed, in which case a stored 200 would read as -56; the cast brings back 0 to
    // 255 before the division.
    for (const char byte : bytes) wave.peaks.append(float(static_cast<unsigned char>(byte)) / 255.0f);
    return wave;
}

// The pointer leads into tracks_ and holds only until that list changes, so a caller copies what
// it needs beyond such a change. An unknown path gives null.
const MusicTrack* MusicLibrary::find(const QString& path) const {
    for (const MusicTrack& track : tracks_)
        if (track.path == path) return &track;
    return nullptr;
}

// Keeps the order of the paths and their repeats, and leaves out paths the library does not know.
QList<MusicTrack> MusicLibrary::tracksAt(const QStringList& paths) const {
    QList<MusicTrack> tracks;
    for (const QString& path : paths)
        if (const MusicTrack* track = find(path)) tracks.append(*track);
    return tracks;
}

// The whole document is built before the first wait, so the file shows the library at one moment
// even if the lists change while it is being written.
QCoro::Task<void> MusicLibrary::save() {
    nlohmann::json list = nlohmann::json::array();
    for (const MusicTrack& track : tracks_) {
        list.push_back({{"path", track.path.toStdString()},
                        {"title", track.title.toStdString()},
                        {"artist", track.artist.toStdString()},
                        {"lengthMs", track.length.count()},
                        {"bpm", track.bpm},
                        {"key", track.key.toStdString()},
                        {"firstBeatSeconds", track.firstBeatSeconds},
                        {"analysisVersion", track.analysisVersion},
                        {"analysisFailed", track.analysisFailed},
                        {"sourceFolder", track.sourceFolder.toStdString()},
                        {"addedAt", track.addedAt.toString(Qt::ISODateWithMs).toStdString()},
                        {"origin", originName(track.origin)}});
    }
    nlohmann::json lists = nlohmann::json::array();
    for (const LibraryPlaylist& playlist : playlists_)
        lists.push_back({{"name", playlist.name.toStdString()}, {"tracks", pathsJson(playlist.paths)}});
    nlohmann::json::object_t map{{"tracks", list}, {"queue", pathsJson(queue_)}, {"history", pathsJson(history_)},
                                 {"playlists", lists}};
    AtomicJsonFile index(QDir(inputs_.folder).filePath(QStringLiteral("tracks.json")));
    auto writing = index.writeJson(map);
    co_await std::move(writing);
}

QCoro::Task<void> MusicLibrary::selectAndImport(PickStep pick, MusicImportDialogs dialogs, MusicTrackOrigin origin) {
    (void)dialogs;
    throwIfNotOpen();
    QPointer<MusicLibrary> self(this);
    // The task is kept in a named local before it is awaited, as elsewhere in this file, so it
    // lives in the coroutine's frame during the wait.
    auto picking = pick();
    const QList<PickedFile> picked = co_await std::move(picking);
    // An empty pick, such as a cancelled dialog, changes nothing. importMarker_ keeps its value
    // too, which importFromUsb() reads as no import.
    if (!self || picked.isEmpty()) co_return;
    // Checked again because the library may have been closed while the user was choosing.
    throwIfNotOpen();
    QDir().mkpath(inputs_.folder);
    QList<MusicTrack> added;
    for (const PickedFile& file : picked) {
        // Names are chosen one by one, after the previous copy exists: two picked files called
        // a.mp3 become a.mp3 and a (2).mp3.
        const QString name = safeNameIn(inputs_.folder, file.name);
        const QString target = QDir(inputs_.folder).filePath(name);
        if (!QFile::copy(file.path, target)) {
            // An import is all or nothing. The copies made so far go before the error is thrown,
            // so no file stays behind without a track.
            for (const MusicTrack& made : added) QFile::remove(made.path);
            throw std::runtime_error(("Could not copy " + file.name + " into the library").toStdString());
        }
        MusicTrack track;
        track.path = target;
        track.title = QFileInfo(name).completeBaseName();
        track.addedAt = QDateTime::currentDateTimeUtc();
        track.origin = origin;
        // A phone's tracks come through a copy whose folder names nothing.
        if (origin != MusicTrackOrigin::phone) track.sourceFolder = QFileInfo(file.path).absolutePath();
        track.searchText = searchTextOf(track);
        added.append(track);
    }
    const QList<MusicTrack> before = tracks_;
    tracks_.append(added);
    rankByName(tracks_);
    try {
        auto saving = save();
        co_await std::move(saving);
    } catch (...) {
        if (self) tracks_ = before;
        // The copies are removed even if the library is gone by now, since the coroutine holds the
        // list of added tracks itself.
        for (const MusicTrack& made : added) QFile::remove(made.path);
        throw;
    }
    if (!self) co_return;
    lastImported_.clear();
    // Keeps the order of the picked files, which importFromUsb() needs to pair each source with
    // its copy.
    for (const MusicTrack& track : added) lastImported_.append(track.path);
    // A new number for each import that was saved, so a caller that noted the marker before can
    // tell whether its import went through.
    importMarker_ = ++imports_;
    emit changed();
    queueAnalysis(lastImported_);
}

QCoro::Task<void> MusicLibrary::importFromDevice(MusicImportDialogs dialogs) {
    platform::FileSelector* files = inputs_.files;
    auto importing = selectAndImport(
        [files]() -> QCoro::Task<QList<PickedFile>> {
            // Without a file selector the step returns an empty pick, so the import ends quietly.
            if (files == nullptr) co_return QList<PickedFile>{};
            platform::OpenFileRequest request;
            request.typeGroups.append(platform::FileTypeGroup{
                QStringLiteral("Audio"), {"mp3", "wav", "flac", "m4a", "aac", "ogg", "opus", "aif", "aiff"}, {}});
            auto opening = files->openFile(request);
            const std::optional<platform::SelectedFile> chosen = co_await std::move(opening);
            if (!chosen || chosen->path.isEmpty()) co_return QList<PickedFile>{};
            co_return QList<PickedFile>{PickedFile{chosen->path, chosen->name}};
        },
        dialogs);
    co_await std::move(importing);
}

// Stores the file list under its root and replaces that root's earlier list. Other roots and other
// keys already in the record are kept.
QCoro::Task<void> MusicLibrary::recordUsbTree(QString root, QStringList files) {
    AtomicJsonFile trees(inputs_.usbTreesFile);
    nlohmann::json::object_t map;
    if (QFile::exists(trees.target())) {
        bool read = false;
        try {
            const nlohmann::json json = trees.readJson();
            read = json.is_object();
            if (read) map = json.get<nlohmann::json::object_t>();
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("%1: usb_trees.json is unreadable and is written anew: %2")
                                        .arg(kLibraryTag, QString::fromUtf8(error.what()));
        }
        // A record the desk never reads back: kept aside without telling the user.
        if (!read && QFile(trees.target()).open(QIODevice::ReadOnly))
            setFileAside(trees.target(), "music_library:", AsideNotice::none);
    }
    // Indexing by key throws on a value such as a list or a number, so anything but an object is
    // replaced before the next line writes into it.
    if (!map.contains("trees") || !map["trees"].is_object()) map["trees"] = nlohmann::json::object();
    map["trees"][root.toStdString()] = pathsJson(files);
    QDir().mkpath(QFileInfo(trees.target()).absolutePath());
    auto writing = trees.writeJson(map);
    co_await std::move(writing);
}

// Turns playlist files into library playlists. copies leads from the cleaned absolute path of a
// source file to the path of its copy, and an entry without a copy in the library is left out.
QList<LibraryPlaylist> MusicLibrary::playlistsOf(const QStringList& playlistFiles, const QHash<QString, QString>& copies) const {
    QList<LibraryPlaylist> found;
    for (const QString& listFile : playlistFiles) {
        QFile file(listFile);
        // A playlist is a short text; anything far larger is not one.
        if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly)) continue;
        LibraryPlaylist playlist{QFileInfo(listFile).completeBaseName(), {}};
        const QDir base = QFileInfo(listFile).absoluteDir();
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            // In /usb/lists/party.m3u the line ..\music\a.mp3 has become ../music/a.mp3 and gives
            // /usb/music/a.mp3, the form in which importFromUsb() keys the copies. An absolute
            // line is not joined to the list's folder.
            const QString source = QDir::cleanPath(base.absoluteFilePath(line));
            const auto copy = copies.constFind(source);
            if (copy != copies.constEnd() && find(*copy)) playlist.paths.append(*copy);
        }
        // A list with none of its tracks imported would be empty and is dropped.
        if (!playlist.paths.isEmpty()) found.append(playlist);
    }
    return found;
}

// Works in a fixed order: walk the chosen folder, record its tree, import the audio files, then
// build the playlists, which can be matched only once the copies exist.
QCoro::Task<void> MusicLibrary::importFromUsb(MusicImportDialogs dialogs) {
    throwIfNotOpen();
    if (!dialogs.chooseFolder) co_return;
    QPointer<MusicLibrary> self(this);
    auto choosing = dialogs.chooseFolder();
    const std::optional<QString> root = co_await std::move(choosing);
    if (!self || !root) co_return;
    QList<PickedFile> found;
    QStringList relative;
    QStringList playlistFiles;
    const QDir rootDir(*root);
    QDirIterator it(*root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString suffix = info.suffix().toLower();
        if (suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8")) {
            // Playlist files are set apart here, since isAudioFile() would turn them away.
            playlistFiles.append(info.absoluteFilePath());
            continue;
        }
        if (!isAudioFile(info.fileName())) continue;
        if (!info.isReadable()) {
            qWarning().noquote() << QStringLiteral("%1: skipped a file that cannot be read: %2").arg(kLibraryTag, info.filePath());
            continue;
        }
        found.append(PickedFile{info.filePath(), info.fileName()});
        relative.append(rootDir.relativeFilePath(info.filePath()));
    }
    // Recorded before the import, so the record stays even if copying fails; an error while
    // recording ends the import before it starts.
    auto recording = recordUsbTree(*root, relative);
    co_await std::move(recording);
    if (!self) co_return;
    const std::optional<int> before = importMarker_;
    // A coroutine lambda reads its captures from the closure, so the closure must outlive its
    // waits. selectAndImport() takes it by value and holds it in its own frame.
    auto importing = selectAndImport([found]() -> QCoro::Task<QList<PickedFile>> { co_return found; }, dialogs,
                                     MusicTrackOrigin::usbDrive);
    co_await std::move(importing);
    // selectAndImport() returns no result, so an unchanged marker tells that nothing was imported.
    // Equal sizes are needed because the next loop pairs found[i] with lastImported_[i].
    if (!self || importMarker_ == before || lastImported_.size() != found.size() || playlistFiles.isEmpty()) co_return;
    QHash<QString, QString> copies;
    for (int i = 0; i < found.size(); ++i) copies.insert(QDir::cleanPath(QFileInfo(found[i].path).absoluteFilePath()), lastImported_[i]);
    const QList<LibraryPlaylist> lists = playlistsOf(playlistFiles, copies);
    if (lists.isEmpty()) co_return;
    playlists_.append(lists);
    emit changed();
    // A second save: the import wrote tracks.json before these playlists existed.
    auto saving = save();
    co_await std::move(saving);
}

QList<MusicTrack> MusicLibrary::playlistTracks(int index) const {
    // An index outside the list gives no tracks instead of failing.
    if (index < 0 || index >= playlists_.size()) return {};
    return tracksAt(playlists_[index].paths);
}

QCoro::Task<void> MusicLibrary::importFromAndroidPhone(MusicImportDialogs dialogs, QList<PhoneAudioTrack> tracks) {
    // Shared with the step's closure, so the object lives for as long as the copying needs it.
    auto phone = std::make_shared<PhoneAudio>(inputs_.channels);
    auto importing = selectAndImport(
        [phone, tracks]() -> QCoro::Task<QList<PickedFile>> {
            auto copying = phone->copy(tracks);
            co_return co_await std::move(copying);
        },
        dialogs, MusicTrackOrigin::phone);
    co_await std::move(importing);
}

// Takes the path by value, because a reference into tracks_ or the queue would be lost when the
// entries are erased below.
QCoro::Task<void> MusicLibrary::removeTrack(QString path) {
    throwIfNotOpen();
    if (!find(path)) co_return;
    // Deletes the file only when it lies in the library folder, and a file already gone is no
    // error. A failed deletion throws before a list is touched, so the track stays in the library
    // as it was.
    if (inside(inputs_.folder, path) && QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error(("Could not delete " + path).toStdString());
    tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(), [&path](const MusicTrack& t) { return t.path == path; }),
                  tracks_.end());
    rankByName(tracks_);
    queue_.removeAll(path);
    history_.removeAll(path);
    for (LibraryPlaylist& playlist : playlists_) playlist.paths.removeAll(path);
    analysisQueue_.removeAll(path);
    // Stops the analysis of the removed track; runAnalyses() then drops the result and goes on
    // with the next path.
    if (analysing_ && analysing_->path == path && analysisCancel_) analysisCancel_->store(true);
    QFile::remove(waveFileOf(path));
    emit changed();
    auto saving = save();
    co_await std::move(saving);
}

// The same track may be queued more than once, while a path unknown to the library is ignored.
void MusicLibrary::enqueue(const QString& path) {
    if (!find(path)) return;
    queue_.append(path);
    emit changed();
}

LoadOutcome MusicLibrary::loadTrack(DeckId deck, const QString& path) {
    const MusicTrack* track = find(path);
    if (!track) return LoadOutcome::noTrack;
    if (inputs_.engine == nullptr || inputs_.engine->isDisposed()) return LoadOutcome::cannotLoad;
    const DeckSnapshot now = inputs_.engine->readSnapshot().deck(deck);
    // A playing deck is never loaded over, and a deck that is still loading has to finish first.
    if (now.state == DeckState::playing || now.state == DeckState::loading) return LoadOutcome::busy;
    // What an earlier load left on the deck is settled before a new one starts.
    titleOn(deck, now);
    // Copied out so that nothing after the engine call depends on a pointer into tracks_.
    const QString title = track->title;
    const double bpm = track->bpm;
    const double firstBeat = track->firstBeatSeconds;
    switch (inputs_.engine->loadTrack(deck, path)) {
    case TrackLoadStart::started:
        // Notes the generation from before the load. If the deck was at 4, a later snapshot that
        // has finished loading with another number, say 5, shows that this track has arrived.
        onDecks_[std::size_t(deckIndex(deck))].loading = DeckTrack{title, path, now.trackGeneration};
        onDecks_[std::size_t(deckIndex(deck))].loadingSeen = false;
        onDecks_[std::size_t(deckIndex(deck))].latestLoad = path;
        // The effects, loops and sync count the track's beats.
        inputs_.engine->setTrackTempo(deck, bpm, firstBeat);
        return LoadOutcome::loaded;
    case TrackLoadStart::busy: return LoadOutcome::busy;
    case TrackLoadStart::refused: break;
    }
    return LoadOutcome::cannotLoad;
}

// Settles a pending load before it answers, which deckTrackOf() cannot do. For a load noted at
// generation 4, a loading snapshot sets loadingSeen; a later one at 5 moves the track to held with
// 5, while one that is no longer loading and still at 4 drops the load, and the track held before
// answers again.
std::optional<QString> MusicLibrary::titleOn(DeckId deck, const DeckSnapshot& now) {
    DeckTracks& tracks = onDecks_[std::size_t(deckIndex(deck))];
    if (tracks.loading) {
        if (now.state == DeckState::loading) {
            tracks.loadingSeen = true;
        } else if (now.trackGeneration != tracks.loading->generation) {
            // A new generation is the loaded track.
            tracks.held = DeckTrack{tracks.loading->title, tracks.loading->path, now.trackGeneration};
            tracks.loading.reset();
        } else if (tracks.loadingSeen) {
            // The same one after the deck loaded means it kept what it held; before that, the snapshot is
            // older than the load.
            tracks.loading.reset();
        }
    }
    const DeckTrack* held = deckTrackOf(deck, now);
    if (!held) return std::nullopt;
    return held->title;
}

const MusicLibrary::DeckTrack* MusicLibrary::deckTrackOf(DeckId deck, const DeckSnapshot& now) const {
    const DeckTracks& tracks = onDecks_[std::size_t(deckIndex(deck))];
    // An empty deck has no track, whatever was remembered for it.
    if (now.state == DeckState::empty) return nullptr;
    // A load that ended with a new generation brought its track, settled or not.
    if (tracks.loading && now.state != DeckState::loading && now.trackGeneration != tracks.loading->generation)
        return &*tracks.loading;
    // The numbers must agree: a track that came to the deck by another way has a different
    // generation, and the remembered title must not be shown for it.
    if (tracks.held && now.trackGeneration == tracks.held->generation) return &*tracks.held;
    return nullptr;
}

// Gives a copy, so the caller is not tied to tracks_. Once the track has left the library this
// returns nothing, while titleOn() can still give the title kept with the load.
std::optional<MusicTrack> MusicLibrary::trackOn(DeckId deck, const DeckSnapshot& now) const {
    const DeckTrack* held = deckTrackOf(deck, now);
    const MusicTrack* track = held ? find(held->path) : nullptr;
    if (!track) return std::nullopt;
    return *track;
}

bool MusicLibrary::allowsControllerBrowsing() const { return opened_ && !closed_ && !tracks_.isEmpty(); }

std::optional<QString> MusicLibrary::browserSelection() const {
    if (tracks_.isEmpty()) return std::nullopt;
    // The list can shrink without browserIndex_ being moved, so the index is bounded at each use:
    // 9 in a list of four tracks selects the last one, at 3.
    return tracks_[std::clamp(browserIndex_, 0, int(tracks_.size()) - 1)].path;
}

void MusicLibrary::moveBrowserSelection(int steps) {
    if (tracks_.isEmpty()) return;
    const int last = int(tracks_.size()) - 1;
    // The stored index is bounded first, then the sum: from 3 in a list of ten, 20 steps on stop
    // at 9. Adding in 64 bits keeps a very large step from overflowing.
    browserIndex_ = int(std::clamp<qint64>(qint64(std::clamp(browserIndex_, 0, last)) + steps, 0, last));
}

LoadOutcome MusicLibrary::loadBrowserSelection(DeckId deck) {
    const auto selected = browserSelection();
    return selected ? loadTrack(deck, *selected) : LoadOutcome::noTrack;
}

QCoro::Task<LoadOutcome> MusicLibrary::loadNextFromQueue(DeckId deck) {
    if (queue_.isEmpty()) co_return LoadOutcome::noTrack;
    const QString next = queue_.first();
    const LoadOutcome outcome = loadTrack(deck, next);
    // The track moves from the queue to the history only when its load has started, so a busy deck
    // leaves it first in line for another try.
    if (outcome == LoadOutcome::loaded) {
        queue_.removeFirst();
        history_.append(next);
        emit changed();
    }
    co_return outcome;
}

}  // namespace quorvalen
