/*
 * Writes the master gain, the input source and the output routing to the processor and reads each
 * one back, because an acknowledgement alone does not count as success. The public writes hand a
 * body to a lock, masterLock_ for the gain and inputSourceLock_ for both source and routing, and
 * that body runs a sequence of at most three attempts with short waits between them. Values read
 * back go into snapshot_, followed by safeNotify. MasterSession offers the same gain sequences to
 * code that already holds the master turn, one operation at a time, until it is closed.
 */
#include <QDebug>

#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/failure_text.h"

namespace quorvalen {

namespace {
const char* const kSessionClosed =
    "MasterSession usada fora da transação que a criou: a vez já passou para outro escritor e nada aqui está "
    "protegido. Faça o trabalho dentro do corpo de masterTransaction.";
const char* const kSessionBusy =
    "Duas operações ao mesmo tempo na mesma MasterSession: a vez é uma só e elas se intercalariam. Aguarde "
    "(`await`) cada uma antes da próxima.";

}  // namespace

// Master session.

void MasterSession::enter() {
    // Closed is tested before busy, so late use gets the closed message even while an earlier
    // operation is still running. On success busy_ stays set, and read and write clear it
    // themselves once their operation has settled.
    if (!open_) throw StateError(QString::fromUtf8(kSessionClosed));
    if (busy_) throw StateError(QString::fromUtf8(kSessionBusy));
    busy_ = true;
}

QCoro::Task<std::optional<double>> MasterSession::read() {
    enter();
    AsyncSlot<std::optional<double>> reading = slotOf(controller_->readMasterFromDevice());
    // last_ carries only the fact that the operation is over, not its value, so close can wait for
    // a read or a write in the same way.
    last_ = AsyncSlot<Nothing>();
    reading.onDone([done = *last_]() mutable { done.complete(Nothing{}); });
    co_await reading.settled();
    // Cleared before the result is taken, so an error coming out of result() would not leave the
    // session busy.
    busy_ = false;
    co_return reading.result();
}

QCoro::Task<WriteOutcome> MasterSession::write(double db, std::function<bool()> mayWrite) {
    enter();
    // Gives masterLock_ the new value before the sequence starts, so the lock does not keep an
    // earlier target while this one is being written.
    controller_->masterLock_.retarget(db, flow_);
    AsyncSlot<WriteOutcome> writing = slotOf(controller_->writeMasterSequence(db, std::move(mayWrite)));
    last_ = AsyncSlot<Nothing>();
    writing.onDone([done = *last_]() mutable { done.complete(Nothing{}); });
    co_await writing.settled();
    busy_ = false;
    co_return writing.result();
}

QCoro::Task<void> MasterSession::close() {
    // Shut first, so that nothing new can enter while the last operation is awaited. An operation
    // that already entered is allowed to finish, and the session counts as closed only after it
    // has.
    open_ = false;
    if (last_) {
        AsyncSlot<Nothing> last = *last_;
        co_await last.settled();
    }
}

// Master gain.

QCoro::Task<WriteOutcome> DeviceControlController::setMasterGain(double db, AsyncFlow flow) {
    auto self = shared_from_this();
    // The body holds a shared pointer to the controller, which keeps it alive while the lock makes
    // the body wait. It passes an empty mayWrite, so the repeats are not subject to a check here.
    std::function<QCoro::Task<WriteOutcome>(AsyncFlow)> body = [self, db](AsyncFlow) {
        return self->writeMasterSequence(db, {});
    };
    auto running = masterLock_.run<WriteOutcome>(body, db, std::move(flow));
    const WriteOutcome outcome = co_await std::move(running);
    co_return outcome;
}

// Sends the gain up to three times and reads it back up to twice after each send. The result is ok
// on a matching read, failed when the last read got an error, and mismatch when a reply came but
// did not show the value. A reply that cannot be decoded counts as mismatch too, since only a link
// error sets lastFailed.
QCoro::Task<WriteOutcome> DeviceControlController::writeMasterSequence(double db, std::function<bool()> mayWrite) {
    if (closed_ || !codec_ || !snapshot_) co_return WriteOutcome::failed;
    // Asked before anything changes, so a refusal here leaves the snapshot and the flags as they
    // were.
    if (mayWrite && !mayWrite()) co_return WriteOutcome::failed;
    auto self = shared_from_this();
    const double sent = masterAsSent(db);
    beginWrite(true);
    // The snapshot shows the new gain before the device confirms it. It uses the rounded value: if
    // masterTenths gives -123, then -12.3 is shown, sent and compared.
    snapshot_ = snapshot_->withMasterGainDb(sent);
    masterLoweredByZeroing_ = false;
    masterNotProvenDown_ = false;
    safeNotify();

    bool lastFailed = false;
    std::optional<double> lastRead;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (closed_) co_return WriteOutcome::failed;
        // The wait between attempts lets other code run, so permission is asked again before each
        // repeat. A refusal leaves the loop, and the outcome comes from the attempt before it.
        if (attempt > 1 && mayWrite && !mayWrite()) break;
        AsyncSlot<QString> command = slotOf(ask(codec_->setMasterGain(sent), Millis(1200)));
        // The error of the command itself is not examined, because a command whose reply was lost
        // may still have taken effect. The read-back decides.
        co_await command.settled();
        lastFailed = false;
        for (int read = 0; read < 2; ++read) {
            if (read == 1) co_await clock_.sleep(Millis(100));
            AsyncSlot<QString> reply = slotOf(ask(QStringLiteral("X;")));
            co_await reply.settled();
            if (reply.error()) {
                lastFailed = true;
                // An older reading is dropped, so the value adopted after the loop can only come
                // from the latest read.
                lastRead.reset();
                continue;
            }
            lastFailed = false;
            lastRead = ProtocolCodec::decodeMaster(reply.result());
            if (lastRead && ProtocolCodec::isMasterGainAsSent(sent, *lastRead)) {
                if (snapshot_) snapshot_ = snapshot_->withMasterGainDb(*lastRead);
                safeNotify();
                co_return WriteOutcome::ok;
            }
        }
        if (attempt < 3) co_await clock_.sleep(Millis(250));
    }
    // No read matched, so the optimistic value gives way to what the device last reported. Without
    // a usable last reading the snapshot keeps the value that was sent.
    if (lastRead && snapshot_) {
        snapshot_ = snapshot_->withMasterGainDb(*lastRead);
        safeNotify();
    }
    co_return lastFailed ? WriteOutcome::failed : WriteOutcome::mismatch;
}

