/*
 * Opens and closes the desk's MIDI support and keeps the current controller maps. Opening loads
 * the maps, builds the invoker, dispatcher, learn session and input service in order of
 * dependence, connects them and starts the input last. Events then run from the service to the
 * dispatcher, and ignored ones come back here to be noted. Map changes go through one queue, which
 * saves before it replaces maps_. Closing waits for opening to settle, then takes the pieces down
 * and lets queued updates finish.
 */
#include "screens/kivo_dj/controllers/controller_hub.h"

#include "screens/kivo_dj/controllers/controller_dispatcher.h"
#include "screens/kivo_dj/controllers/controller_learn_session.h"
#include "screens/kivo_dj/controllers/midi_input_service.h"
#include "screens/kivo_dj/controllers/production_kivo_action_invoker.h"
#include "screens/kivo_dj/controllers/soft_takeover.h"
#include "screens/kivo_dj/services/engine_note.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_media_parts.h"
#include "screens/kivo_dj/state/kivo_outputs.h"

namespace quorvalen {

ControllerHub::ControllerHub(KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> snapshots, KivoEngineHost& host,
                             std::unique_ptr<ControllerMapStore> store, std::unique_ptr<MidiPlatform> platform,
                             Scheduler& scheduler, std::function<Millis()> clock)
    : engine_(engine),
      snapshots_(std::move(snapshots)),
      host_(host),
      store_(std::move(store)),
      platform_(std::move(platform)),
      scheduler_(scheduler),
      clock_(std::move(clock)) {
    // The coroutine runs at once up to its first suspension, and dropping the task does not cancel
    // it. Its outcome is read through ready_ instead.
    auto opening = open();
    (void)opening;
}

// Cuts the connections before any member is destroyed, so no signal reaches a hub that is half
// torn down. After closeOnce the list is already empty.
ControllerHub::~ControllerHub() {
    for (const auto& connection : subscriptions_) QObject::disconnect(connection);
}

KivoPartFactory ControllerHub::factory(Scheduler& scheduler, QString supportDirectory,
                                       std::shared_ptr<platform::MidiDevices> midiDevices) {
    // The scheduler is captured by reference and must outlive both the factory and the hubs it
    // makes. The directory and device pointer are captured by value.
    return [&scheduler, supportDirectory, midiDevices](KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> snapshots,
                                                       KivoEngineHost& host) -> std::shared_ptr<KivoHostPart> {
        auto store = std::make_unique<ControllerMapStore>(
            [supportDirectory]() -> QCoro::Task<QString> { co_return QString(supportDirectory); });
        return std::make_shared<ControllerHub>(engine, std::move(snapshots), host, std::move(store),
                                               std::make_unique<PackageMidiPlatform>(midiDevices), scheduler,
                                               [&scheduler] { return scheduler.now(); });
    };
}

void ControllerHub::note(const char* code, const QString& detail) { engine_.note(QLatin1String(code), detail); }

QCoro::Task<void> ControllerHub::open() {
    try {
        co_await openSteps();
        ready_.complete();
    } catch (...) {
        // Nobody awaits the task from the constructor, so the error is kept in ready_. Both
        // outcomes must settle ready_, because closeOnce waits on it.
        ready_.fail(std::current_exception());
    }
}

QCoro::Task<void> ControllerHub::openSteps() {
    maps_ = co_await store_->load();
    // Closing may begin while the maps load. Nothing has been built then, ready_ still completes
    // normally, and the pointers stay null.
    if (closing_) co_return;
    takeover_ = std::make_unique<SoftTakeover>();
    GatedKivoEngine& gated = host_.part<KivoOutputs>().gatedEngine();
    MixerController& mixer = host_.part<KivoMixerPart>().controller();
    MusicLibrary* library = host_.part<KivoLibraryPart>().library();
    // The throw ends up in ready_ through open, with the invoker and everything after it still
    // unbuilt.
    if (!library) throw KivoStateError(QStringLiteral("The library part has no music library"));
    invoker_ = std::make_unique<ProductionKivoActionInvoker>(gated, mixer, *library);
    // Both lambdas read maps_ when called, so a saved update applies to the next event without
    // rebuilding the dispatcher.
    dispatcher_ = std::make_unique<ControllerDispatcher>(
        *invoker_, [this](const QString& stableKey) { return maps_.isInputEnabled(stableKey); },
        [this](const QString& model) { return maps_.mapFor(model); }, *takeover_);
    learn_ = std::make_unique<ControllerLearnSession>(
        *dispatcher_, [this] { return maps_; },
        [this](MidiControlId control, ControllerBinding binding) {
            // The binding is added to the maps passed in when the queued step runs, not to those
            // seen while learning, so an update queued earlier is not lost.
            return update([control, binding](const ControllerMaps& current) {
                return current.withMap(current.mapFor(control.model).bind(control, binding));
            });
        },
        *takeover_, scheduler_);
    QSet<QString> disabled;
    for (const QString& key : maps_.disabledInputs) disabled.insert(key);
    service_ = std::make_unique<MidiInputService>(
        disabled, [this](std::exception_ptr error) { note(engine_note_code::midiInputError, errorTextOf(error)); }, *platform_);
    // Connected before start, so that events and input lists sent during start are received.
    subscriptions_ << connect(service_.get(), &MidiInputService::eventReceived, dispatcher_.get(),
                              &ControllerDispatcher::handle)
                   << connect(service_.get(), &MidiInputService::released, dispatcher_.get(),
                              &ControllerDispatcher::releaseSession)
                   << connect(service_.get(), &MidiInputService::inputsChanged, this, &ControllerHub::onInputs)
                   << connect(dispatcher_.get(), &ControllerDispatcher::ignored, this, &ControllerHub::onIgnored)
                   << connect(snapshots_.get(), &KivoSnapshotStream::snapshot, dispatcher_.get(),
                              [dispatcher = dispatcher_.get()](const KivoSnapshot&) { dispatcher->onSnapshot(); });
    try {
        co_await service_->start();
    } catch (...) {
        // A platform without MIDI still opens, only without input. Other start errors are rethrown
        // and fail ready_.
        if (!MidiPlatform::isNoImplementation(std::current_exception())) throw;
    }
}

// Notes the differences between the previous open inputs and the new list. With A and B open
// before, and a list where A and C are open and B is disabled and not open, it notes B closed, C
// opened, then B disabled.
void ControllerHub::onInputs(const QList<MidiInputInfo>& inputs) {
    std::map<QString, MidiInputInfo> opened;
    for (const auto& info : inputs)
        if (info.open) opened.insert_or_assign(info.input.sessionInput(), info);
    for (const auto& [key, info] : open_)
        if (!opened.count(key)) note(engine_note_code::midiInputClosed, key);
    for (const auto& [key, info] : opened)
        if (!open_.count(key)) note(engine_note_code::midiInputOpened, key);
    for (const auto& info : inputs)
        if (!info.enabled && open_.count(info.input.sessionInput()))
            note(engine_note_code::midiInputDisabled, info.input.sessionInput());
    // Replaced last, because the loops above compare against the previous set. The disabled note
    // depends on this too: it is written only for an input that was open until now.
    open_ = std::move(opened);
}

void ControllerHub::onIgnored(const ControllerIgnored& ignored) {
    if (ignored.event.kind == MidiKind::unsupported) return;
    const MidiControlId control = MidiControlId::of(ignored.event);
    const auto key = std::pair{ignored.event.sessionInput(), control};
    const Millis now = clock_();
    const auto earlier = lastIgnoredNote_.find(key);
    // Limits notes per input and control. After a note at 5000 ms, a message at 5400 is dropped
    // and one at 6000 is noted. Dropped messages do not move the stored time, so a steady stream
    // still yields notes. The reason is not in the key, so a new reason within the interval is
    // dropped as well.
    if (earlier != lastIgnoredNote_.end() && now - earlier->second < kIgnoredNoteInterval) return;
    lastIgnoredNote_.insert_or_assign(key, now);
    note(engine_note_code::midiIgnored, control.toString() + QStringLiteral("; ") + controllerIgnoredReasonName(ignored.reason) +
                             QStringLiteral("; ") + ignored.detail);
}

bool ControllerHub::midiAvailable() const { return service_ && !service_->unavailable(); }

bool ControllerHub::actionAvailable(const QString& actionId) const {
    return invoker_ && invoker_->availableNow(actionId);
}

QCoro::Task<void> ControllerHub::update(std::function<ControllerMaps(const ControllerMaps&)> change) {
    // Named, not temporaries of the awaited call: the compiler mishandles those in coroutines.
    std::function<QCoro::Task<void>()> step = [this, change]() -> QCoro::Task<void> {
        // The change is worked out inside the queued step, and maps_ is replaced only once the
        // save succeeds. A failed save leaves the maps in use as they were.
        ControllerMaps next = change(maps_);
        co_await store_->save(next);
        maps_ = std::move(next);
    };
    co_await updates_.run(step, std::function<bool()>());
}

QCoro::Task<void> ControllerHub::closeOnce() {
    // Set before the first wait, so an opening that is still loading maps stops there.
    closing_ = true;
    try {
        // Waits for opening to settle, so nothing is being built during teardown. A failed opening
        // is closed like any other, and its error stays available through ready().
        co_await ready_.future();
    } catch (...) {
    }
    // The learn session goes first because its dispose still calls the dispatcher to clear the
    // learner.
    if (learn_) learn_->dispose();
    if (dispatcher_) dispatcher_->dispose();
    // The closed notes are written here because the next line cuts the connection to onInputs
    // before the service is disposed.
    for (const auto& [key, info] : std::exchange(open_, {})) note(engine_note_code::midiInputClosed, key);
    for (const auto& connection : std::exchange(subscriptions_, {})) QObject::disconnect(connection);
    if (service_) co_await service_->dispose();
    // An empty step queued behind the pending updates: once it has run, the saves before it are
    // over, and they use this hub's store and maps.
    std::function<QCoro::Task<void>()> nothing = []() -> QCoro::Task<void> { co_return; };
    co_await updates_.run(nothing, std::function<bool()>());
}

}  // namespace quorvalen
