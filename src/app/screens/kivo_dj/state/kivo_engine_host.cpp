/*
 * Runs the life of the desk's engine as coroutines that join one another instead of overlapping.
 * An open waits for the module choice and for a teardown in progress, then joins or starts a
 * birth, or goes on with the engine that was kept. Birth makes the engine, the stream, the parts
 * and the controller and then polls snapshots; teardown starts at the controller and ends with the
 * engine. The optional completions opening_, birth_ and release_ mark what is in flight, and
 * disposed_ is read again after waits because dispose() can run in between. The state has no lock,
 * so calls must come from one thread.
 */
#include "screens/kivo_dj/state/kivo_engine_host.h"

#include <QDebug>
#include <algorithm>

#include "core/async/detach.h"
#include "screens/kivo_dj/services/kivo_session_mark.h"
#include "screens/kivo_dj/state/kivo_background_part.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "utils/copy_of.h"

namespace quorvalen {

std::shared_ptr<KivoEngineHost> KivoEngineHost::create(Scheduler& scheduler, KivoEngineFactory engineFactory,
                                                       std::vector<KivoPartFactory> productionFactories,
                                                       std::vector<KivoPartFactory> extraFactories,
                                                       KivoModuleChoiceLoader moduleChoiceLoader) {
    auto host = std::make_shared<KivoEngineHost>(scheduler, std::move(engineFactory), std::move(productionFactories),
                                                 std::move(extraFactories), std::move(moduleChoiceLoader));
    // Started here and not in the constructor: loadModuleChoice() calls shared_from_this(), which
    // throws until a shared_ptr owns the host.
    detach(host->loadModuleChoice(), "kivo_engine_host");
    return host;
}

KivoEngineHost::KivoEngineHost(Scheduler& scheduler, KivoEngineFactory engineFactory,
                               std::vector<KivoPartFactory> productionFactories,
                               std::vector<KivoPartFactory> extraFactories, KivoModuleChoiceLoader moduleChoiceLoader)
    : scheduler_(scheduler),
      engineFactory_(std::move(engineFactory)),
      factories_(std::move(productionFactories)),
      moduleChoiceLoader_(std::move(moduleChoiceLoader)),
      layout_(std::make_unique<KivoLayoutState>()) {
    // Extra parts follow the production ones, so their factories can look those up through the
    // host, and teardown reaches them first.
    factories_.insert(factories_.end(), extraFactories.begin(), extraFactories.end());
}

// The repeating timer's callback holds a bare this, so it must not outlive the host.
KivoEngineHost::~KivoEngineHost() { poll_.cancel(); }

// The host and its layout may be disposed during the load, so the choice is applied only if
// disposed_ is still false. Without a loader the chosen set stays empty. A failure goes both to
// the opens waiting on moduleChoiceLoaded_ and to the detached task.
QCoro::Task<void> KivoEngineHost::loadModuleChoice() {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        QSet<KivoModule> chosen;
        if (moduleChoiceLoader_) chosen = co_await moduleChoiceLoader_();
        if (!disposed_) layout_->setModules(chosen);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        moduleChoiceLoaded_.fail(failure);
        std::rethrow_exception(failure);
    }
    moduleChoiceLoaded_.complete();
}

KivoController& KivoEngineHost::controller() const {
    if (!controller_) throw KivoStateError(QStringLiteral("The Kivo DJ controller is not initialized"));
    return *controller_;
}

std::shared_ptr<KivoSnapshotStream> KivoEngineHost::snapshots() const {
    if (snapshotController_) return snapshotController_;
    auto empty = std::make_shared<KivoSnapshotStream>();
    empty->end();
    return empty;
}

bool KivoEngineHost::anyDeckPlays(const KivoSnapshot& s) {
    return s.deckA.state == DeckState::playing || s.deckB.state == DeckState::playing;
}

bool KivoEngineHost::anyPlayerSounds(const KivoSnapshot& s) { return anyDeckPlays(s) || !s.jingles.playing.isEmpty(); }

// A set recording counts in every state but idle, even with both decks stopped and no jingle
// playing.
bool KivoEngineHost::somethingGoesOn(const KivoSnapshot& s) {
    return anyPlayerSounds(s) || s.setRecording.state != SetRecordingState::idle;
}

void KivoEngineHost::notify() {
    if (!disposed_) emit changed();
}

QCoro::Task<std::shared_ptr<KivoEngine>> KivoEngineHost::open() {
    // Counted even when the call joins a pending opening, so that a waiting leaveKivo() notices
    // it: having noted 1, it finds 2 and keeps the engine.
    ++openCount_;
    auto opened = joinOrStart(opening_, [this] { return openOnce(); });
    co_return co_await std::move(opened);
}

