/*
 * Turns typed text into a WAV file with the chosen voice, then plays it through the jingle desk or
 * saves it there as a jingle. speak() drives both: it generates only when the draft has no current
 * audio, then hands over to playMade() or keepPhrase(). Cancelling and closing raise generation_,
 * and steps that were waiting compare it with their own copy to drop late results. Expected
 * failures end in failure_ and a changed signal; other exceptions reach the caller. The coroutines
 * keep the composer alive through shared_from_this(), so it must be owned by a shared_ptr.
 */
#include "screens/kivo_dj/voice/voice_composer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

#include "core/async/detach.h"
#include "core/async/time_limit.h"
#include "core/json/bounded_json.h"
#include "core/storage/preference_store.h"
#include "screens/kivo_dj/jingles/jingle_errors.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/services/kivo_tap_count.h"
#include "utils/text_graphemes.h"

namespace quorvalen {

// Two slots let a new phrase load into one while the former phrase still sounds in the other.
const QString VoiceComposer::kSlotA = QStringLiteral("voz:temp:a");
const QString VoiceComposer::kSlotB = QStringLiteral("voz:temp:b");

namespace {

constexpr int kNameLength = 40;

// Makes a task with a result fit where a void task is needed. The result's place is shared, so a
// task that ends after its caller stopped waiting still writes to live memory.
template <typename T>
QCoro::Task<void> into(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await std::move(task);
}

// Call it only after played has been ruled out, since that outcome throws.
VoiceFailureReason reasonOf(JingleTriggerOutcome outcome) {
    switch (outcome) {
    case JingleTriggerOutcome::refusedRecording: return VoiceFailureReason::triggerRecording;
    case JingleTriggerOutcome::blockedByMeasurement: return VoiceFailureReason::triggerMeasurement;
    case JingleTriggerOutcome::needsConfirmation: return VoiceFailureReason::triggerSpeaker;
    case JingleTriggerOutcome::blockedAfterDrop: return VoiceFailureReason::triggerAfterDrop;
    case JingleTriggerOutcome::sessionFailed: return VoiceFailureReason::triggerSession;
    case JingleTriggerOutcome::loadRefused: return VoiceFailureReason::loadFormat;
    case JingleTriggerOutcome::cancelledByPanic: return VoiceFailureReason::triggerPanic;
    case JingleTriggerOutcome::played: break;
    }
    throw KivoArgumentError(QStringLiteral("outcome"), QStringLiteral("played"), QStringLiteral("not a failure"));
}

// Any status but refusedMemory comes out as a format failure, so pass only the status of a failed
// load.
VoiceFailureReason loadReasonOf(JingleLoadStatus status) {
    return status == JingleLoadStatus::refusedMemory ? VoiceFailureReason::loadMemory : VoiceFailureReason::loadFormat;
}

void removeIfExists(const QString& path) {
    if (QFile::exists(path)) QFile::remove(path);
}

// Resets the flag when the play or keep ends, also by an error.
struct BusyScope {
    bool& busy;
    ~BusyScope() { busy = false; }
};

}  // namespace

std::shared_ptr<VoiceComposer> VoiceComposer::create(Inputs inputs) {
    return std::shared_ptr<VoiceComposer>(new VoiceComposer(std::move(inputs)));
}

VoiceComposer::VoiceComposer(Inputs inputs) : in_(std::move(inputs)), slotOrder_{kSlotA, kSlotB} {
    // Audio left from an earlier run is cleared before any new file is numbered. A failure here is
    // only logged, and the composer still starts.
    QDir folder(workingFolder());
    if (folder.exists() && !folder.removeRecursively())
        qWarning().noquote() << "kivo_voice: could not empty" << folder.path();
    ready_.complete();
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                             [this](Qt::ApplicationState state) { handle(appLifecycleStateFor(state)); });
}

VoiceComposer::~VoiceComposer() { disconnect(lifecycle_); }