// Reads the gain once, without a retry, and returns nothing on an error or an undecodable reply.
// In both cases the snapshot is left untouched.
QCoro::Task<std::optional<double>> DeviceControlController::readMasterFromDevice() {
    if (closed_ || !codec_ || !snapshot_) co_return std::nullopt;
    auto self = shared_from_this();
    AsyncSlot<QString> reply = slotOf(ask(QStringLiteral("X;")));
    co_await reply.settled();
    if (reply.error()) {
        qInfo().noquote() << QStringLiteral("device_read_master_failed: ") + failureText(reply.error());
        co_return std::nullopt;
    }
    const std::optional<double> master = ProtocolCodec::decodeMaster(reply.result());
    // snapshot_ is tested again because it may have been dropped while the reply was awaited.
    if (master && snapshot_) {
        snapshot_ = snapshot_->withMasterGainDb(*master);
        safeNotify();
    }
    co_return master;
}

// Input source.

void DeviceControlController::adoptInputSource(std::optional<InputSource> source) {
    if (!snapshot_) return;
    // An empty source is stored as well, so after a failed read the snapshot says the source is
    // unknown instead of showing an old one.
    snapshot_ = snapshot_->withInputSource(source);
    safeNotify();
}

void DeviceControlController::adoptRouting(std::optional<OutputRouting> routing) {
    if (!snapshot_) return;
    snapshot_ = snapshot_->withRouting(std::move(routing));
    safeNotify();
}

// Returns the source found before the switch together with the outcome, so a caller can tell what
// was replaced. The first half is empty when that source could not be read.
QCoro::Task<std::pair<std::optional<InputSource>, WriteOutcome>> DeviceControlController::switchInputSource(
    InputSource source) {
    using Result = std::pair<std::optional<InputSource>, WriteOutcome>;
    if (!snapshot_ || !snapshot_->inputSource()) co_return Result{std::nullopt, WriteOutcome::failed};
    auto self = shared_from_this();
    std::function<QCoro::Task<Result>(AsyncFlow)> body = [self, source](AsyncFlow) -> QCoro::Task<Result> {
        // The same test as before the lock, repeated because the state may have changed while this
        // body waited for its turn.
        if (!self->snapshot_ || !self->snapshot_->inputSource()) co_return Result{std::nullopt, WriteOutcome::failed};
        auto writing = self->writeInputSourceSequence(source);
        const Result result = co_await std::move(writing);
        co_return result;
    };
    auto running = inputSourceLock_.run<Result>(body, source);
    const Result result = co_await std::move(running);
    co_return result;
}

QCoro::Task<WriteOutcome> DeviceControlController::setInputSource(InputSource source) {
    auto switching = switchInputSource(source);
    const auto result = co_await std::move(switching);
    co_return result.second;
}