// Calls work before the first suspension and not after it, as the caller's std::function may be a
// temporary that is gone by then.
QCoro::Task<std::shared_ptr<KivoEngine>> KivoEngineHost::joinOrStart(std::optional<EngineCompletion>& slot,
                                                                     const std::function<EngineTask()>& work) {
    auto self = shared_from_this();
    EngineCompletion pending = slot ? *slot : EngineCompletion();
    if (!slot) {
        // Filled before the work starts: QCoro tasks run at once, and work that ends without
        // suspending empties the slot inside runInto(). Filled afterwards, the slot would keep a
        // finished completion for later calls to join.
        slot = pending;
        auto running = runInto(work(), pending, slot);
        (void)running;
    }
    const QFuture<std::shared_ptr<KivoEngine>> result = pending.future();
    co_return co_await result;
}

QCoro::Task<void> KivoEngineHost::runInto(EngineTask work, EngineCompletion completion,
                                          std::optional<EngineCompletion>& slot) {
    auto self = shared_from_this();
    std::shared_ptr<KivoEngine> engine;
    std::exception_ptr failure;
    try {
        engine = co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    // The slot empties before the waiters resume, so one that calls again starts new work instead
    // of joining what has just ended.
    slot.reset();
    if (failure)
        completion.fail(failure);
    else
        completion.complete(engine);
}

QCoro::Task<std::shared_ptr<KivoEngine>> KivoEngineHost::openOnce() {
    co_await moduleChoiceLoaded_.future();
    const auto throwIfDisposed = [this] {
        if (disposed_) throw KivoStateError(QStringLiteral("The Kivo DJ host is disposed"));
    };
    throwIfDisposed();
    // During a teardown engine_ can still point at the engine being closed, which must not be
    // handed out.
    if (release_) {
        const QFuture<void> teardown = release_->future();
        try {
            co_await teardown;
        } catch (...) {
            // Reported by whoever started the teardown; the new birth starts from scratch.
        }
        throwIfDisposed();
    }
    layout_->showBothDecks();
    // A birth sets engine_ before its parts exist; testing birth_ first joins that birth instead
    // of returning a half-built engine.
    if (birth_ || !engine_) {
        auto born = joinOrStart(birth_, [this] { return giveBirth(); });
        co_return co_await std::move(born);
    }
    if (!engine_->readSnapshot().health.outputOpen) engine_->startOutput();
    co_return copyOf(engine_);
}

QCoro::Task<std::shared_ptr<KivoEngine>> KivoEngineHost::giveBirth() {
    std::shared_ptr<KivoEngine> engine = co_await engineFactory_();
    // dispose() could not release this engine, as engine_ does not hold it yet, so it is closed
    // here.
    if (disposed_) {
        co_await engine->dispose();
        throw KivoStateError(QStringLiteral("The Kivo DJ host went away while its engine was born"));
    }
    engine_ = engine;
    std::exception_ptr failure;
    try {
        engine->startOutput();
        snapshotController_ = std::make_shared<KivoSnapshotStream>();
        for (const KivoPartFactory& factory : factories_) {
            // Stored before ready() is awaited, so that a failure or a dispose() meanwhile still
            // tears the part down. The next factory waits, since it may need what this part has
            // loaded.
            parts_.push_back(factory(*engine, snapshots(), *this));
            if (auto* async = dynamic_cast<KivoAsyncHostPart*>(parts_.back().get())) {
                const QFuture<void> ready = async->ready();
                co_await ready;
            }
            if (disposed_) throw KivoStateError(QStringLiteral("The Kivo DJ host went away while its parts were born"));
        }
        // KivoOutputs decides whether there is a controller at all; once it is built,
        // makeController() demands the other parts too.
        if (maybePart<KivoOutputs>()) controller_ = makeController();
        publishSnapshot();
        poll_ = scheduler_.repeating(kSnapshotPeriod, [this] { publishSnapshot(); });
        born_ = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        notify();
        co_return engine;
    }
    // Cleaning up happens outside the handler because C++ allows no co_await in one. An error from
    // stopOutput() is dropped so that the teardown still runs.
    try {
        engine->stopOutput();
    } catch (...) {
    }
    try {
        co_await releaseEngine(engine);
    } catch (const std::exception& error) {
        qWarning().noquote() << "kivo_engine_host: teardown after a failed birth failed:" << error.what();
    }
    std::rethrow_exception(failure);
}

// Only the jingles are optional: without their part the controller gets an empty optional.
// Anything else missing throws, which fails the birth and has it undone.
std::shared_ptr<KivoController> KivoEngineHost::makeController() {
    KivoBackgroundPart& background = part<KivoBackgroundPart>();
    KivoSessionMark* mark = background.sessionMark();
    if (!mark) throw KivoStateError(QStringLiteral("The Kivo DJ background part has no session mark"));
    std::optional<QFuture<std::shared_ptr<JingleLibrary>>> jingles;
    if (auto* jinglesPart = maybePart<KivoJinglesPart>()) jingles = jinglesPart->library();
    MusicLibrary* library = part<KivoLibraryPart>().library();
    if (!library) throw KivoStateError(QStringLiteral("The Kivo DJ library part has no music library"));
    KivoOutputReadingAdapter* reading = part<KivoOutputPresentationPart>().reading();
    if (!reading) throw KivoStateError(QStringLiteral("The Kivo DJ output presentation part has no reading"));
    return std::make_shared<KivoController>(background.batteryWarning(), part<KivoOutputs>().gatedEngine(), jingles,
                                            *library, part<KivoMixerPart>().reading(), *reading,
                                            mark->previousSession(), part<KivoActivitiesPart>().reading(), scheduler_);
}

// A reading that fails with a std::exception is logged and skipped, so it neither fails the birth
// that publishes the first one nor disturbs the poll.
void KivoEngineHost::publishSnapshot() {
    if (!engine_ || !snapshotController_) return;
    try {
        snapshotController_->publish(engine_->readSnapshot());
    } catch (const std::exception& error) {
        qWarning().noquote() << "kivo_engine_host: snapshot read failed:" << error.what();
    }
}

// A caller that arrives during a teardown waits for the running one, and its engine argument goes
// unused.
QCoro::Task<void> KivoEngineHost::releaseEngine(std::shared_ptr<KivoEngine> engine) {
    SharedCompletion<void> pending = release_ ? *release_ : SharedCompletion<void>();
    if (!release_) {
        release_ = pending;
        auto running = runRelease(std::move(engine), pending);
        (void)running;
    }
    const QFuture<void> done = pending.future();
    co_await done;
}

QCoro::Task<void> KivoEngineHost::runRelease(std::shared_ptr<KivoEngine> engine, SharedCompletion<void> completion) {
    auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        co_await disposePartsAndEngine(std::move(engine));
    } catch (...) {
        failure = std::current_exception();
    }
    release_.reset();
    if (failure)
        completion.fail(failure);
    else
        completion.complete();
}