QString VoiceComposer::workingFolder() const {
    return QDir(in_.temporaryFolder).filePath(QString::fromLatin1(kFolderName));
}

void VoiceComposer::notify() {
    if (closed_ || disposed_) return;
    emit changed();
}

void VoiceComposer::handle(AppLifecycleState state) {
    // Only the noVoice state leads to a new read on resume, so a voice list already in use is left
    // alone.
    if (state != AppLifecycleState::resumed || closed_ || status_ != VoiceComposerStatus::noVoice) return;
    detach(readVoices(Pick::saved), "kivo_voice");
}

QCoro::Task<void> VoiceComposer::open() {
    if (opened_ || closed_) co_return;
    auto self = shared_from_this();
    // Set before the first wait, so a second open() during that wait returns at once.
    opened_ = true;
    auto asking = in_.source->textLimit();
    const std::optional<int> limit = co_await std::move(asking);
    if (limit) {
        // The source can lower the limit but not raise it.
        textLimit_ = std::min(textLimit_, *limit);
        notify();
    }
    co_await readVoices(Pick::saved);
}

QCoro::Task<void> VoiceComposer::readVoices(Pick pick) {
    auto self = shared_from_this();
    status_ = VoiceComposerStatus::readingVoices;
    notify();
    bool failed = false;
    try {
        auto read = std::make_shared<std::optional<QList<VoiceOption>>>();
        auto limited = withinTimeLimit(*in_.scheduler, into(in_.source->voices(), read), in_.callTimeout, "kivo_voice");
        const bool inTime = co_await std::move(limited);
        // On a timeout or a VoiceFailure, voices_ and the draft's voice stay as they were before
        // the read.
        if (inTime) {
            voices_ = read->value();
            chooseAfterRead(pick);
        } else {
            failure_ = VoiceFailureReason::timedOut;
            failed = true;
        }
    } catch (const VoiceFailure& failure) {
        failure_ = failure.reason();
        failed = true;
    } catch (...) {
        status_ = voices_.isEmpty() ? VoiceComposerStatus::noVoice : VoiceComposerStatus::idle;
        notify();
        throw;
    }
    // An empty list means noVoice here only when the read itself succeeded. After a caught failure
    // the status is idle and failure_ holds the reason.
    status_ = !voices_.isEmpty() || failed ? VoiceComposerStatus::idle : VoiceComposerStatus::noVoice;
    notify();
}

// The saved choice wins if it is still in the list; otherwise the first voice is taken, and an
// empty list clears the draft's voice. Pick::first skips the saved choice.
void VoiceComposer::chooseAfterRead(Pick pick) {
    std::optional<nlohmann::json> stored;
    if (pick == Pick::saved && in_.preferences)
        if (const auto text = in_.preferences->getString(kChoiceKey)) {
            const nlohmann::json parsed = parseJsonOrDiscarded(*text);
            if (parsed.is_object()) stored = parsed;
        }
    std::optional<VoiceOption> chosen;
    if (stored && stored->value("source", nlohmann::json()) == "device") {
        const nlohmann::json& id = (*stored)["id"];
        // On a non-const object, operator[] adds null for a missing key, so a saved choice without
        // an engine matches only an option that has none.
        const nlohmann::json& engine = (*stored)["engine"];
        for (const VoiceOption& option : voices_) {
            const bool sameId = id.is_string() && option.id.toStdString() == id.get<std::string>();
            const bool sameEngine = option.engine ? engine.is_string() && option.engine->toStdString() == engine.get<std::string>()
                                                  : engine.is_null();
            if (sameId && sameEngine) {
                chosen = option;
                break;
            }
        }
    }
    if (!chosen && !voices_.isEmpty()) chosen = voices_.first();
    draft_.voice = chosen;
}

void VoiceComposer::setText(const QString& text) {
    draft_.text = text;
    kept_ = false;
    notify();
}

