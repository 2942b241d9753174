/*
 * Plans the writes that bring a processor's output channels from their present settings to an
 * alignment plan, runs them step by step, and can write a saved backup back or submit the result.
 * load() brings in the plan and the channel mapping, buildSteps() turns them into steps, and
 * applyCurrentStep() replans and runs the step at stepIndex_, which moveOn() advances. Applying
 * and restoring both set busy_ and refuse to start while it is set. Code that follows an await has
 * to expect that the steps or the snapshot changed meanwhile.
 */
#include "screens/device_control/state/auto_apply_controller.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.h"
#include "screens/ai_alignment/models/measurement_payload.h"
#include "screens/device_control/models/processor_snapshot_json.h"
#include "screens/device_control/services/device_control_controller.h"
#include "services/outcome_outbox.h"
#include "utils/fixed_decimals.h"

namespace quorvalen {

namespace {

// The language is chosen at the call, so a text kept in message_ stays in the language that was
// current when it was set.
QString applyPick(const char* en, const char* es, const char* pt) {
    return currentL10n().pick(QString::fromUtf8(en), QString::fromUtf8(es), QString::fromUtf8(pt));
}

QString frequencyText(double hz) {
    if (hz >= 1000) return fixedDecimals(hz / 1000, 2) + QStringLiteral(" kHz");
    return fixedDecimals(hz, 0) + QStringLiteral(" Hz");
}
QString polarityText(bool inverted) { return QString::fromUtf8(inverted ? "180°" : "0°"); }

// Matches the channel's own index field, not its position in the list. The pointer refers into the
// snapshot and lasts no longer than it does.
const ChannelState* channelAt(const ProcessorSnapshot& snapshot, int index) {
    for (const ChannelState& c : snapshot.channels())
        if (c.index == index) return &c;
    return nullptr;
}

// Clears busy when a write-back throws half-way.
struct BusyGuard {
    // Refers to the controller's own flag, so the controller must outlive the guard; the shared
    // pointer captured in notify sees to that.
    bool& busy;
    std::function<void()> notify;
    bool released = false;
    ~BusyGuard() {
        if (released) return;
        busy = false;
        notify();
    }
};

}  // namespace

// The switch has no default, so a compiler can warn when a kind is added without a text. The empty
// string after it is for a value outside the enum.
QString autoStepKindText(AutoStepKind kind) {
    switch (kind) {
        case AutoStepKind::prepare: return QStringLiteral("AutoStepKind.prepare");
        case AutoStepKind::gain: return QStringLiteral("AutoStepKind.gain");
        case AutoStepKind::crossover: return QStringLiteral("AutoStepKind.crossover");
        case AutoStepKind::delay: return QStringLiteral("AutoStepKind.delay");
        case AutoStepKind::polarity: return QStringLiteral("AutoStepKind.polarity");
    }
    return {};
}

QString autoStepTitle(AutoStepKind kind) {
    switch (kind) {
        case AutoStepKind::prepare: return applyPick("Prepare for measuring", "Preparar para medir", "Preparar para medir");
        case AutoStepKind::gain: return currentL10n().zeroWriteGain();
        case AutoStepKind::crossover: return QStringLiteral("Crossover");
        case AutoStepKind::delay: return QStringLiteral("Delay");
        case AutoStepKind::polarity: return currentL10n().zeroWritePolarity();
    }
    return {};
}

QString autoStepSubtitle(AutoStepKind kind) {
    switch (kind) {
        case AutoStepKind::prepare:
            return applyPick("Leaves the processor zeroed: all muted, gain 0, delay 0, polarity 0° and crossover Off.",
                        "Deja el procesador en cero: todo silenciado, ganancia 0, retardo 0, polaridad 0° y crossover "
                        "apagado.",
                        "Deixa o processador zerado: tudo mudo, ganho 0, atraso 0, polaridade 0° e crossover desligado.");
        case AutoStepKind::gain:
            return applyPick("Applies each way's gain.", "Aplica la ganancia de cada vía.", "Aplica o ganho de cada via.");
        case AutoStepKind::crossover:
            return applyPick("Applies each way's cut frequencies and slopes.",
                        "Aplica las frecuencias de corte y las pendientes de cada vía.",
                        "Aplica as frequências de corte e as inclinações de cada via.");
        case AutoStepKind::delay:
            return applyPick("Applies each way's delay.", "Aplica el retardo de cada vía.", "Aplica o atraso de cada via.");
        case AutoStepKind::polarity:
            return applyPick("Applies each way's polarity.", "Aplica la polaridad de cada vía.",
                        "Aplica a polaridade de cada via.");
    }
    return {};
}

// A write that has not run has an empty outcome and counts neither here nor in failedCount(): of
// 10 writes with 7 ok, 2 failed and 1 still to run, the two give 7 and 2.
int AutoStep::okCount() const {
    return int(std::count_if(writes->begin(), writes->end(),
                             [](const PlannedWrite& w) { return w.outcome == WriteOutcome::ok; }));
}

int AutoStep::failedCount() const {
    return int(std::count_if(writes->begin(), writes->end(),
                             [](const PlannedWrite& w) { return w.outcome && *w.outcome != WriteOutcome::ok; }));
}

// The controller has to be owned by a shared_ptr, because the coroutines below call
// shared_from_this() to stay alive while they wait.
std::shared_ptr<AutoApplyController> AutoApplyController::create(std::shared_ptr<DeviceControlController> controller,
                                                                 PreferenceStore& preferences,
                                                                 std::shared_ptr<OutcomeOutbox> outbox, Clock now) {
    return std::shared_ptr<AutoApplyController>(
        new AutoApplyController(std::move(controller), preferences, std::move(outbox), std::move(now)));
}

// An empty clock is replaced by the system clock. The time it gives ends up as appliedAt in
// reportOutcome().
AutoApplyController::AutoApplyController(std::shared_ptr<DeviceControlController> controller,
                                         PreferenceStore& preferences, std::shared_ptr<OutcomeOutbox> outbox, Clock now)
    : controller_(std::move(controller)),
      store_(preferences),
      outbox_(std::move(outbox)),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })) {}

