/*
 * Keeps the jingle catalog, the jingle files and the sounds loaded in the engine in step. Work on
 * the catalog passes through operations_ by way of queued(); a change made with commit() is saved
 * by the store first and only then published with changed(). triggerJingle() stays outside that
 * queue and enters it only to load a sound that is not loaded yet. What the engine holds is
 * mirrored in loaded_, loadOrder_ and lastUse_, from which loadFile() picks what to evict when
 * memory is refused. create() opens the library before handing it out, and close() drains the
 * queue before it unloads the sounds.
 */
#include "screens/kivo_dj/jingles/jingle_library.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>

#include "core/async/detach.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

namespace {

using Operation = std::function<QCoro::Task<void>()>;

// Names are compared by this key, so " Siren " and "siren" count as the same name.
QString nameKey(const QString& text) { return text.trimmed().toLower(); }

// Names a user's jingle may not take, as keys from nameKey(): the built-in names and the words
// listed here. The set is built once, on the first call.
const QSet<QString>& reservedNameKeys() {
    static const QSet<QString> keys = [] {
        QSet<QString> set;
        for (const JingleButton button : kJingleButtons) set.insert(nameKey(jingleBuiltInName(button)));
        for (const char* name : {"Siren", "Horn", "Call", "Sirena", "Bocina", "Llamada", "Sirene", "Buzina", "Chamada"})
            set.insert(nameKey(QString::fromLatin1(name)));
        return set;
    }();
    return keys;
}

// Four 32-bit words from the system's generator give 128 random bits, written as 32 hex digits.
QString secureRandomId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// QFile::copy does not overwrite, so an existing target also ends in the exception.
void plainCopy(const QString& from, const QString& to) {
    if (!QFile::copy(from, to)) throw JingleFileError(QStringLiteral("Cannot copy the jingle file from ") + from, to);
}

JingleInstant currentTime() {
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// The text before the last "."; a name whose only "." leads it, or without one, stays whole.
QString withoutExtension(const QString& name) {
    // "a.b.wav" becomes "a.b"; ".wav" has its dot at 0 and stays as it is.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

KivoArgumentError notInCatalog(const QString& id) {
    return KivoArgumentError(QStringLiteral("jingleId"), id, QStringLiteral("Not in the jingle catalog"));
}

}  // namespace

// refusedMemory leaves the switch for the final return, so every path returns a name and a
// compiler can still warn of an unhandled status.
QString jingleLoadStatusName(JingleLoadStatus status) {
    switch (status) {
    case JingleLoadStatus::loaded:
        return QStringLiteral("loaded");
    case JingleLoadStatus::refusedFile:
        return QStringLiteral("refusedFile");
    case JingleLoadStatus::refusedFormat:
        return QStringLiteral("refusedFormat");
    case JingleLoadStatus::refusedTooLong:
        return QStringLiteral("refusedTooLong");
    case JingleLoadStatus::refusedMemory:
        break;
    }
    return QStringLiteral("refusedMemory");
}

JingleLibrary::JingleLibrary(KivoEngine& engine, EngineSoundGate& gate, std::shared_ptr<KivoSnapshotStream> snapshots,
                             std::shared_ptr<JingleStore> store, std::shared_ptr<JingleFilePicker> picker,
                             Options options)
    : engine_(engine), gate_(gate), snapshots_(std::move(snapshots)), store_(std::move(store)),
      picker_(std::move(picker)), options_(std::move(options)) {
    // Hooks left empty get the system clock, random ids and a plain file copy.
    if (!options_.clock) options_.clock = currentTime;
    if (!options_.idSource) options_.idSource = secureRandomId;
    if (!options_.copyFile) options_.copyFile = plainCopy;
}

JingleLibrary::~JingleLibrary() = default;

// Opening is a separate step from construction because open() calls shared_from_this(), which
// needs a shared_ptr that already owns the library.
QCoro::Task<std::shared_ptr<JingleLibrary>> JingleLibrary::create(KivoEngine& engine, EngineSoundGate& gate,
                                                                  std::shared_ptr<KivoSnapshotStream> snapshots,
                                                                  std::shared_ptr<JingleStore> store,
                                                                  std::shared_ptr<JingleFilePicker> picker,
                                                                  Options options) {
    std::shared_ptr<JingleLibrary> library(
        new JingleLibrary(engine, gate, std::move(snapshots), std::move(store), std::move(picker), std::move(options)));
    // co_await is not allowed inside a catch handler, so the exception is kept and the library
    // closed after it. An error from close() is dropped, so that the caller learns why opening
    // failed.
    std::exception_ptr failure;
    try {
        co_await library->open();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await library->close();
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_return library;
}

// Loads the catalog, makes sure each button has a playable sound, and only then starts to follow
// the engine's snapshots. A failure in the first two steps therefore leaves no subscription
// behind.
QCoro::Task<void> JingleLibrary::open() {
    snapshot_ = co_await store_->load();
    auto self = shared_from_this();
    Operation preload = [self]() -> QCoro::Task<void> { co_await self->preloadButtons(); };
    co_await queued(std::move(preload));
    subscription_ = std::make_unique<QObject>();
    // Weak, so that the subscription alone does not keep the library alive.
    std::weak_ptr<JingleLibrary> weak = self;
    snapshots_->listen(subscription_.get(), [weak](const KivoSnapshot& snapshot) {
        if (auto library = weak.lock()) library->follow(snapshot);
    });
    playing_ = playingNow();
}

// Callers rely on this after a wait as well as before one, since closing or the engine's disposal
// can happen in between.
void JingleLibrary::throwIfNotOpen() const {
    if (closing_) throw KivoStateError(QStringLiteral("JingleLibrary is closed"));
    if (engine_.isDisposed()) throw KivoStateError(QStringLiteral("KivoEngine is disposed"));
}

// Entry to the operation queue for whatever reads or changes the catalog. A closed library refuses
// at once; the guard repeats the test when the operation's turn comes, because the library may
// have closed or the engine been disposed while it waited. The captured self keeps the library
// alive until then.
QCoro::Task<void> JingleLibrary::queued(Operation operation) {
    if (closing_) throw KivoStateError(QStringLiteral("JingleLibrary is closed"));
    auto self = shared_from_this();
    Operation guarded = [self, operation = std::move(operation)]() -> QCoro::Task<void> {
        self->throwIfNotOpen();
        co_await operation();
    };
    co_await operations_.run(std::move(guarded), nullptr);
}

JingleRecord JingleLibrary::recordOf(const QString& id) const {
    const auto record = snapshot_.jingle(id);
    if (!record) throw notInCatalog(id);
    return *record;
}

// Loads the jingle assigned to each button. When one cannot be loaded, the button goes back to its
// built-in jingle and is noted in restoredButtons, and that change is saved. A built-in that does
// not load either has nothing to fall back on, so it throws and opening fails.
QCoro::Task<void> JingleLibrary::preloadButtons() {
    for (const JingleButton button : kJingleButtons) {
        // A copy: loadRecord() may replace snapshot_, and the id is still compared afterwards.
        const QString id = snapshot_.buttons().of(button);
        const JingleLoadOutcome outcome = co_await loadRecord(recordOf(id));
        if (outcome.status == JingleLoadStatus::loaded) continue;
        const QString builtInId = jingleBuiltInId(button);
        const JingleRecord builtIn = recordOf(builtInId);
        if (id == builtInId) throw JingleLoadException(builtInId, outcome);
        const JingleLoadOutcome fallback = co_await loadRecord(builtIn);
        if (fallback.status != JingleLoadStatus::loaded) throw JingleLoadException(builtInId, fallback);
        QList<JingleButton> restored = snapshot_.restoredButtons();
        // A button restored earlier is listed already and must not appear twice.
        if (!restored.contains(button)) restored.append(button);
        co_await commit(withButtons(snapshot_.buttons().withJingle(button, builtInId), restored));
    }
}

// Loads a catalog jingle, or just counts a use when the engine holds it already. Once loaded, its
// measured duration goes to updateDuration(), which may save the catalog. It works on snapshot_,
// so callers run it inside a queued operation.
QCoro::Task<JingleLoadOutcome> JingleLibrary::loadRecord(JingleRecord record) {
    const QString id = record.id();
    if (loaded_.contains(id)) {
        countUse(id);
        const JingleLoadOutcome outcome = loaded_.value(id);
        co_await updateDuration(id, outcome);
        co_return outcome;
    }
    const QString path = store_->pathOf(record);
    if (QFile::exists(path)) {
        const JingleLoadOutcome outcome = loadFile(id, path);
        if (outcome.status == JingleLoadStatus::loaded) co_await updateDuration(id, outcome);
        co_return outcome;
    }
    // The missing mark is published but not saved. A later successful load clears it through
    // updateDuration().
    publish(withRecord(record.copyWith(std::nullopt, true)));
    co_return JingleLoadOutcome::missingFile();
}

// Loads a file into the engine, making room as needed. While the engine refuses for memory, the
// least recently used sound that may go is unloaded and the load tried again. Say a, b and c were
// last used at 5, 2 and 9 and b is on a button: a goes first, then c. Each pass shortens
// loadOrder_, so the loop ends at the latest when no candidate is left, and the refusal is
// returned.
JingleLoadOutcome JingleLibrary::loadFile(const QString& id, const QString& path) {
    throwIfNotOpen();
    JingleLoadOutcome outcome = engine_.loadJingle(id, path);
    while (outcome.status == JingleLoadStatus::refusedMemory) {
        const QSet<QString> now = playingNow();
        std::optional<QString> candidate;
        for (const QString& loadedId : loadOrder_) {
            // Sounds on a button, pinned ones, provisional takes and those playing right now are
            // not evicted.
            if (pinned(loadedId) || provisional_.contains(loadedId) || now.contains(loadedId)) continue;
            if (!candidate || lastUse_.value(loadedId) < lastUse_.value(*candidate)) candidate = loadedId;
        }
        if (!candidate) break;
        unload(*candidate);
        outcome = engine_.loadJingle(id, path);
    }
    if (outcome.status == JingleLoadStatus::loaded) {
        // Reloading an id that is loaded already must not enter it in the order twice.
        if (!loaded_.contains(id)) loadOrder_.append(id);
        loaded_.insert(id, outcome);
        countUse(id);
    }
    return outcome;
}

// Takes the length the engine measured over into the catalog, as frames divided by the engine
// rate. It saves only if the duration differs or the record was marked missing, so loading the
// same jingle again does not rewrite the index.
QCoro::Task<void> JingleLibrary::updateDuration(QString id, JingleLoadOutcome outcome) {
    const auto record = snapshot_.jingle(id);
    if (!record || !outcome.frames) co_return;
    const double seconds = double(*outcome.frames) / kEngineRate;
    const std::optional<double> known = record->durationSeconds();
    if (!record->missing() && known.has_value() && *known == seconds) co_return;
    co_await commit(withRecord(record->copyWith(seconds, false)));
}

// Saves before publishing: if the store throws, or checkCurrent does so during the save, snapshot_
// and the listeners keep the old catalog. The next snapshot is derived from the current one, so
// building and committing it belong in one queued operation, or a change made in between would be
// lost.
QCoro::Task<void> JingleLibrary::commit(JingleSnapshot next, std::function<void()> checkCurrent) {
    throwIfNotOpen();
    co_await store_->save(next, std::move(checkCurrent));
    publish(std::move(next));
}

void JingleLibrary::publish(JingleSnapshot next) {
    snapshot_ = std::move(next);
    // Once closing has begun the snapshot is still replaced, but nobody is told.
    if (!closing_) emit changed();
}

// A copy of the catalog with the record of the same id replaced; an id that is not in it changes
// nothing.
JingleSnapshot JingleLibrary::withRecord(const JingleRecord& record) const {
    QList<JingleRecord> jingles = snapshot_.jingles();
    for (JingleRecord& existing : jingles)
        if (existing.id() == record.id()) existing = record;
    return JingleSnapshot(jingles, snapshot_.buttons(), snapshot_.rebuilt(), snapshot_.restoredButtons());
}

JingleSnapshot JingleLibrary::withButtons(const JingleButtons& buttons, QList<JingleButton> restored) const {
    return JingleSnapshot(snapshot_.jingles(), buttons, snapshot_.rebuilt(), std::move(restored));
}

// Takes in what the engine reports. Sounds that are playing count as used with each snapshot,
// which keeps them late in the eviction order, while changed() goes out only when the playing set
// or the fader differs from the last snapshot.
void JingleLibrary::follow(const KivoSnapshot& snapshot) {
    if (closing_) return;
    const QSet<QString> playing(snapshot.jingles.playing.cbegin(), snapshot.jingles.playing.cend());
    const bool different = playing != playing_ || snapshot.jingles.fader != fader_;
    playing_ = playing;
    fader_ = snapshot.jingles.fader;
    for (const QString& id : playing)
        if (loaded_.contains(id)) countUse(id);
    if (different) emit changed();
    if (releaseWhenStopped_.isEmpty()) return;
    // The release runs as a queued operation, so that it does not unload a sound in the middle of
    // a load or an assignment.
    auto self = shared_from_this();
    Operation release = [self]() -> QCoro::Task<void> {
        self->releaseStopped();
        co_return;
    };
    detach(queued(std::move(release)), "jingle_library");
}

// Asks the engine directly, because playing_ only holds what the last followed snapshot said. A
// disposed engine plays nothing.
QSet<QString> JingleLibrary::playingNow() const {
    if (engine_.isDisposed()) return {};
    const QStringList ids = engine_.readSnapshot().jingles.playing;
    return QSet<QString>(ids.cbegin(), ids.cend());
}

// Being assigned to a button is enough; pinned_ adds the ids that remove() protects for a while.
bool JingleLibrary::pinned(const QString& id) const { return pinned_.contains(id) || !assignedButtons(id).isEmpty(); }

// A running counter instead of a time: the higher the number, the more recent the use.
void JingleLibrary::countUse(const QString& id) { lastUse_.insert(id, ++useCounter_); }

// Takes the sound out of the engine and out of each list that mentions it, so that a stale entry
// cannot affect a later load under the same id. Unknown ids are ignored.
void JingleLibrary::unload(const QString& id) {
    if (!loaded_.contains(id)) return;
    if (!engine_.isDisposed()) engine_.unloadJingle(id);
    loaded_.remove(id);
    loadOrder_.removeOne(id);
    provisional_.remove(id);
    onDemand_.remove(id);
    releaseWhenStopped_.remove(id);
    lastUse_.remove(id);
}

void JingleLibrary::releaseStopped() {
    const QSet<QString> now = playingNow();
    // Goes through a copy, since both branches edit releaseWhenStopped_. A sound that was pinned
    // meanwhile just leaves the list; one still playing stays for a later snapshot.
    for (const QString& id : QSet<QString>(releaseWhenStopped_)) {
        if (pinned(id))
            releaseWhenStopped_.remove(id);
        else if (!now.contains(id))
            unload(id);
    }
}

// Loads a jingle for use outside the buttons. It is noted as on demand, which lets closeScreen()
// release it. Operations return nothing, so the outcome travels through a shared object, as in the
// methods below.
QCoro::Task<JingleLoadOutcome> JingleLibrary::load(QString id) {
    auto self = shared_from_this();
    auto result = std::make_shared<JingleLoadOutcome>();
    Operation operation = [self, id, result]() -> QCoro::Task<void> {
        *result = co_await self->loadRecord(self->recordOf(id));
        if (result->status != JingleLoadStatus::loaded) co_return;
        self->onDemand_.insert(id);
        // The jingle is wanted again, so a release still waiting for it to stop is called off.
        self->releaseWhenStopped_.remove(id);
    };
    co_await queued(std::move(operation));
    co_return *result;
}

// Loads a take that is not in the catalog under a temporary tag, for listening before it is saved.
// The tag must not be empty or a catalog id. Its origin is kept in provisional_, where
// triggerJingle() looks it up, and the entry also protects the take from eviction.
QCoro::Task<JingleLoadOutcome> JingleLibrary::loadProvisional(QString tag, QString path, JingleOrigin origin) {
    auto self = shared_from_this();
    auto result = std::make_shared<JingleLoadOutcome>();
    Operation operation = [self, tag, path, origin, result]() -> QCoro::Task<void> {
        if (tag.isEmpty() || self->snapshot_.jingle(tag))
            throw KivoArgumentError(QStringLiteral("tag"), tag, QStringLiteral("expected a temporary identity"));
        if (origin != JingleOrigin::recorded && origin != JingleOrigin::voice)
            throw KivoArgumentError(QStringLiteral("origin"), jingleOriginName(origin),
                                    QStringLiteral("expected recorded or voice"));
        // A tag can be used again: the earlier take goes first, so after a refused load nothing
        // remains under the tag.
        self->unload(tag);
        *result = self->loadFile(tag, path);
        if (result->status == JingleLoadStatus::loaded) self->provisional_.insert(tag, origin);
        co_return;
    };
    co_await queued(std::move(operation));
    co_return *result;
}

QCoro::Task<void> JingleLibrary::unloadProvisional(QString tag) {
    auto self = shared_from_this();
    Operation operation = [self, tag]() -> QCoro::Task<void> {
        // A tag that is not provisional is left alone, so this cannot unload a catalog jingle.
        if (self->provisional_.contains(tag)) self->unload(tag);
        co_return;
    };
    co_await queued(std::move(operation));
}

// Plays a jingle or a provisional take, or tells why not. The gate is asked before anything is
// loaded. Both the gate and the load may suspend, so the conditions read at the start are tested
// again before the sound is triggered.
QCoro::Task<JingleTriggerOutcome> JingleLibrary::triggerJingle(QString id, std::optional<std::int64_t> startFrame,
                                                               std::optional<std::int64_t> endFrame,
                                                               IsCurrent isCurrent) {
    auto self = shared_from_this();
    throwIfNotOpen();
    // An empty isCurrent means that the request stays wanted.
    const auto current = [&isCurrent] { return !isCurrent || isCurrent(); };
    if (!current()) co_return JingleTriggerOutcome::loadRefused;
    // Read before the first wait. If the count is 4 here and 5 after the load, panic was tapped
    // meanwhile and the sound must not start.
    const int taps = engine_.panicTapCount().value();
    if (microphoneRecording_) co_return JingleTriggerOutcome::refusedRecording;
    const auto record = snapshot_.jingle(id);
    // Voice sounds ask the gate with a start of their own. An id found neither in the catalog nor
    // among the provisional takes counts as recorded here, and is then refused by load() with an
    // exception.
    const JingleOrigin origin = record ? record->origin() : provisional_.value(id, JingleOrigin::recorded);
    const SoundStart start = origin == JingleOrigin::voice ? SoundStart(VoiceSoundStart{}) : SoundStart(JingleSoundStart{});
    const SoundGateOutcome gate = co_await gate_.beforeSound(start);
    if (!current()) co_return JingleTriggerOutcome::loadRefused;
    switch (gate) {
    case SoundGateOutcome::allowed:
        break;
    case SoundGateOutcome::blockedByMeasurement:
        co_return JingleTriggerOutcome::blockedByMeasurement;
    case SoundGateOutcome::needsConfirmation:
        co_return JingleTriggerOutcome::needsConfirmation;
    case SoundGateOutcome::blockedAfterDrop:
        co_return JingleTriggerOutcome::blockedAfterDrop;
    case SoundGateOutcome::sessionFailed:
        co_return JingleTriggerOutcome::sessionFailed;
    }
    if (!loaded_.contains(id)) {
        const JingleLoadOutcome loaded = co_await load(id);
        if (loaded.status != JingleLoadStatus::loaded) co_return JingleTriggerOutcome::loadRefused;
    }
    // There is no suspension between these checks and the trigger, so their answers still hold
    // when the sound starts.
    if (!current()) co_return JingleTriggerOutcome::loadRefused;
    if (engine_.panicTapCount().value() != taps) co_return JingleTriggerOutcome::cancelledByPanic;
    if (microphoneRecording_) co_return JingleTriggerOutcome::refusedRecording;
    engine_.triggerJingle(id, startFrame, endFrame);
    co_return JingleTriggerOutcome::played;
}

void JingleLibrary::stopJingle(const QString& id) { engine_.stopJingle(id); }

double JingleLibrary::faderPosition() const { return engine_.readSnapshot().jingles.fader; }

// Throws if a button names a jingle that is not in the catalog. The playing state is that of the
// last followed snapshot.
QList<JingleButtonView> JingleLibrary::buttonViews() const {
    QList<JingleButtonView> views;
    for (const JingleButton button : kJingleButtons) {
        const QString& id = snapshot_.buttons().of(button);
        const JingleRecord record = recordOf(id);
        views.append(JingleButtonView{button, record.name(), jingleButtonIcon(button), jingleButtonColour(button),
                                      playing_.contains(id), record.durationSeconds()});
    }
    return views;
}

// A list, because one jingle may be assigned to several buttons; empty when it is on none.
QList<JingleButton> JingleLibrary::assignedButtons(const QString& id) const {
    QList<JingleButton> buttons;
    for (const JingleButton button : kJingleButtons)
        if (snapshot_.buttons().of(button) == id) buttons.append(button);
    return buttons;
}

// Loads first and changes the button only on success, so a refused jingle leaves the old
// assignment in place. The jingle it replaces stays loaded, but this button no longer protects it
// from eviction.
QCoro::Task<JingleLoadOutcome> JingleLibrary::assign(JingleButton button, QString id) {
    auto self = shared_from_this();
    auto result = std::make_shared<JingleLoadOutcome>();
    Operation operation = [self, button, id, result]() -> QCoro::Task<void> {
        *result = co_await self->loadRecord(self->recordOf(id));
        if (result->status != JingleLoadStatus::loaded) co_return;
        co_await self->commit(self->withButtons(self->snapshot_.buttons().withJingle(button, id),
                                                self->snapshot_.restoredButtons()));
        self->releaseWhenStopped_.remove(id);
    };
    co_await queued(std::move(operation));
    co_return *result;
}

// Deletes a user's jingle and gives its buttons back to their built-in ones; a built-in is left
// alone and yields false. The fallbacks are loaded first, then the catalog is saved, and only then
// are the sound and its file removed. A fallback that does not load, or a failed save, thus leaves
// the jingle in the catalog with its file.
QCoro::Task<bool> JingleLibrary::remove(QString id) {
    auto self = shared_from_this();
    auto result = std::make_shared<bool>(false);
    Operation operation = [self, id, result]() -> QCoro::Task<void> {
        const JingleRecord record = self->recordOf(id);
        if (record.origin() == JingleOrigin::app) co_return;
        const QList<JingleButton> buttons = self->assignedButtons(id);
        QSet<QString> fallbacks;
        for (const JingleButton button : buttons) fallbacks.insert(jingleBuiltInId(button));
        // The fallbacks are not assigned until the commit. With two buttons to restore, loading
        // the second built-in could otherwise evict the first.
        self->pinned_.unite(fallbacks);
        std::exception_ptr failure;
        try {
            JingleButtons next = self->snapshot_.buttons();
            for (const JingleButton button : buttons) {
                const QString builtInId = jingleBuiltInId(button);
                const JingleLoadOutcome outcome = co_await self->loadRecord(self->recordOf(builtInId));
                if (outcome.status != JingleLoadStatus::loaded) throw JingleLoadException(builtInId, outcome);
                next = next.withJingle(button, builtInId);
            }
            QList<JingleRecord> jingles = self->snapshot_.jingles();
            jingles.removeIf([&id](const JingleRecord& r) { return r.id() == id; });
            co_await self->commit(JingleSnapshot(jingles, next, self->snapshot_.rebuilt(),
                                                 self->snapshot_.restoredButtons()));
            if (self->loaded_.contains(id) && self->playingNow().contains(id)) self->engine_.stopJingle(id);
            self->unload(id);
            const QString path = self->store_->pathOf(record);
            if (QFile::exists(path) && !QFile::remove(path))
                throw JingleFileError(QStringLiteral("Cannot delete the jingle file"), path);
            *result = true;
        } catch (...) {
            failure = std::current_exception();
        }
        // Reached on success and on failure alike, so that no fallback stays pinned; the error
        // goes on afterwards.
        self->pinned_.subtract(fallbacks);
        if (failure) std::rethrow_exception(failure);
    };
    co_await queued(std::move(operation));
    co_return *result;
}

// Copies a file into the library, loads it and adds it to the catalog. It must run inside a queued
// operation, since the name and id checks hold only as long as nothing else changes the catalog.
// isCurrent is asked at the start, after the copy and through the store's save; a request no
// longer wanted ends in JingleSaveCancelled.
QCoro::Task<JingleRecord> JingleLibrary::saveNew(QString name, QString path, JingleOrigin origin, IsCurrent isCurrent) {
    const auto current = [isCurrent] { return !isCurrent || isCurrent(); };
    if (!current()) throw JingleSaveCancelled();
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) throw KivoArgumentError(QStringLiteral("name"), name, QStringLiteral("must not be empty"));
    if (isNameTaken(trimmed)) throw KivoArgumentError(QStringLiteral("name"), name, QStringLiteral("taken"));
    const QString id = options_.idSource();
    // The id must also be free among the loaded sounds, where a provisional tag could hold it.
    if (id.isEmpty() || snapshot_.jingle(id) || loaded_.contains(id))
        throw KivoStateError(QStringLiteral("Jingle identity is empty or already in use"));
    const JingleRecord record(id, trimmed, origin,
                              QStringLiteral("user/") + jingleOriginName(origin) + QLatin1Char('-') + id +
                                  QStringLiteral(".wav"),
                              std::nullopt, options_.clock());
    const QString target = store_->pathOf(record);
    // Tested before the try block, because the cleanup below deletes the target and must not touch
    // a file this call did not create.
    if (QFile::exists(target)) throw JingleFileError(QStringLiteral("Jingle file already exists"), target);
    std::exception_ptr failure;
    std::optional<JingleRecord> saved;
    try {
        options_.copyFile(path, target);
        if (!current()) throw JingleSaveCancelled();
        // Loading before the commit shows that the engine accepts the file and yields the frame
        // count for the duration.
        const JingleLoadOutcome outcome = loadFile(id, target);
        if (outcome.status != JingleLoadStatus::loaded) throw JingleLoadException(id, outcome);
        const JingleRecord measured = record.copyWith(double(outcome.frames.value_or(0)) / kEngineRate);
        QList<JingleRecord> jingles = snapshot_.jingles();
        jingles.append(measured);
        JingleSnapshot next(jingles, snapshot_.buttons(), snapshot_.rebuilt(), snapshot_.restoredButtons());
        std::function<void()> stillWanted = [current] {
            if (!current()) throw JingleSaveCancelled();
        };
        co_await commit(std::move(next), std::move(stillWanted));
        saved = measured;
    } catch (...) {
        failure = std::current_exception();
    }
    // Undoes the load and the copy, so that a failed save leaves no sound or file without a
    // record. The source file is not touched.
    if (failure) {
        unload(id);
        if (QFile::exists(target)) QFile::remove(target);
        std::rethrow_exception(failure);
    }
    co_return *saved;
}

// Keeps the name as given and throws when it is taken, unlike saveVoice(), which looks for a free
// one.
QCoro::Task<JingleRecord> JingleLibrary::saveRecording(QString name, QString path, IsCurrent isCurrent) {
    auto self = shared_from_this();
    auto result = std::make_shared<std::optional<JingleRecord>>();
    Operation operation = [self, name, path, isCurrent, result]() -> QCoro::Task<void> {
        *result = co_await self->saveNew(name, path, JingleOrigin::recorded, isCurrent);
    };
    co_await queued(std::move(operation));
    co_return **result;
}

QCoro::Task<JingleRecord> JingleLibrary::saveVoice(QString name, QString path) {
    auto self = shared_from_this();
    auto result = std::make_shared<std::optional<JingleRecord>>();
    // The free name is chosen inside the operation, so it also takes account of jingles saved
    // while this one waited.
    Operation operation = [self, name, path, result]() -> QCoro::Task<void> {
        *result = co_await self->saveNew(self->uniqueName(name), path, JingleOrigin::voice, {});
    };
    co_await queued(std::move(operation));
    co_return **result;
}

// Lets the user pick a file and saves it under a free name. The import waits in its own queue,
// imports_, and enters the operation queue only to save, so an open dialog does not hold up other
// work on the catalog. The result stays "cancelled" unless a file was picked.
QCoro::Task<JingleImportOutcome> JingleLibrary::importFile() {
    auto self = shared_from_this();
    auto result = std::make_shared<JingleImportOutcome>(JingleImportCancelled{});
    Operation operation = [self, result]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            const std::optional<PickedJingleFile> picked = co_await self->picker_->pickFile();
            if (picked) {
                const QString base = withoutExtension(picked->name);
                const QString path = picked->path;
                auto saved = std::make_shared<std::optional<JingleRecord>>();
                Operation save = [self, base, path, saved]() -> QCoro::Task<void> {
                    *saved = co_await self->saveNew(self->uniqueName(base), path, JingleOrigin::file, {});
                };
                try {
                    co_await self->queued(std::move(save));
                    *result = JingleImported{**saved};
                } catch (const JingleLoadException& refused) {
                    *result = JingleImportRefused{refused.outcome().status};
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // Runs whether the import worked or not. Its failures are only logged, so they do not hide
        // the result or the first error.
        try {
            const std::optional<bool> cleared = co_await self->picker_->clearTemporaryFiles();
            // True only for an explicit false; an empty answer, where the picker cannot tell,
            // gives no warning.
            if (cleared == false) qWarning().noquote() << "Kivo DJ: picker temporary files were not cleared";
        } catch (const std::exception& error) {
            qWarning().noquote() << QStringLiteral("Kivo DJ: picker cleanup failed: ") + QString::fromUtf8(error.what());
        }
        if (failure) std::rethrow_exception(failure);
    };
    co_await imports_.run(std::move(operation), nullptr);
    co_return *result;
}

bool JingleLibrary::isNameTaken(const QString& name) const {
    const QString key = nameKey(name);
    if (reservedNameKeys().contains(key)) return true;
    for (const JingleRecord& record : snapshot_.jingles())
        if (nameKey(record.name()) == key) return true;
    return false;
}

// With "Air" and "Air 2" taken, the result is "Air 3". Counting starts at 2, and an empty name
// throws.
QString JingleLibrary::uniqueName(const QString& name) const {
    const QString base = name.trimmed();
    if (base.isEmpty()) throw KivoArgumentError(QStringLiteral("name"), name, QStringLiteral("must not be empty"));
    if (!isNameTaken(base)) return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!isNameTaken(candidate)) return candidate;
    }
}

// Releases what load() brought in on demand, except jingles that are pinned or on a button. One
// that is still playing is not cut off: it goes to releaseWhenStopped_, and follow() has it
// unloaded after it stops.
QCoro::Task<void> JingleLibrary::closeScreen() {
    auto self = shared_from_this();
    Operation operation = [self]() -> QCoro::Task<void> {
        const QSet<QString> now = self->playingNow();
        // A copy, since unload() removes entries from onDemand_.
        for (const QString& id : QSet<QString>(self->onDemand_)) {
            if (self->pinned_.contains(id) || !self->assignedButtons(id).isEmpty()) continue;
            if (now.contains(id))
                self->releaseWhenStopped_.insert(id);
            else
                self->unload(id);
        }
        self->onDemand_.clear();
        co_return;
    };
    co_await queued(std::move(operation));
}

// Returns the function that ends the listening. The shared handle identifies the listener to the
// gate, and the gate must still exist when that function is called.
std::function<void()> JingleLibrary::listenBeforeDeckSound(EngineSoundGate::DeckListener listener) {
    auto handle = std::make_shared<EngineSoundGate::DeckListener>(std::move(listener));
    gate_.registerBeforeDeckSound(handle);
    EngineSoundGate* gate = &gate_;
    return [gate, handle] { gate->unregisterBeforeDeckSound(handle); };
}

// While the flag is set, triggerJingle() refuses to play.
void JingleLibrary::microphoneRecordingStarted() {
    microphoneRecording_ = true;
    if (!closing_) emit changed();
}

void JingleLibrary::microphoneRecordingStopped() {
    microphoneRecording_ = false;
    if (!closing_) emit changed();
}

// The first call starts the shutdown; later calls wait for the same completion and get the same
// error, if there is one. From closing_.emplace() on, queued() refuses new work.
QCoro::Task<void> JingleLibrary::close() {
    if (!closing_) {
        closing_.emplace();
        disconnect(this, &JingleLibrary::changed, nullptr, nullptr);
        detach(shutdown(*closing_), "jingle_library");
    }
    // A copy, so the wait does not depend on the library's own member.
    const SharedCompletion<void> completion = *closing_;
    co_await completion.future();
}

// Stops following the engine, waits for the queue to drain and then unloads the sounds. The
// outcome goes to the completion that the callers of close() wait on.
QCoro::Task<void> JingleLibrary::shutdown(SharedCompletion<void> completion) {
    auto self = shared_from_this();
    subscription_.reset();
    // An empty operation put straight into operations_, as queued() would refuse it by now. When
    // its turn comes, the earlier operations have ended, those that had not started by failing in
    // throwIfNotOpen().
    Operation drained = []() -> QCoro::Task<void> { co_return; };
    co_await operations_.run(std::move(drained), nullptr);
    std::exception_ptr first;
    // An error from one sound does not keep the rest from being unloaded; the first is reported at
    // the end.
    for (const QString& id : QList<QString>(loadOrder_)) {
        try {
            if (!engine_.isDisposed()) engine_.unloadJingle(id);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    loaded_.clear();
    loadOrder_.clear();
    provisional_.clear();
    if (first)
        completion.fail(first);
    else
        completion.complete();
}

// For callers that cannot wait: starts close() if nobody has and returns without its result.
// Repeated calls do nothing.
void JingleLibrary::dispose() {
    if (disposed_) return;
    disposed_ = true;
    if (!closing_) detach(close(), "jingle_library");
    disconnect(this, &JingleLibrary::changed, nullptr, nullptr);
}

}  // namespace quorvalen