QCoro::Task<void> VoiceComposer::chooseVoice(VoiceOption option) {
    draft_.voice = option;
    kept_ = false;
    // The new voice is in the draft before it is saved, so it stays chosen for this run even when
    // the write below throws.
    notify();
    if (!in_.preferences) co_return;
    // An option without an engine is stored as {"engine":null,"id":"v1","source":"device"}, the
    // form chooseAfterRead() compares with.
    const nlohmann::json choice{{"id", option.id.toStdString()},
                                {"engine", option.engine ? nlohmann::json(option.engine->toStdString()) : nlohmann::json()},
                                {"source", "device"}};
    if (!in_.preferences->setString(kChoiceKey, choice.dump()))
        throw std::runtime_error("Could not save the voice choice");
}

QCoro::Task<void> VoiceComposer::playOnSound() { co_await speak(false); }

QCoro::Task<void> VoiceComposer::saveAsJingle() { co_await speak(true); }

QCoro::Task<void> VoiceComposer::speak(bool keep) {
    // A press during another play or save is dropped without a failure, as is one with no text or
    // voice.
    if (busy_ || closed_ || !draft_.hasText() || !draft_.voice) co_return;
    auto self = shared_from_this();
    busy_ = true;
    // Declared after self, so it is destroyed first and the flag it refers to still exists.
    BusyScope scope{busy_};
    const int generation = generation_;
    failure_.reset();
    if (keep) kept_ = false;
    notify();
    if (!draft_.lastIsCurrent()) {
        // Keeping does not look at panic.
        const bool made = co_await makeIntoDraft(generation, keep ? std::nullopt : std::optional(in_.panicTaps->value()));
        if (!made) co_return;
    }
    if (keep) co_await keepPhrase();
    else co_await playMade(generation);
}

QCoro::Task<bool> VoiceComposer::makeIntoDraft(int generation, std::optional<int> panicTaps) {
    const std::optional<VoiceAudio> audio = co_await make(generation, panicTaps);
    if (!audio) co_return false;
    const std::optional<VoiceAudio> previous = draft_.last;
    const std::optional<QString> previousSlot = draft_.lastSlot;
    draft_ = draft_.copyWith(std::nullopt, std::nullopt, audio, std::nullopt, true);
    notify();
    // A file that has played belongs to its slot and is removed when loadSlot() replaces it. One
    // without a slot has no other use, so it goes now.
    if (previous && !previousSlot) removeIfExists(previous->path);
    co_return true;
}

// Each call uses a new number, 7.wav then 8.wav, so a late generation cannot write over a file in
// use.
QString VoiceComposer::nextPath() {
    QDir().mkpath(workingFolder());
    return QDir(workingFolder()).filePath(QString::number(nextFile_++) + QStringLiteral(".wav"));
}

QCoro::Task<std::optional<VoiceAudio>> VoiceComposer::make(int generation, std::optional<int> panicTaps) {
    status_ = VoiceComposerStatus::generating;
    notify();
    const QString path = nextPath();
    std::optional<VoiceAudio> audio;
    bool missing = false;
    try {
        auto spoken = std::make_shared<std::optional<VoiceAudio>>();
        auto limited = withinTimeLimit(*in_.scheduler, into(in_.source->synthesize(draft_.text, *draft_.voice, path), spoken),
                                       in_.callTimeout, "kivo_voice");
        const bool inTime = co_await std::move(limited);
        if (inTime) {
            audio = *spoken;
        } else {
            // sendCancel() swallows standard exceptions, so the timeout below is still recorded
            // when cancelling fails.
            co_await sendCancel();
            failure_ = VoiceFailureReason::timedOut;
        }
    } catch (const VoiceFailure& failure) {
        // A cancelled generation ends quietly, with no failure to show.
        if (failure.reason() != VoiceFailureReason::cancelled) failure_ = failure.reason();
        missing = failure.reason() == VoiceFailureReason::voiceMissing;
    } catch (...) {
        status_ = VoiceComposerStatus::idle;
        notify();
        throw;
    }
    status_ = VoiceComposerStatus::idle;
    notify();
    // With 3 panic taps at the press and 4 when the audio arrives, the phrase is dropped rather
    // than played after the panic. Saving passes no count and skips this test.
    const bool panicked = panicTaps && in_.panicTaps->value() != *panicTaps;
    if (audio && generation == generation_ && !closed_ && !panicked) co_return audio;
    removeIfExists(path);
    // The saved choice may name the very voice that is missing, so the list is read again and its
    // first voice taken.
    if (missing && !closed_) co_await readVoices(Pick::first);
    co_return std::nullopt;
}

