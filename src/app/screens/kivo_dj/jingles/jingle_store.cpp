/*
 * Keeps the jingle catalogue on disk: an index file, the built-in sounds copied from the app's
 * assets, and a folder of user files. Loading reads the index, refreshes the built-ins when the
 * app version changed, repairs button assignments that lead nowhere and writes the result back. An
 * unreadable index is set aside under a new name and the catalogue is rebuilt from the user files
 * found. Loads and saves both go through queue_, and both end in writeIndex. The version stamped
 * into the index is the one the last load settled on, so a load belongs before the first save.
 */
#include "screens/kivo_dj/jingles/jingle_store.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/json/bounded_json.h"
#include "core/storage/set_aside.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/jingles/jingle_index.h"
#include "screens/kivo_dj/services/atomic_json_file.h"
#include "services/package_info.h"

namespace quorvalen {

namespace {

namespace fs = std::filesystem;

// Must match the name setIndexAside builds from the index path and its ".bad-" suffix, or
// holdsSetAsideIndex no longer finds the backups.
const char* const kBadIndexPrefix = "jingles.json.bad-";

// The system clock may tick finer than a microsecond; floor drops the rest, so 1.9 µs past the
// epoch becomes 1 µs.
JingleInstant systemNow() {
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// Goes through UTF-16 so that names outside ASCII do not depend on the platform's narrow encoding.
fs::path nativePath(const QString& path) { return fs::path(path.toStdU16String()); }

// mkpath also creates missing parents and succeeds on a folder that already exists, so each load
// can call this.
void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw JingleFileError(QStringLiteral("Cannot create the jingle folder"), path);
}

// The origin a user file's name announces by its prefix ("recorded-", "file-", "voice-"), file when none.
std::pair<JingleOrigin, QString> originAndNameOf(const QString& fileName) {
    for (const JingleOrigin origin : {JingleOrigin::recorded, JingleOrigin::file, JingleOrigin::voice}) {
        const QString prefix = jingleOriginName(origin) + QLatin1Char('-');
        if (fileName.startsWith(prefix)) {
            const QString rest = fileName.mid(prefix.size());
            // A name that is only a prefix, such as "voice-", keeps its origin but stays whole, so
            // the jingle's name is not empty; "voice-hello.wav" gives voice and "hello.wav".
            return {origin, rest.isEmpty() ? fileName : rest};
        }
    }
    return {JingleOrigin::file, fileName};
}

}  // namespace

// The build number is part of the version, so going from "1.2.0+7" to "1.2.0+8" is enough for
// loadNow to copy the built-in sounds again.
JingleVersionSource packageJingleVersion() {
    return []() -> QCoro::Task<QString> {
        const PackageInfo info = readPackageInfo();
        co_return info.version + QLatin1Char('+') + info.buildNumber;
    };
}

QCoro::Task<std::shared_ptr<JingleStore>> JingleStore::create(QString supportDirectory, AssetBundle assets,
                                                              JingleVersionSource version, Scheduler& scheduler) {
    // The store must be owned by a shared_ptr, because load and save call shared_from_this.
    // Nothing is read or created on disk until load runs.
    co_return std::make_shared<JingleStore>(supportDirectory + QStringLiteral("/kivo_dj/jingles"), std::move(assets),
                                            std::move(version), scheduler);
}

// An empty clock falls back to systemNow, so clock_ can be called without a check.
JingleStore::JingleStore(QString folder, AssetBundle assets, JingleVersionSource version, Scheduler& scheduler,
                         Clock clock)
    : folder_(std::move(folder)), assets_(std::move(assets)), version_(std::move(version)), scheduler_(scheduler),
      clock_(clock ? std::move(clock) : Clock(systemNow)) {}

// The queued operation returns nothing, so the snapshot travels through the shared optional.
// Capturing self keeps the store alive until the operation is done.
QCoro::Task<JingleSnapshot> JingleStore::load() {
    auto self = shared_from_this();
    auto loaded = std::make_shared<std::optional<JingleSnapshot>>();
    // Named, not a temporary of the co_await expression: the compiler mishandles those.
    std::function<QCoro::Task<void>()> operation = [self, loaded]() -> QCoro::Task<void> {
        *loaded = co_await self->loadNow();
    };
    co_await queue_.run(std::move(operation), nullptr);
    co_return std::move(**loaded);
}

// The snapshot and the check move into the operation, so they outlive the caller's arguments while
// it waits in the queue.
QCoro::Task<void> JingleStore::save(JingleSnapshot snapshot, std::function<void()> checkCurrent) {
    auto self = shared_from_this();
    std::function<QCoro::Task<void>()> operation = [self, snapshot = std::move(snapshot),
                                                    checkCurrent = std::move(checkCurrent)]() -> QCoro::Task<void> {
        co_await self->writeIndex(snapshot, checkCurrent);
    };
    co_await queue_.run(std::move(operation), nullptr);
}

QCoro::Task<JingleSnapshot> JingleStore::loadNow() {
    makeFolder(appFolder());
    makeFolder(userFolder());
    const QString running = co_await version_();

    // Forgets the version of an earlier load, so an index that cannot be read does not leave a
    // stale one behind.
    appVersion_.reset();
    std::optional<JingleIndex> decoded;
    bool rebuilt = false;
    if (!QFile::exists(indexPath())) {
        // No index but a set-aside one means that an earlier load moved it away and never wrote
        // its successor, so this still counts as a rebuild. With neither, it is a first start
        // unless user files turn up below.
        rebuilt = holdsSetAsideIndex();
    } else {
        // Only these four failures mean an unreadable index. Any other exception leaves loadNow
        // before the index is touched.
        try {
            decoded = decodeJingleIndex(AtomicJsonFile(indexPath()).readJson());
            appVersion_ = decoded->appVersion;
        } catch (const JingleFormatError&) {
        } catch (const AtomicJsonFileError&) {
        } catch (const nlohmann::json::exception&) {
        } catch (const JsonTooDeepError&) {
        }
        if (!decoded) {
            // Throws if the bad index cannot be moved, which stops the load before writeIndex
            // would replace the only copy.
            setIndexAside();
            rebuilt = true;
        }
    }
    const bool versionChanged = !decoded || appVersion_ != running;

    QList<JingleRecord> builtIns;
    for (const JingleButton button : kJingleButtons) {
        const QString file = jingleBuiltInFile(button);
        const QString path = folder_ + QLatin1Char('/') + file;
        if (versionChanged || !QFile::exists(path)) {
            const QString key = QStringLiteral("assets/kivo_dj/vinhetas/") + jingleStorageKey(button) + QStringLiteral(".wav");
            const auto bytes = assets_.load(key);
            if (!bytes) throw JingleFileError(QStringLiteral("Missing jingle asset"), key);
            AtomicJsonFile file(path);
            auto writing = file.writeBytes(*bytes);
            co_await std::move(writing);
        }
        // The creation time survives an app update, but the length does not, since the new asset
        // may differ. A file that was merely missing is copied again from the same version's asset
        // and keeps its length.
        const auto old = decoded ? decoded->snapshot.jingle(jingleBuiltInId(button)) : std::nullopt;
        builtIns.append(JingleRecord(jingleBuiltInId(button), jingleBuiltInName(button), JingleOrigin::app, file,
                                     old && !versionChanged ? old->durationSeconds() : std::nullopt,
                                     old ? old->createdAt() : clock_()));
    }

    QList<JingleRecord> catalog;
    if (!decoded) {
        const QList<JingleRecord> found = listUserFiles();
        rebuilt = rebuilt || !found.isEmpty();
        catalog = builtIns + found;
    } else {
        QList<JingleButton> placed;
        // Keeps the order of the index. User records pass unchanged, built-in ones are swapped for
        // the fresh records, and an app record whose id matches no built-in is dropped.
        for (const JingleRecord& record : decoded->snapshot.jingles()) {
            if (record.origin() != JingleOrigin::app) {
                catalog.append(record);
                continue;
            }
            // builtIns was filled in the order of kJingleButtons, so one index picks the same
            // button in both.
            for (int i = 0; i < 3; ++i)
                if (builtIns[i].id() == record.id()) {
                    catalog.append(builtIns[i]);
                    placed.append(kJingleButtons[i]);
                }
        }
        // Built-ins that the index did not list go to the end, in button order.
        for (int i = 0; i < 3; ++i)
            if (!placed.contains(kJingleButtons[i])) catalog.append(builtIns[i]);
    }

    // A user jingle whose file is gone stays in the catalogue, marked as missing. This has to come
    // before the button check below, which reads that mark.
    for (JingleRecord& record : catalog)
        if (record.origin() != JingleOrigin::app && !QFile::exists(pathOf(record)))
            record = record.copyWith(std::nullopt, true);

    JingleButtons buttons = decoded ? decoded->snapshot.buttons() : JingleButtons{};
    QList<JingleButton> restored;
    for (const JingleButton button : kJingleButtons) {
        const QString& id = buttons.of(button);
        const auto it = std::find_if(catalog.cbegin(), catalog.cend(), [&](const JingleRecord& r) { return r.id() == id; });
        // A button whose jingle is unknown or has no file returns to its own built-in. It is also
        // listed in restored, so the caller can tell which assignments changed.
        if (it == catalog.cend() || it->missing()) {
            buttons = buttons.withJingle(button, jingleBuiltInId(button));
            restored.append(button);
        }
    }

    JingleSnapshot snapshot(std::move(catalog), buttons, rebuilt, restored);
    // Set before writeIndex, which stamps it into the index. The built-in files are already
    // written by then: a load that breaks off earlier leaves the old version in the index, and the
    // next load copies them again.
    appVersion_ = running;
    co_await writeIndex(snapshot, {});
    co_return snapshot;
}

QCoro::Task<void> JingleStore::writeIndex(const JingleSnapshot& snapshot, std::function<void()> checkCurrent) {
    Scheduler& scheduler = scheduler_;
    AtomicJsonFile file(indexPath(), [&scheduler, checkCurrent](const QString&) -> QCoro::Task<void> {
        // Pending work of the UI thread runs first, so a cancel that is already queued is seen.
        co_await scheduler.sleep(Millis(0));
        // The check returns nothing, so throwing is its only way to stop the write. loadNow passes
        // an empty one.
        if (checkCurrent) checkCurrent();
    });
    const QByteArray encoded = encodeJingleIndex(snapshot, appVersion_);
    auto writing = file.writeBytes(encoded);
    co_await std::move(writing);
}

// The suffix is the time in microseconds, so a clock two seconds past the epoch gives
// ".bad-2000000". An existing target is refused, to keep an earlier backup from being overwritten.
void JingleStore::setIndexAside() const {
    const JingleInstant micros = clock_();
    const QString suffix = QStringLiteral(".bad-") + QString::number(micros.time_since_epoch().count());
    const QString target = indexPath() + suffix;
    if (QFile::exists(target)) throw JingleFileError(QStringLiteral("Jingle backup already exists"), target);
    const QString kept = setFileAside(indexPath(), "jingle_store:", AsideNotice::user, suffix);
    if (kept.isEmpty()) throw JingleFileError(QStringLiteral("Cannot set the jingle index aside"), target);
}

bool JingleStore::holdsSetAsideIndex() const {
    std::error_code error;
    // A folder that cannot be opened yields no entries, and the answer is then false.
    for (const auto& entry : fs::directory_iterator(nativePath(folder_), error)) {
        std::error_code statusError;
        if (entry.is_directory(statusError)) continue;
        if (QString::fromStdU16String(entry.path().filename().u16string()).startsWith(QLatin1String(kBadIndexPrefix)))
            return true;
    }
    return false;
}

// Rebuilds records from file names and times alone when there is no usable index. Lengths stay
// unknown.
QList<JingleRecord> JingleStore::listUserFiles() const {
    QList<JingleRecord> records;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(nativePath(userFolder()), error)) {
        std::error_code statusError;
        // symlink_status does not follow links, so a link is skipped even when it points to a
        // regular file.
        if (!fs::is_regular_file(entry.symlink_status(statusError))) continue;
        const QString fileName = QString::fromStdU16String(entry.path().filename().u16string());
        if (fileName.endsWith(QStringLiteral(".tmp"))) continue;
        const auto [origin, name] = originAndNameOf(fileName);
        const auto modified = entry.last_write_time(statusError);
        // The file clock may count from another epoch than the system clock, hence the conversion.
        // A time that cannot be read is replaced by the current one.
        const JingleInstant createdAt =
            statusError ? clock_()
                        : std::chrono::floor<std::chrono::microseconds>(std::chrono::file_clock::to_sys(modified));
        try {
            // File names are unique within the folder, so these ids are too, and rebuilding again
            // gives the same file the same id.
            records.append(JingleRecord(QStringLiteral("recovered:") + fileName, name, origin,
                                        QStringLiteral("user/") + fileName, std::nullopt, createdAt));
        } catch (const std::invalid_argument& refused) {
            // One badly named file must not keep the desk from its other jingles; it stays on disk.
            qWarning().noquote() << QStringLiteral("jingle_store: left out the user file %1: %2")
                                        .arg(fileName, QString::fromUtf8(refused.what()));
        }
    }
    // An empty list here would pass for a desk without user jingles, and loadNow would write an
    // index that has lost them.
    if (error) throw JingleFileError(QStringLiteral("Cannot list the jingle files: ") +
                                         QString::fromStdString(error.message()),
                                     userFolder());
    // Directory order is unspecified; sorting by path makes each rebuild give the same order.
    std::sort(records.begin(), records.end(),
              [](const JingleRecord& a, const JingleRecord& b) { return a.file() < b.file(); });
    return records;
}

}  // namespace quorvalen