void AutoApplyController::notify() {
    if (!closed_) emit changed();
}

// The key for the stored mapping and the backup. Without a remote id both go under "unknown".
QString AutoApplyController::deviceId() const {
    return controller_->remoteId().value_or(QStringLiteral("unknown"));
}

// Null both when no steps are built and when stepIndex_ has moved past the last one. The pointer
// refers into steps_ and is invalid once that list is rebuilt or cleared.
const AutoStep* AutoApplyController::currentStep() const {
    if (stepIndex_ < 0 || stepIndex_ >= int(steps_.size())) return nullptr;
    return &steps_[size_t(stepIndex_)];
}

const ProcessorProfile* AutoApplyController::profile() const { return controller_->profile(); }

// Drops any built steps, so buildSteps() has to run again afterwards.
void AutoApplyController::load() {
    plan_ = store_.loadPlan();
    steps_.clear();
    stepIndex_ = 0;
    const QString id = deviceId();
    mapping_ = store_.loadMapping(id);
    if (plan_) {
        bool filled = false;
        for (const ViaTarget& via : plan_->vias()) {
            if (via.channels.empty()) continue;
            std::vector<int>& entry = mapping_[via.viaId];
            // A stored choice wins over the plan's own channels: a via stored with {2} keeps it
            // when the plan says {3}, while a via with no stored channels takes {3}.
            if (!entry.empty()) continue;
            entry = via.channels;
            filled = true;
        }
        if (filled) store_.saveMapping(id, mapping_);
    }
    const ProcessorProfile* known = profile();
    // Only the presence of a backup matters here, so a built-in profile will do while the real one
    // is unknown. restoreBackup() loads it again and insists on the real profile.
    hasBackup_ = store_.loadBackup(id, known ? *known : ProcessorProfile::sarvik()).has_value();
    notify();
}

// A via with an empty channel list counts as unmapped, just like one with no entry. Without a plan
// the result is empty too, which is why isMappingComplete() tests the plan separately.
std::vector<QString> AutoApplyController::unmappedVias() const {
    std::vector<QString> unmapped;
    if (!plan_) return unmapped;
    for (const ViaTarget& via : plan_->vias()) {
        const auto entry = mapping_.find(via.viaId);
        if (entry == mapping_.end() || entry->second.empty()) unmapped.push_back(via.viaId);
    }
    return unmapped;
}

bool AutoApplyController::isMappingComplete() const {
    return plan_ && !plan_->isEmpty() && unmappedVias().empty();
}

std::vector<UnrecognizedCut> AutoApplyController::unrecognizedCuts() const {
    return plan_ ? plan_->unrecognizedCuts() : std::vector<UnrecognizedCut>{};
}