QCoro::Task<std::pair<std::optional<InputSource>, WriteOutcome>> DeviceControlController::writeInputSourceSequence(
    InputSource source) {
    using Result = std::pair<std::optional<InputSource>, WriteOutcome>;
    if (closed_ || !codec_ || !snapshot_ || !hasInputSource()) co_return Result{std::nullopt, WriteOutcome::failed};
    beginWrite(false);
    auto before = askInputSource(2);
    const std::optional<InputSource> current = co_await std::move(before);
    adoptInputSource(current);
    Result result{current, WriteOutcome::failed};
    if (!current) co_return result;
    // Already on the wanted source, so nothing is sent and the outcome is ok.
    if (*current == source) {
        result.second = WriteOutcome::ok;
    } else {
        bool acknowledgedLast = false;
        std::optional<InputSource> lastRead;
        bool landed = false;
        for (int attempt = 1; attempt <= 3 && !landed; ++attempt) {
            if (closed_) co_return Result{current, WriteOutcome::failed};
            AsyncSlot<QString> sent = slotOf(ask(codec_->setInputSource(source)));
            co_await sent.settled();
            acknowledgedLast = !sent.error() && acknowledged(sent.result());
            auto first = askInputSource(1);
            lastRead = co_await std::move(first);
            // An empty reading also differs from source, so an unreadable reply gets the second
            // look too. That second reading replaces the first only if it could be decoded.
            if (lastRead != source) {
                co_await clock_.sleep(Millis(100));
                auto second = askInputSource(1);
                const std::optional<InputSource> again = co_await std::move(second);
                if (again) lastRead = again;
            }
            if (lastRead == source) {
                adoptInputSource(lastRead);
                landed = true;
            } else if (attempt < 3) {
                co_await clock_.sleep(Millis(250));
            }
        }
        if (landed) {
            result.second = WriteOutcome::ok;
        } else {
            adoptInputSource(lastRead);
            // Mismatch needs both an acknowledged last command and a readable source. If the
            // device answers OK three times but still reports the old source, that is mismatch; if
            // the last command got an error, it is failed.
            result.second = !acknowledgedLast || !lastRead ? WriteOutcome::failed : WriteOutcome::mismatch;
        }
    }
    // Remembers the source that was asked for but not confirmed. A later full sync clears it if it
    // reads that same source.
    if (result.second == WriteOutcome::ok)
        unconfirmedInputSource_.reset();
    else
        unconfirmedInputSource_ = source;
    safeNotify();
    co_return result;
}

// Routing.

QCoro::Task<WriteOutcome> DeviceControlController::setRouting(int channel, RoutingChoice choice) {
    if (!hasRouting()) co_return WriteOutcome::failed;
    auto self = shared_from_this();
    std::function<QCoro::Task<WriteOutcome>(AsyncFlow)> body = [self, channel, choice](AsyncFlow) {
        return self->writeRoutingSequence(channel, choice);
    };
    // Shares the lock with the input source, because the routing is checked and written for the
    // source that is active, and a switch in between would make that check worthless.
    auto running = inputSourceLock_.run<WriteOutcome>(body);
    const WriteOutcome outcome = co_await std::move(running);
    co_return outcome;
}

QCoro::Task<WriteOutcome> DeviceControlController::writeRoutingSequence(int channel, RoutingChoice choice) {
    if (closed_ || !codec_ || !profile_ || !snapshot_) co_return WriteOutcome::failed;
    beginWrite(false);
    auto sourceRead = askInputSource(2);
    const std::optional<InputSource> source = co_await std::move(sourceRead);
    adoptInputSource(source);
    if (!source) co_return WriteOutcome::failed;
    const auto choices = profile_->routingChoicesFor(*source);
    // The permitted choices depend on the source just read from the device, so this test has to
    // come after that read.
    if (std::find(choices.begin(), choices.end(), choice) == choices.end()) co_return WriteOutcome::failed;
    auto routingRead = askRouting(2);
    std::optional<OutputRouting> routing = co_await std::move(routingRead);
    adoptRouting(routing);
    if (!routing) co_return WriteOutcome::failed;
    // True when the reading has the chosen wire for this channel under the source read at the
    // start. An empty reading is never a match.
    const auto landed = [&](const std::optional<OutputRouting>& read) {
        return read && read->wireOf(*source, channel) == choice.wire;
    };
    if (landed(routing)) co_return WriteOutcome::ok;

    bool acknowledgedLast = false;
    std::optional<OutputRouting> lastRead;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (closed_ || !codec_) co_return WriteOutcome::failed;
        AsyncSlot<QString> sent = slotOf(ask(codec_->setRouting(channel, choice.wire)));
        co_await sent.settled();
        acknowledgedLast = !sent.error() && acknowledged(sent.result());
        auto first = askRouting(1);
        lastRead = co_await std::move(first);
        if (!landed(lastRead)) {
            co_await clock_.sleep(Millis(100));
            auto second = askRouting(1);
            std::optional<OutputRouting> again = co_await std::move(second);
            if (again) lastRead = again;
        }
        if (landed(lastRead)) {
            adoptRouting(lastRead);
            // The source is read once more, since the match was judged for the earlier one. If it
            // has changed meanwhile the outcome is mismatch, and if it cannot be read, failed.
            auto after = askInputSource(1);
            const std::optional<InputSource> now = co_await std::move(after);
            adoptInputSource(now);
            if (!now) co_return WriteOutcome::failed;
            co_return *now == *source ? WriteOutcome::ok : WriteOutcome::mismatch;
        }
        if (attempt < 3) co_await clock_.sleep(Millis(250));
    }
    adoptRouting(lastRead);
    co_return !acknowledgedLast || !lastRead ? WriteOutcome::failed : WriteOutcome::mismatch;
}

}  // namespace quorvalen
