/*
 * Carries commands to one processor over BLE, one job at a time, and matches incoming lines to the
 * command that asked. request(), requestFullRead() and renewSession() queue for a turn; an
 * exchange then waits out the quiet gap, refuses to send while unasked data is held, writes and
 * waits for its reply. From the other side, onNotified() gives a line to waitingReply_ when a job
 * awaits one, otherwise to unclaimedLines_. Connecting finds the services, turns notifications on
 * and probes the identity. writeGeneration_ changes on connect and disconnect, so a job that slept
 * across either one notices.
 */
#include "screens/device_control/services/ble_processor_link.h"

#include <QDebug>
#include <QMetaObject>

#include "screens/device_control/services/absent_ble_central.h"
#include "screens/device_control/services/ble_call.h"
#include "screens/device_control/codec/protocol_codec.h"

namespace quorvalen {

using platform::BleError;

namespace {
const QString kNotConnected = QStringLiteral("não conectado");

QString noReplyMessage(const QString& command) {
    return QStringLiteral("tempo esgotado aguardando resposta de ") + quoted(command);
}

}  // namespace

// Passes the link's turn on when the job that holds it ends, however it ends.
class BleProcessorLink::TurnRelease {
public:
    explicit TurnRelease(BleProcessorLink* link) : link_(link) {}
    ~TurnRelease() { link_->passTurn(); }
    TurnRelease(const TurnRelease&) = delete;
    TurnRelease& operator=(const TurnRelease&) = delete;

private:
    BleProcessorLink* link_;
};

BleProcessorLink::BleProcessorLink(std::shared_ptr<platform::BleCentral> central, Scheduler& clock)
    : central_(std::move(central)), clock_(clock) {}

std::shared_ptr<BleProcessorLink> BleProcessorLink::create(std::shared_ptr<platform::BleCentral> central,
                                                           Scheduler& clock) {
    if (!central) central = std::make_shared<AbsentBleCentral>();
    return std::shared_ptr<BleProcessorLink>(new BleProcessorLink(std::move(central), clock));
}

bool BleProcessorLink::isConnected() const { return device_ && central_->isConnected(*device_); }

// identity_ can outlast a dropped radio connection until the next connect or disconnect, so it is
// shown only while the central reports the device connected.
std::optional<ProcessorIdentity> BleProcessorLink::identity() const {
    return isConnected() ? identity_ : std::nullopt;
}

bool BleProcessorLink::usable() const { return hasWriteCharacteristic_ && isConnected(); }

void BleProcessorLink::forgetLine() {
    cutter_.reset();
    unclaimedLines_.clear();
}

void BleProcessorLink::onNotified(const QByteArray& bytes) {
    // overflowed() stays true until a reset, so the counts before and after are compared;
    // otherwise one long line would be logged again at each later notification.
    const int overflowsBefore = cutter_.overflows();
    const QStringList lines = cutter_.feed(bytes);
    if (cutter_.overflows() > overflowsBefore)
        qWarning().noquote() << QStringLiteral("ble_link: a reply line passed %1 bytes without its end and was dropped")
                                    .arg(AtFrameCutter::kMaxLineBytes);
    for (const QString& line : lines) {
        lastLineAt_ = clock_.now();
        if (waitingReply_ && !waitingReply_->isDone()) {
            // complete() resumes the waiter synchronously, and a full read may store its next slot
            // in waitingReply_ before the call returns. The old slot is therefore taken out first;
            // a reset afterwards would discard the new one and lose its line.
            AsyncSlot<QString> slot = *waitingReply_;
            waitingReply_.reset();
            slot.complete(line);
        } else {
            unclaimedLines_ << line;
        }
    }
}

// How long the line must still stay quiet before the command may be sent. With a gap of 100 ms and
// 30 ms since the last line, 70 ms are owed; from 100 ms on, nothing. The equalizer gap applies
// only when the previous command and this one are both input equalizer writes.
Millis BleProcessorLink::recoveryDebtAt(Millis t, const QString& command) const {
    if (!lastLineAt_) return Millis(0);
    const Millis gap =
        lastWasInputEqualizerWrite_ && ProtocolCodec::isInputEqualizerWrite(command) ? equalizerQuietGap : quietGap;
    const Millis elapsed = t - *lastLineAt_;
    return elapsed >= gap ? Millis(0) : gap - elapsed;
}

QCoro::Task<void> BleProcessorLink::takeTurn() {
    if (jobRunning_) {
        AsyncSlot<Nothing> turn;
        queue_.push_back(turn);
        co_await turn;
    }
    jobRunning_ = true;
}

// Jobs run in the order they queued. On a handover jobRunning_ stays true, so a request made in
// between joins the queue instead of overtaking. The slot is popped before it is filled because
// the resumed job may finish, and call passTurn() again, inside complete().
void BleProcessorLink::passTurn() {
    if (queue_.empty()) {
        jobRunning_ = false;
        return;
    }
    AsyncSlot<Nothing> next = queue_.front();
    queue_.pop_front();
    next.complete(Nothing{});
}

QCoro::Task<QString> BleProcessorLink::request(QString command, Millis timeout) {
    // Declared before the release object and so destroyed after it: the link is still alive when
    // the turn is passed on. The command is a by-value parameter because the inner coroutines hold
    // references to it across their waits.
    auto self = shared_from_this();
    co_await takeTurn();
    TurnRelease release(this);
    QString result;
    result = co_await exchange(command, timeout);
    co_return result;
}

QCoro::Task<QString> BleProcessorLink::requestFullRead(QString command) {
    auto self = shared_from_this();
    co_await takeTurn();
    TurnRelease release(this);
    QString result;
    result = co_await fullRead(command);
    co_return result;
}

QCoro::Task<void> BleProcessorLink::renewSession() {
    auto self = shared_from_this();
    co_await takeTurn();
    TurnRelease release(this);
    co_await renew();
}

QCoro::Task<void> BleProcessorLink::beginExchange(const QString& command) {
    if (!usable()) throw ProcessorLinkError(kNotConnected);
    // disconnect() does not queue for a turn, so the connection can change while this job sleeps.
    // Comparing generations also catches a disconnect followed by a new connect, which usable()
    // alone would accept.
    const int generation = writeGeneration_;
    const Millis debt = recoveryDebtAt(clock_.now(), command);
    if (debt > Millis(0)) co_await clock_.sleep(debt);
    if (generation != writeGeneration_ || !usable()) throw ProcessorLinkError(kNotConnected);
    // Replies carry no link to their command here, so a leftover line would be taken as the answer
    // to the next one. The held data is logged and cleared and this command fails unsent; a later
    // one can then start in step.
    if (!unclaimedLines_.isEmpty() || !cutter_.unfinished().isEmpty() || cutter_.overflowed()) {
        QString detail = QStringLiteral("device_line_out_of_step: before ") + quoted(command) +
                         QStringLiteral(" the line held [") + unclaimedLines_.join(QStringLiteral(", ")) +
                         QLatin1Char(']');
        if (!cutter_.unfinished().isEmpty())
            detail += QStringLiteral(" and the beginning ") + quoted(cutter_.unfinished());
        if (cutter_.overflowed()) detail += QStringLiteral(" and an overlong line that was dropped");
        qInfo().noquote() << detail + QStringLiteral("; nothing was sent");
        forgetLine();
        throw ProcessorLinkOutOfStep(QStringLiteral("a linha tinha o que ninguém pediu antes de ") + quoted(command));
    }
}

QCoro::Task<void> BleProcessorLink::writeCommand(const QString& command) {
    // Copied because device_ may be reset while the write is in progress.
    const QString remoteId = *device_;
    try {
        AsyncSlot<Nothing> call1 = bleCall([&](platform::BleDone done) {
            central_->writeWithResponse(remoteId, service, writeChar, command.toLatin1(), std::move(done));
        });
        co_await call1;
    } catch (const std::exception& error) {
        // No one will await this slot after the throw, so leaving it would swallow a later line
        // that should count as unclaimed.
        waitingReply_.reset();
        throw ProcessorLinkNoReply(QStringLiteral("a escrita de ") + quoted(command) +
                                   QStringLiteral(" falhou no rádio: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<QString> BleProcessorLink::exchange(const QString& command, Millis timeout) {
    co_await beginExchange(command);
    lastWasInputEqualizerWrite_ = ProtocolCodec::isInputEqualizerWrite(command);
    AsyncSlot<QString> reply;
    // Set before the write, since the reply may arrive before the write itself is reported
    // complete.
    waitingReply_ = reply;
    co_await writeCommand(command);
    auto waiting = waitAtMost(reply, clock_, timeout);
    const std::optional<QString> line = co_await std::move(waiting);
    if (!line) {
        // After a timeout the slot is withdrawn. A reply that comes late then lands in
        // unclaimedLines_, and the next beginExchange() reports it instead of treating it as its
        // own answer.
        if (waitingReply_ && waitingReply_->sameAs(reply)) waitingReply_.reset();
        throw ProcessorLinkNoReply(noReplyMessage(command));
    }
    lastLineAt_ = clock_.now();
    co_return *line;
}

QCoro::Task<QString> BleProcessorLink::fullRead(const QString& command) {
    co_await beginExchange(command);
    lastWasInputEqualizerWrite_ = false;
    // No slot waits during this write; lines that arrive before it completes gather in
    // unclaimedLines_, where collectFullRead() takes them first.
    co_await writeCommand(command);
    const std::optional<QString> text = co_await collectFullRead();
    // The quiet gap counts from the end of the read, even when it brought no line.
    lastLineAt_ = clock_.now();
    if (!text) throw ProcessorLinkNoReply(noReplyMessage(command));
    co_return *text;
}

QCoro::Task<std::optional<QString>> BleProcessorLink::collectFullRead() {
    // One deadline covers the whole read, not each line. When it passes, the lines collected so
    // far are still returned, closed or not; only an empty collection gives none.
    Deadline deadline(clock_, fullReadTimeout);
    FullReadCollector collector;
    while (true) {
        QString line;
        if (!unclaimedLines_.isEmpty()) {
            line = unclaimedLines_.takeFirst();
        } else {
            AsyncSlot<QString> next;
            waitingReply_ = next;
            auto waiting = firstOf(next, deadline.reached);
            const std::optional<QString> got = co_await std::move(waiting);
            if (!got) break;
            line = *got;
        }
        collector.add(line);
        if (collector.isClosed()) break;
    }
    waitingReply_.reset();
    if (collector.isEmpty()) co_return std::nullopt;
    co_return collector.reply();
}

QCoro::Task<void> BleProcessorLink::connect(QString remoteId) {
    auto self = shared_from_this();
    co_await connectDevice(remoteId);
}

QCoro::Task<void> BleProcessorLink::connectDevice(const QString& remoteId) {
    auto self = shared_from_this();
    std::weak_ptr<BleProcessorLink> weak = self;
    identity_.reset();
    forgetLine();
    lastWasInputEqualizerWrite_ = false;

    if (central_->isScanning()) {
        AsyncSlot<Nothing> stopped;
        Subscription watch = central_->watchScanning([stopped](bool scanning) mutable {
            if (!scanning) stopped.complete(Nothing{});
        });
        // Checked again after the watch is in place: a scan that stopped before the watch existed
        // would never fill the slot, and the connect would wait forever.
        if (central_->isScanning()) co_await stopped;
    }

    AsyncSlot<Nothing> call2 = bleCall([&](platform::BleDone done) { central_->connect(remoteId, connectTimeout, std::move(done)); });
    co_await call2;
    // Set as soon as the radio connection stands, so that if a later step fails,
    // disconnectDevice() still knows which device to let go.
    device_ = remoteId;
    AsyncSlot<QList<platform::BleService>> discovered = bleValueCall<QList<platform::BleService>>(
        [&](platform::BleServicesDone done) { central_->discoverServices(remoteId, std::move(done)); });
    services_ = co_await discovered;

    // Points into services_, which must not change while the checks below use it.
    const platform::BleService* processorService = nullptr;
    std::optional<QStringList> deviceInfoCharacteristics;
    for (const auto& found : services_) {
        if (found.uuid.compare(service, Qt::CaseInsensitive) == 0) processorService = &found;
        if (found.uuid.compare(deviceInfoService, Qt::CaseInsensitive) == 0)
            deviceInfoCharacteristics = found.characteristicUuids;
    }
    if (!processorService) throw ProcessorLinkError(QStringLiteral("serviço fff0 não encontrado"));
    const auto hasCharacteristic = [&](const QString& uuid) {
        return processorService->characteristicUuids.contains(uuid, Qt::CaseInsensitive);
    };
    if (!hasCharacteristic(writeChar)) throw std::logic_error("characteristic fff2 missing in service fff0");
    if (!hasCharacteristic(notifyChar)) throw std::logic_error("characteristic fff1 missing in service fff0");
    hasWriteCharacteristic_ = true;
    ++writeGeneration_;

    // Watched before notifications are switched on, so that the first line has a receiver. The
    // weak pointer keeps the watch from holding the link alive.
    notifyWatch_ = central_->watchNotifications(remoteId, service, notifyChar, [weak](const QByteArray& bytes) {
        if (auto link = weak.lock()) link->onNotified(bytes);
    });
    AsyncSlot<Nothing> call3 = bleCall([&](platform::BleDone done) {
        central_->setNotifications(remoteId, service, notifyChar, true, std::move(done));
    });
    co_await call3;
    stateWatch_ = central_->watchConnection(remoteId, [weak](bool connected) {
        auto link = weak.lock();
        if (!link || connected) return;
        // Delivered after the current event-loop step, never inside the call that raised it.
        QMetaObject::invokeMethod(
            link.get(), [weak] { if (auto alive = weak.lock()) emit alive->connectionChanged(false); },
            Qt::QueuedConnection);
    });

    co_await clock_.sleep(Millis(400));

    auto central = central_;
    Scheduler* clock = &clock_;
    // The lambda is a coroutine that reads its captures after suspending, so the function object
    // must outlive each read; probeIdentity() keeps its own copy as a parameter. It holds the
    // central and the clock rather than the link.
    CharacteristicReader reader = [central, clock, remoteId](QString characteristic,
                                                              Millis within) -> QCoro::Task<QByteArray> {
        AsyncSlot<QByteArray> value = bleValueCall<QByteArray>([&](platform::BleReadDone done) {
            central->read(remoteId, deviceInfoService, characteristic, identityBudget, std::move(done));
        });
        auto waiting = waitAtMost(value, *clock, within);
        const std::optional<QByteArray> got = co_await std::move(waiting);
        if (!got) throw std::runtime_error("no answer within the identity budget");
        co_return *got;
    };
    auto probing = probeIdentity(remoteId, deviceInfoCharacteristics, reader, clock_);
    adoptProbedIdentity(co_await std::move(probing));
}

void BleProcessorLink::adoptProbedIdentity(const ProbeResult& probe) {
    identity_ = probe.identity;
    // Device information reads use the radio too, so the next command owes the ordinary quiet gap
    // from now, although no line came in.
    if (probe.usedAir) {
        lastLineAt_ = clock_.now();
        lastWasInputEqualizerWrite_ = false;
    }
}

QCoro::Task<BleProcessorLink::ProbeResult> BleProcessorLink::probeIdentity(
    QString remoteId, std::optional<QStringList> deviceInfoCharacteristics, CharacteristicReader reader,
    Scheduler& clock) {
    if (!deviceInfoCharacteristics) co_return ProbeResult{ProcessorIdentity{remoteId, {}, {}, {}}, false};
    // The reads share one budget: if the model takes half of it, the serial number and firmware
    // have the other half between them. A read that fails leaves its value unset and does not fail
    // the connect.
    const Millis end = clock.now() + identityBudget;
    bool usedAir = false;
    QHash<QString, QByteArray> raw;
    for (const QString& characteristic : {modelChar, serialChar, firmwareChar}) {
        const Millis left = end - clock.now();
        if (left <= Millis(0)) break;
        if (!deviceInfoCharacteristics->contains(characteristic, Qt::CaseInsensitive)) continue;
        usedAir = true;
        try {
            auto reading = reader(characteristic, left);
            raw.insert(characteristic, co_await std::move(reading));
        } catch (const std::exception& error) {
            qInfo().noquote() << QStringLiteral("[BleProcessorLink] 0x180A ") + characteristic +
                                     QStringLiteral(" não respondeu: ") + QString::fromUtf8(error.what());
        }
    }
    co_return ProbeResult{identityFromDeviceInfo(remoteId, raw), usedAir};
}

// Some bytes may be NUL padding: "AB" followed by two NULs gives "AB", while a value of only NULs
// or blanks gives none, the same as one that was not read.
std::optional<QString> BleProcessorLink::deviceInfoText(const QByteArray& raw) {
    QString text = QString::fromUtf8(raw);
    text.remove(QChar(0));
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

ProcessorIdentity BleProcessorLink::identityFromDeviceInfo(const QString& remoteId,
                                                           const QHash<QString, QByteArray>& raw) {
    const auto value = [&](const QString& characteristic) -> std::optional<QString> {
        const auto it = raw.constFind(characteristic);
        return it == raw.constEnd() ? std::nullopt : deviceInfoText(*it);
    };
    return ProcessorIdentity{remoteId, value(modelChar), value(serialChar), value(firmwareChar)};
}

QCoro::Task<void> BleProcessorLink::disconnect() {
    auto self = shared_from_this();
    co_await disconnectDevice();
}

QCoro::Task<void> BleProcessorLink::disconnectDevice() {
    // Done before the first wait, so a job sleeping in beginExchange() cannot write to a
    // connection that is being taken down. Cancelling the state watch early keeps this deliberate
    // disconnect from being announced through it.
    hasWriteCharacteristic_ = false;
    ++writeGeneration_;
    forgetLine();
    stateWatch_.cancel();
    notifyWatch_.cancel();
    std::exception_ptr failure;
    if (device_) {
        const QString remoteId = *device_;
        try {
            AsyncSlot<Nothing> call4 = bleCall([&](platform::BleDone done) {
                central_->setNotifications(remoteId, service, notifyChar, false, std::move(done));
            });
            co_await call4;
        } catch (...) {
        }
        try {
            AsyncSlot<Nothing> call5 = bleCall([&](platform::BleDone done) { central_->disconnect(remoteId, std::move(done)); });
            co_await call5;
        } catch (...) {
            // Kept until the fields below are cleared, so the link counts as disconnected even
            // when the central reports an error. A failure to switch notifications off is ignored,
            // as the disconnect follows anyway.
            failure = std::current_exception();
        }
    }
    device_.reset();
    services_.clear();
    identity_.reset();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> BleProcessorLink::renew() {
    if (!isConnected()) throw ProcessorLinkError(kNotConnected);
    // Copied because disconnectDevice() resets device_, and each attempt needs the id again.
    const QString remoteId = *device_;
    QString lastError;
    for (int attempt = 0; attempt < 3; ++attempt) {
        co_await disconnectDevice();
        // The pauses are 1 s before the first attempt and 8 s before the second and third, up to
        // 17 s besides the connecting itself. The turn is held throughout, so queued requests wait
        // until the renewal ends.
        co_await clock_.sleep(attempt == 0 ? Millis(1000) : Millis(8000));
        try {
            co_await connectDevice(remoteId);
            co_return;
        } catch (const std::exception& error) {
            lastError = QString::fromUtf8(error.what());
        }
    }
    throw ProcessorLinkError(QStringLiteral("não foi possível refazer a conexão: ") + lastError);
}

}  // namespace quorvalen