// buildSteps() repeats the check on unrecognized cuts but not the one on the mapping; a via
// without channels simply yields no writes there.
bool AutoApplyController::canStart() const { return isMappingComplete() && unrecognizedCuts().empty(); }

// Looks through the whole stored mapping, so a via that is no longer in the plan still counts as
// holding its channels.
std::set<int> AutoApplyController::channelsTakenBy(const QString& viaId) const {
    std::set<int> taken;
    for (const auto& [via, channels] : mapping_)
        if (via != viaId) taken.insert(channels.begin(), channels.end());
    return taken;
}

// The new mapping applies in memory even when false is returned, which only says that it could not
// be stored. Built steps are cleared because their writes aim at the old channels.
bool AutoApplyController::setChannelsForVia(const QString& viaId, std::vector<int> channels) {
    std::sort(channels.begin(), channels.end());
    ChannelsByVia next = mapping_;
    next[viaId] = std::move(channels);
    mapping_ = std::move(next);
    const bool stored = store_.saveMapping(deviceId(), mapping_);
    steps_.clear();
    notify();
    return stored;
}

// Compares the plan with the present snapshot and returns only the differences, so an empty list
// means that the step has nothing to change or that there is no snapshot. Nothing is sent here;
// each entry carries a closure that runs later.
PlannedWrites AutoApplyController::planWrites(AutoStepKind kind) const {
    const std::shared_ptr<DeviceControlController>& c = controller_;
    // Zeroing covers the controller's channels whether or not a via is mapped to them. When the
    // plan keeps the gains, gain is left out so that the present values survive.
    if (kind == AutoStepKind::prepare)
        return buildZeroWrites(c, plan_ && plan_->gainsKept() ? keepingTheGain(allZeroedSettings()) : allZeroedSettings());
    PlannedWrites writes;
    if (!plan_ || !c->snapshot()) return writes;
    const ProcessorSnapshot& snapshot = *c->snapshot();
    const QSet<int> unverified = c->unverifiedChannels();
    const AppLocalizations& texts = currentL10n();
    const int count = int(snapshot.channels().size());
    for (const ViaTarget& via : plan_->vias()) {
        const auto entry = mapping_.find(via.viaId);
        if (entry == mapping_.end()) continue;
        for (int index : entry->second) {
            // A stored mapping may name a channel that this processor does not have; it is
            // skipped. With 8 channels only 0 to 7 pass, and the lookup by index must then succeed
            // as well.
            if (index < 0 || index >= count) continue;
            const ChannelState* present = channelAt(snapshot, index);
            if (!present) continue;
            // A channel not confirmed after a failed write gets every target written again.
            const bool confirmed = !unverified.contains(index);
            // The closures in run are called after this function has returned, so they capture the
            // controller pointer, the index and the target by value. For an unconfirmed channel
            // the snapshot's value can't be relied on, so the "from" text says so instead of
            // showing it.
            const auto add = [&](bool differs, QString label, QString from, QString to,
                                 std::function<QCoro::Task<WriteOutcome>()> run) {
                if (confirmed && !differs) return;
                writes.push_back({index, via.viaId, std::move(label), confirmed ? std::move(from) : texts.zeroWriteNotConfirmed(),
                                  std::move(to), std::move(run), std::nullopt, std::nullopt});
            };
            switch (kind) {
                case AutoStepKind::prepare: break;
                case AutoStepKind::gain:
                    if (const auto gain = via.gainDb)
                        add(std::abs(*gain - present->gainDb) > 0.05, texts.zeroWriteGain(), gainWriteText(present->gainDb),
                            gainWriteText(*gain), [c, index, gain] { return c->setGain(index, *gain); });
                    break;
                case AutoStepKind::crossover: {
                    const auto cut = [&](const std::optional<double>& hz, const std::optional<Slope>& slope,
                                         double presentHz, const Slope& presentSlope, const QString& name,
                                         const QString& slopeName, bool high) {
                        // A cut needs both its frequency and its slope; with only one of them
                        // given, neither is written.
                        if (!hz || !slope) return;
                        const double target = *hz;
                        const Slope wanted = *slope;
                        // Off is only the displayed text; the comparison still uses the stored
                        // frequency. A cut that is Off at 80 Hz with a target of 80 Hz therefore
                        // gets the slope write alone. When both are needed, the frequency goes
                        // first, so the slope is switched on at the new frequency.
                        add(std::abs(target - presentHz) > 1.0, name,
                            presentSlope.isOff() ? QStringLiteral("Off") : frequencyText(presentHz), frequencyText(target),
                            [c, index, target, high] { return high ? c->setHpfFreq(index, target) : c->setLpfFreq(index, target); });
                        add(wanted.wire() != presentSlope.wire(), slopeName, presentSlope.label(), wanted.label(),
                            [c, index, wanted, high] {
                                return high ? c->setHpfSlope(index, wanted) : c->setLpfSlope(index, wanted);
                            });
                    };
                    cut(via.hpfHz, via.hpfSlope, present->hpfFreqHz, present->hpfSlope, QStringLiteral("HPF"),
                        applyPick("HPF slope", "Pendiente HPF", "Inclinação HPF"), true);
                    cut(via.lpfHz, via.lpfSlope, present->lpfFreqHz, present->lpfSlope, QStringLiteral("LPF"),
                        applyPick("LPF slope", "Pendiente LPF", "Inclinação LPF"), false);
                    break;
                }
                case AutoStepKind::delay:
                    // Works like gain with a finer limit: 1.250 against 1.253 ms is left alone,
                    // 1.25 against 1.26 is written.
                    if (const auto delay = via.delayMs)
                        add(std::abs(*delay - present->delayMs) > 0.005, QStringLiteral("Delay"), delayWriteText(present->delayMs),
                            delayWriteText(*delay), [c, index, delay] { return c->setDelay(index, *delay); });
                    break;
                case AutoStepKind::polarity: {
                    // Polarity is not optional in the plan, so a via that is not inverted also
                    // turns a channel at 180° back to 0°.
                    const bool inverted = via.polarityInverted;
                    add(inverted != present->polarityInverted, texts.zeroWritePolarity(),
                        polarityText(present->polarityInverted), polarityText(inverted),
                        [c, index, inverted] { return c->setPolarity(index, inverted); });
                    break;
                }
            }
        }
    }
    return writes;
}