// slotOrder_ runs from the slot played longest ago to the latest. After A plays the order is B, A,
// so B is tried first; if both sound, B is still returned and will be loaded over.
QString VoiceComposer::freeSlot() const {
    for (const QString& slot : slotOrder_)
        if (!in_.jingles->isPlaying(slot)) return slot;
    return slotOrder_.first();
}

// Needs draft_.last to be set. A phrase that already has a slot is triggered again without
// loading.
QCoro::Task<void> VoiceComposer::playMade(int generation) {
    const VoiceAudio last = *draft_.last;
    QString slot;
    bool loadedNow = false;
    if (draft_.lastSlot) {
        slot = *draft_.lastSlot;
    } else {
        slot = freeSlot();
        if (!co_await loadSlot(slot, last.path, generation)) co_return;
        loadedNow = true;
    }
    auto triggering = in_.jingles->triggerJingle(slot);
    const JingleTriggerOutcome outcome = co_await std::move(triggering);
    if (outcome == JingleTriggerOutcome::played) {
        slotOrder_.removeAll(slot);
        slotOrder_.append(slot);
        const QString other = slot == kSlotA ? kSlotB : kSlotA;
        // The former phrase is stopped only once the new one has started, so a refused trigger
        // does not silence it.
        if (in_.jingles->isPlaying(other)) in_.jingles->stop(other);
        draft_.lastSlot = slot;
        notify();
        co_return;
    }
    // Only a slot loaded by this call is emptied. The file stays with the draft, so the next press
    // can load it again without generating.
    if (loadedNow) {
        auto unloading = in_.jingles->unloadProvisional(slot);
        co_await std::move(unloading);
        slotFiles_.remove(slot);
    }
    failure_ = reasonOf(outcome);
    notify();
}

QCoro::Task<bool> VoiceComposer::loadSlot(QString slot, QString path, int generation) {
    auto loading = in_.jingles->loadProvisional(slot, path);
    const JingleLoadOutcome outcome = co_await std::move(loading);
    // The old entry is taken out before the new one goes in, or take() would remove the new path.
    // If the slot held 3.wav and now gets 5.wav, 3.wav is deleted unless it is still the draft's
    // last audio.
    const std::optional<QString> forgotten = slotFiles_.contains(slot) ? std::optional(slotFiles_.take(slot)) : std::nullopt;
    const bool loaded = outcome.status == JingleLoadStatus::loaded;
    if (loaded) slotFiles_.insert(slot, path);
    if (forgotten && !(draft_.last && draft_.last->path == *forgotten)) removeIfExists(*forgotten);
    if (!loaded) {
        failure_ = loadReasonOf(outcome.status);
        notify();
        co_return false;
    }
    // A cancel or close during the load makes this call undo it; the caller then ends without
    // triggering.
    if (generation == generation_ && !closed_) co_return true;
    auto unloading = in_.jingles->unloadProvisional(slot);
    co_await std::move(unloading);
    slotFiles_.remove(slot);
    co_return false;
}