// Keeps its own shared_ptr, since engine_ is emptied before the engine's dispose() is awaited. The
// controller goes before the parts it was made from. An error does not stop the remaining steps of
// closing parts and engine: if two parts fail, both are still closed and the first error is
// rethrown at the end.
QCoro::Task<void> KivoEngineHost::disposePartsAndEngine(std::shared_ptr<KivoEngine> engine) {
    born_ = false;
    if (controller_) controller_->dispose();
    controller_.reset();
    poll_.cancel();
    std::exception_ptr firstError;
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it) {
        try {
            if (auto* async = dynamic_cast<KivoAsyncHostPart*>(it->get())) {
                const QFuture<void> closed = async->close();
                co_await closed;
            } else {
                (*it)->dispose();
            }
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    parts_.clear();
    if (snapshotController_) {
        snapshotController_->end();
        snapshotController_.reset();
    }
    engine_.reset();
    try {
        co_await engine->dispose();
    } catch (...) {
        if (!firstError) firstError = std::current_exception();
    }
    if (firstError) std::rethrow_exception(firstError);
}

// Uses the host after the wait, and relies on leaveKivo() to keep it alive until then.
QCoro::Task<void> KivoEngineHost::undoEngine(std::shared_ptr<KivoEngine> engine) {
    co_await releaseEngine(std::move(engine));
    notify();
}

QCoro::Task<void> KivoEngineHost::leaveKivo() {
    auto self = shared_from_this();
    const int count = openCount_;
    // An opening in flight is allowed to finish first; its failure belongs to whoever opened, so
    // it is dropped here.
    if (opening_) {
        const QFuture<std::shared_ptr<KivoEngine>> pending = opening_->future();
        try {
            co_await pending;
        } catch (...) {
        }
    }
    if (openCount_ != count || !engine_ || birth_) co_return;
    if (somethingGoesOn(engine_->readSnapshot())) co_return;
    engine_->stopOutput();
    co_await undoEngine(engine_);
}

void KivoEngineHost::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // With a birth pending no teardown starts here: giveBirth() reads disposed_ after the engine
    // factory and after each part.
    if (engine_ && !birth_) {
        auto self = shared_from_this();
        // The host travels as a parameter, which the coroutine frame keeps; a capture would go
        // with this temporary lambda.
        detach([](std::shared_ptr<KivoEngineHost> host) -> QCoro::Task<void> {
            co_await host->releaseEngine(host->engine_);
        }(self), "kivo_engine_host");
    }
    layout_->dispose();
    blockSignals(true);
}

}  // namespace quorvalen