// If a requirement is missing, the earlier steps stay untouched. The lists are a preview against
// the present snapshot; moveOn() and applyCurrentStep() plan them again, since the prepare step
// changes the values that later steps start from.
void AutoApplyController::buildSteps() {
    if (!plan_ || !controller_->snapshot() || !profile() || !plan_->unrecognizedCuts().empty()) return;
    std::vector<AutoStep> steps;
    for (AutoStepKind kind : {AutoStepKind::prepare, AutoStepKind::gain, AutoStepKind::crossover, AutoStepKind::delay,
                              AutoStepKind::polarity}) {
        if (kind == AutoStepKind::gain && plan_->gainsKept()) continue;
        steps.push_back({kind, std::make_shared<PlannedWrites>(planWrites(kind)), false});
    }
    steps_ = std::move(steps);
    ++planRevision_;
    stepIndex_ = 0;
    message_.reset();
    restoreIncomplete_ = false;
    notify();
}

// Returns false only when the backup could not be saved. Unconfirmed writes still give true and
// are reported through message_, and so does a call with no current step or while busy.
QCoro::Task<bool> AutoApplyController::applyCurrentStep() {
    if (!currentStep() || busy_) co_return true;
    auto self = shared_from_this();
    busy_ = true;
    message_.reset();
    notify();
    // The backup is taken once, before the first write. Taking it before each step would replace
    // the user's settings with the zeroed ones left by the prepare step. A backup found by load()
    // is kept for the same reason.
    if (!hasBackup_ && controller_->snapshot()) {
        if (!store_.saveBackup(deviceId(), *controller_->snapshot())) {
            busy_ = false;
            message_ = applyPick("The current settings could not be saved as a backup, so nothing was written.",
                            "No se pudo guardar la configuración actual como copia, así que no se escribió nada.",
                            "Não foi possível salvar a configuração atual como cópia, então nada foi escrito.");
            notify();
            co_return false;
        }
        hasBackup_ = true;
    }
    // Planned again against what the processor holds now: an earlier step may have changed it.
    AutoStep& step = steps_[size_t(stepIndex_)];
    *step.writes = planWrites(step.kind);
    ++planRevision_;
    // The step reference may dangle after the await if steps_ is rebuilt, so the shared list and
    // the index are kept instead. The shared pointer also keeps the list alive for the run.
    std::shared_ptr<PlannedWrites> writes = step.writes;
    const size_t index = size_t(stepIndex_);
    std::weak_ptr<AutoApplyController> weak = self;
    auto running = runPlannedWrites(writes, {}, [weak] {
        if (auto me = weak.lock()) me->notify();
    });
    co_await std::move(running);
    // The same list at the same index proves that this is still the step that ran. If the steps
    // were cleared or rebuilt meanwhile, the result is dropped and only busy_ is cleared.
    if (index < steps_.size() && steps_[index].writes == writes) {
        AutoStep& ran = steps_[index];
        // The step counts as done even with failures, so the user can read the message and decide
        // whether to go on.
        ran.done = true;
        const int failed = ran.failedCount();
        if (failed > 0)
            message_ = QString::number(failed) + applyPick(" of ", " de ", " de ") + QString::number(ran.writes->size()) +
                       applyPick(" were not confirmed. Review those channels before moving on.",
                            " no se confirmaron. Revisa esos canales antes de continuar.",
                            " não foram confirmadas. Revise esses canais antes de continuar.");
    }
    busy_ = false;
    notify();
    co_return true;
}