// Exceptions other than these three pass through to the caller of saveAsJingle(), and kept_ stays
// false.
QCoro::Task<void> VoiceComposer::keepPhrase() {
    const QString name = jingleNameOf(draft_.text);
    try {
        auto saving = in_.jingles->saveVoice(name, draft_.last->path);
        co_await std::move(saving);
        kept_ = true;
    } catch (const JingleFileError&) {
        failure_ = VoiceFailureReason::writeFailed;
    } catch (const JingleLoadException& error) {
        failure_ = loadReasonOf(error.outcome().status);
    } catch (const KivoArgumentError&) {
        failure_ = VoiceFailureReason::keepFailed;
    }
    notify();
}

QCoro::Task<void> VoiceComposer::sendCancel() {
    if (!in_.cancel) co_return;
    try {
        auto cancelling = in_.cancel();
        co_await std::move(cancelling);
    } catch (const std::exception& error) {
        qWarning().noquote() << "kivo_voice: cancel failed:" << error.what();
    }
}

QCoro::Task<void> VoiceComposer::cancel() {
    auto self = shared_from_this();
    // Raised first, so the result is dropped even if the source ignores the cancel. Outside
    // generation there is nothing to send, but a load in progress still sees the new number.
    ++generation_;
    if (status_ == VoiceComposerStatus::generating) co_await sendCancel();
}

QFuture<void> VoiceComposer::close() {
    if (!closing_) {
        // Created before the work starts, so later calls share this one shut-down and its result.
        closing_.emplace();
        auto self = shared_from_this();
        // The composer comes in as a parameter, which the coroutine frame keeps; a capture would
        // die with the lambda while the coroutine was still waiting.
        auto run = [](std::shared_ptr<VoiceComposer> composer) -> QCoro::Task<void> {
            try {
                co_await composer->shutdown();
                composer->closing_->complete();
            } catch (...) {
                composer->closing_->fail(std::current_exception());
            }
        };
        detach(run(self), "kivo_voice");
    }
    return closing_->future();
}

QCoro::Task<void> VoiceComposer::shutdown() {
    const bool generating = status_ == VoiceComposerStatus::generating;
    // Set before the first wait, so a generation or load that ends meanwhile discards its result
    // and new presses are refused.
    closed_ = true;
    disconnect(lifecycle_);
    ++generation_;
    if (generating) co_await sendCancel();
    co_await ready_.future();
    QDir folder(workingFolder());
    if (folder.exists() && !folder.removeRecursively())
        qWarning().noquote() << "kivo_voice: could not delete" << folder.path();
    for (const QString& slot : {kSlotA, kSlotB}) {
        auto unloading = in_.jingles->unloadProvisional(slot);
        co_await std::move(unloading);
    }
}

void VoiceComposer::dispose() {
    close();
    disposed_ = true;
}

// "Hola/mundo! Otra" gives "Hola mundo!": the first sentence with its mark, each run of slashes,
// backslashes or blanks made one space. Length is counted in graphemes, so a cut does not split a
// combined character.
QString VoiceComposer::jingleNameOf(const QString& text) {
    static const QRegularExpression firstSentence(QStringLiteral("^[^.!?\\n]*[.!?]?"));
    static const QRegularExpression separators(QStringLiteral("[/\\\\\\s]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QString sentence = firstSentence.match(text.trimmed()).captured(0);
    const QString cleaned = QString(sentence).replace(separators, QStringLiteral(" ")).trimmed();
    const QStringList characters = graphemesOf(cleaned);
    if (characters.size() <= kNameLength) return cleaned;
    const QStringList cut = characters.mid(0, kNameLength);
    // A blank right after the limit means the cut already ends on a whole word.
    if (characters.at(kNameLength) == QLatin1String(" ")) return cut.join(QString());
    const qsizetype lastBlank = cut.lastIndexOf(QStringLiteral(" "));
    // Otherwise the cut falls inside a word and goes back to the last blank: with that blank at
    // index 36, the first 36 characters remain. A single word longer than the limit is cut at 40.
    if (lastBlank > 0) return cut.mid(0, lastBlank).join(QString()).trimmed();
    return cut.join(QString());
}

}  // namespace quorvalen