void AutoApplyController::moveOn(bool clearMessage) {
    if (busy_ || !currentStep()) return;
    // The index may reach steps_.size(), which is the finished position seen by isFinished().
    ++stepIndex_;
    if (clearMessage) message_.reset();
    if (stepIndex_ < int(steps_.size())) {
        AutoStep& next = steps_[size_t(stepIndex_)];
        // A step already done keeps its writes and outcomes; one still to run is planned against
        // the current snapshot so that its list is up to date when shown.
        if (!next.done) {
            *next.writes = planWrites(next.kind);
            ++planRevision_;
        }
    }
    notify();
}

// Skipping does not mark the step as done and leaves message_ standing, whereas goToNextStep()
// clears it.
void AutoApplyController::skipCurrentStep() { moveOn(false); }
void AutoApplyController::goToNextStep() { moveOn(true); }

// Without the test for empty steps, index 0 of an empty list would already count as finished.
bool AutoApplyController::isFinished() const { return !steps_.empty() && stepIndex_ >= int(steps_.size()); }

// The channel is taken by value because it has to last across the awaits.
QCoro::Task<bool> AutoApplyController::writeChannelBack(ChannelState b) {
    const std::shared_ptr<DeviceControlController> c = controller_;
    const int i = b.index;
    std::vector<std::function<QCoro::Task<WriteOutcome>()>> writes;
    // With the gains kept, neither the prepare step nor a gain step touches them, so there is
    // nothing to put back.
    if (!(plan_ && plan_->gainsKept())) writes.push_back([c, i, b] { return c->setGain(i, b.gainDb); });
    writes.push_back([c, i, b] { return c->setDelay(i, b.delayMs); });
    writes.push_back([c, i, b] { return c->setPolarity(i, b.polarityInverted); });
    writes.push_back([c, i, b] { return c->setHpfFreq(i, b.hpfFreqHz); });
    writes.push_back([c, i, b] { return c->setHpfSlope(i, b.hpfSlope); });
    writes.push_back([c, i, b] { return c->setLpfFreq(i, b.lpfFreqHz); });
    writes.push_back([c, i, b] { return c->setLpfSlope(i, b.lpfSlope); });
    // Mute goes last, so that a channel silenced by the prepare step is not opened until the other
    // writes have been tried.
    writes.push_back([c, i, b] { return c->setMute(i, b.muted); });
    bool confirmed = true;
    for (const auto& write : writes) {
        auto running = write();
        const WriteOutcome outcome = co_await std::move(running);
        // A single outcome other than ok makes the whole channel unconfirmed: seven ok out of
        // eight still gives false.
        if (outcome != WriteOutcome::ok) confirmed = false;
    }
    co_return confirmed;
}

QCoro::Task<void> AutoApplyController::restoreBackup() {
    if (busy_ || !profile() || !controller_->snapshot()) co_return;
    auto self = shared_from_this();
    const std::optional<ProcessorSnapshot> backup = store_.loadBackup(deviceId(), *profile());
    if (!backup) {
        message_ = applyPick("There is no saved state to restore.", "No hay un estado guardado para restaurar.",
                        "Não há um estado salvo para restaurar.");
        notify();
        co_return;
    }
    busy_ = true;
    message_.reset();
    notify();
    // Covers the awaits below: if one throws, busy_ is cleared and listeners are told.
    BusyGuard guard{busy_, [self] { self->notify(); }};
    QStringList notConfirmed;
    const int channels = profile()->channels;
    for (const ChannelState& channel : backup->channels()) {
        // A channel this model lacks (a backup of another model) cannot be written back.
        bool confirmed = false;
        // The snapshot is tested for every channel because it may disappear while the previous one
        // is being written. Channels that can't be written end up in the unconfirmed list.
        if (channel.index >= 0 && channel.index < channels && controller_->snapshot() &&
            channelAt(*controller_->snapshot(), channel.index)) {
            auto writing = writeChannelBack(channel);
            confirmed = co_await std::move(writing);
        }
        if (!confirmed) notConfirmed << channel.label();
    }
    guard.released = true;
    if (notConfirmed.isEmpty()) {
        // restart() clears message_, so the success text has to be set after it.
        restart();
        message_ = applyPick("Previous state restored to the processor.", "Estado anterior restaurado en el procesador.",
                        "Estado anterior restaurado no processador.");
    } else {
        // The steps keep their progress here, and the stored backup is not removed, so the restore
        // can be repeated.
        restoreIncomplete_ = true;
        message_ = applyPick("Restore not confirmed on: ", "Restauración no confirmada en: ", "Restauração não confirmada em: ") +
                   notConfirmed.join(QStringLiteral(", ")) +
                   applyPick(". The previous settings are still saved to try again.",
                        ". La configuración anterior sigue guardada para intentarlo de nuevo.",
                        ". A configuração anterior continua salva para tentar de novo.");
    }
    busy_ = false;
    notify();
}

// Keeps the planned lists and clears only progress and outcomes; applying a step plans its writes
// afresh.
void AutoApplyController::restart() {
    stepIndex_ = 0;
    restoreIncomplete_ = false;
    for (AutoStep& step : steps_) {
        step.done = false;
        for (PlannedWrite& write : *step.writes) write.outcome.reset();
    }
    message_.reset();
    notify();
}

// Needs a session id to file the outcome under and at least one step that ran, even one with
// failed writes.
bool AutoApplyController::canReportOutcome() const {
    return outbox_ && plan_ && plan_->sessionId() && !plan_->sessionId()->isEmpty() &&
           std::any_of(steps_.begin(), steps_.end(), [](const AutoStep& s) { return s.done; });
}

QCoro::Task<void> AutoApplyController::reportOutcome(std::optional<int> rating, std::optional<QString> comment) {
    if (!canReportOutcome()) co_return;
    auto self = shared_from_this();
    // Plan and outbox are copied before the first await, so a load() in the meantime can't change
    // what is reported.
    const AlignmentPlan plan = *plan_;
    std::shared_ptr<OutcomeOutbox> outbox = outbox_;
    // The processor is read again so that the report carries the values it holds now, not those
    // that were planned. If the read fails, nothing is submitted.
    auto reading = controller_->sync(true);
    const bool read = co_await std::move(reading);
    if (!read || !controller_->snapshot()) {
        message_ = applyPick("Could not read the processor back. The outcome was not sent — reconnect and run the "
                        "automatic mode again.",
                        "No se pudo volver a leer el procesador. El resultado no se envió: vuelve a conectar y ejecuta "
                        "el modo automático de nuevo.",
                        "Não foi possível ler o processador de volta. O resultado não foi enviado — reconecte e execute "
                        "o modo automático de novo.");
        notify();
        co_return;
    }
    nlohmann::json outcome = nlohmann::json::object();
    outcome["appliedPlan"] = plan.toJson();
    outcome["readback"] = processorSnapshotToJson(*controller_->snapshot());
    // A missing rating and a missing or empty comment are left out of the JSON instead of being
    // sent as null.
    if (rating) outcome["technicianRating"] = *rating;
    if (comment && !comment->isEmpty()) outcome["technicianComment"] = comment->toStdString();
    outcome["appliedAt"] = payloadTimestamp(now_()).toStdString();
    auto submitting = outbox->submit(*plan.sessionId(), std::move(outcome));
    co_await std::move(submitting);
}

// Only silences notify(). A running coroutine holds its own shared pointer and carries on with its
// writes.
void AutoApplyController::dispose() { closed_ = true; }

}  // namespace quorvalen
