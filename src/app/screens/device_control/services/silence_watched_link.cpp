/*
 * Runs requests one at a time over a wrapped link and judges from each outcome whether the line
 * must be renewed or abandoned. A call passes through takeTurn, startJob and requestJob to send;
 * settle then turns the outcome into a reply or a failure, and passTurn starts the next job. Each
 * call's slot sits in pendingRequests_ until it is settled, and the code that takes it out is the
 * one that settles it. The wrapper starts closed: requests are refused until connect succeeds, and
 * again after a drop or disconnect.
 */
#include "screens/device_control/services/silence_watched_link.h"

#include <QDebug>

#include "screens/device_control/codec/protocol_codec.h"
#include "screens/device_control/services/at_frame_cutter.h"

namespace quorvalen {

namespace {
const QString kNotConnected = QStringLiteral("não conectado");
}

SilenceWatchedLink::SilenceWatchedLink(std::shared_ptr<ProcessorLink> link, Scheduler& clock)
    : link_(std::move(link)), clock_(clock) {}

std::shared_ptr<SilenceWatchedLink> SilenceWatchedLink::create(std::shared_ptr<ProcessorLink> link, Scheduler& clock) {
    std::shared_ptr<SilenceWatchedLink> watched(new SilenceWatchedLink(std::move(link), clock));
    std::weak_ptr<SilenceWatchedLink> weak = watched;
    // The wrapper owns the link and the link holds this handler, so a strong pointer here would
    // keep both alive forever. The weak pointer needs an existing shared_ptr, which is why this is
    // not done in the constructor.
    QObject::connect(watched->link_.get(), &ProcessorLink::connectionChanged, watched.get(), [weak](bool connected) {
        if (connected) return;
        if (auto self = weak.lock()) self->announceDrop();
    });
    return watched;
}

bool SilenceWatchedLink::isConnected() const {
    // Closed wins over renewing: a drop reported during a renewal closes the wrapper at once,
    // while a renewal without one still reads as connected.
    if (closedToRequests_) return false;
    if (renewing_) return true;
    return link_->isConnected();
}

std::optional<ProcessorIdentity> SilenceWatchedLink::identity() const {
    if (closedToRequests_) return std::nullopt;
    return link_->identity();
}

QCoro::Task<void> SilenceWatchedLink::stopScan() {
    // Holds the object across the suspension, in case the caller drops its last reference
    // meanwhile; the other coroutines called from outside do the same.
    auto self = shared_from_this();
    co_await link_->stopScan();
}

QCoro::Task<void> SilenceWatchedLink::connect(QString remoteId) {
    auto self = shared_from_this();
    // A disconnect still under way has to finish first, or it could close the connection about to
    // be opened.
    if (pendingDisconnect_) {
        AsyncSlot<Nothing> running = *pendingDisconnect_;
        co_await running.settled();
        pendingDisconnect_.reset();
    }
    auto connecting = link_->connect(remoteId);
    // If connecting fails, the exception leaves here and the wrapper stays closed. Until the last
    // line runs, drops of the wrapped link are not announced either.
    co_await std::move(connecting);
    silenceBudget_ = Millis(0);
    dirtyReason_.reset();
    closedToRequests_ = false;
}

QCoro::Task<void> SilenceWatchedLink::disconnect() {
    auto self = shared_from_this();
    // Closing first fails the waiting callers without making them wait for the disconnect, and a
    // drop signal arriving later finds the wrapper closed and emits nothing.
    closeToRequests();
    co_await disconnectWrapped();
}

QCoro::Task<QString> SilenceWatchedLink::request(QString command, Millis timeout) {
    auto self = shared_from_this();
    auto turn = takeTurn([self, command, timeout](AsyncSlot<QString> slot) {
        return self->requestJob(command, timeout, false, slot);
    });
    QString reply = co_await std::move(turn);
    co_return reply;
}

QCoro::Task<QString> SilenceWatchedLink::requestFullRead(QString command) {
    auto self = shared_from_this();
    auto turn = takeTurn([self, command](AsyncSlot<QString> slot) {
        return self->requestJob(command, kDefaultRequestTimeout, true, slot);
    });
    QString reply = co_await std::move(turn);
    co_return reply;
}

QCoro::Task<void> SilenceWatchedLink::renewSession() {
    auto self = shared_from_this();
    auto turn = takeTurn([self](AsyncSlot<QString> slot) { return self->renewalJob(slot); });
    co_await std::move(turn);
}

QCoro::Task<QString> SilenceWatchedLink::takeTurn(Job job) {
    if (closedToRequests_) throw ProcessorLinkError(kNotConnected);
    AsyncSlot<QString> slot;
    // Registered before its turn comes, so that closing also fails requests that are still queued.
    pendingRequests_.push_back(slot);
    if (turnTaken_) {
        std::weak_ptr<SilenceWatchedLink> weak = weak_from_this();
        turnQueue_.push_back([weak, job, slot] {
            if (auto self = weak.lock()) self->startJob(job, slot);
        });
    } else {
        turnTaken_ = true;
        startJob(job, slot);
    }
    QString reply = co_await slot;
    co_return reply;
}

void SilenceWatchedLink::startJob(Job job, AsyncSlot<QString> slot) {
    auto self = shared_from_this();
    // The lambda captures nothing because it is destroyed right after the call; the parameters
    // live in the coroutine frame until it ends.
    [](std::shared_ptr<SilenceWatchedLink> self, Job job, AsyncSlot<QString> slot) -> QCoro::Task<void> {
        AsyncSlot<Nothing> ran = slotOf(job(slot));
        co_await ran.settled();
        // Covers a job that threw before settling its slot; if the slot is no longer pending, it
        // already has its result.
        if (ran.error() && self->removePending(slot)) slot.fail(ran.error());
        // The turn is passed on whatever the outcome, otherwise turnTaken_ would stay set and
        // later requests would wait forever.
        self->passTurn();
    }(self, std::move(job), std::move(slot));
}

void SilenceWatchedLink::passTurn() {
    if (turnQueue_.empty()) {
        turnTaken_ = false;
        return;
    }
    // turnTaken_ stays true during the handover, so a new request cannot overtake the queue.
    auto next = std::move(turnQueue_.front());
    turnQueue_.pop_front();
    next();
}

bool SilenceWatchedLink::isPending(const AsyncSlot<QString>& slot) const {
    for (const auto& pending : pendingRequests_)
        if (pending.sameAs(slot)) return true;
    return false;
}

bool SilenceWatchedLink::removePending(const AsyncSlot<QString>& slot) {
    for (auto it = pendingRequests_.begin(); it != pendingRequests_.end(); ++it) {
        if (it->sameAs(slot)) {
            pendingRequests_.erase(it);
            return true;
        }
    }
    return false;
}

QCoro::Task<void> SilenceWatchedLink::requestJob(QString command, Millis timeout, bool fullRead,
                                                 AsyncSlot<QString> slot) {
    if (dirtyReason_) {
        auto renewal = renewLine(command, slot);
        const bool renewed = co_await std::move(renewal);
        // The slot needs no answer here: renewWrapped or the closing has already failed it.
        if (!renewed) co_return;
    }
    auto sending = send(command, timeout, fullRead, slot);
    co_await std::move(sending);
}

QCoro::Task<bool> SilenceWatchedLink::renewWrapped(AsyncSlot<QString> slot) {
    renewing_ = true;
    AsyncSlot<Nothing> renewal = slotOf(link_->renewSession());
    co_await renewal.settled();
    renewing_ = false;
    // The wrapper was closed during the renewal, which may have opened the link again, so it is
    // let go once more.
    if (!isPending(slot)) {
        letGo();
        co_return false;
    }
    if (renewal.error()) {
        // Taken out before giveUp, which fails whatever is still pending as not connected; this
        // caller gets the real error.
        removePending(slot);
        giveUp();
        slot.fail(renewal.error());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> SilenceWatchedLink::renewLine(QString command, AsyncSlot<QString> slot) {
    qInfo().noquote() << QStringLiteral("device_link_renewed: ") + *dirtyReason_ +
                             QStringLiteral("; the link is opened again before ") + quoted(command);
    auto renewing = renewWrapped(slot);
    const bool renewed = co_await std::move(renewing);
    if (renewed) dirtyReason_.reset();
    co_return renewed;
}

QCoro::Task<void> SilenceWatchedLink::send(QString command, Millis timeout, bool fullRead, AsyncSlot<QString> slot) {
    AsyncSlot<QString> below;
    if (fullRead)
        below = slotOf(link_->requestFullRead(command));
    else
        below = slotOf(link_->request(command, timeout));
    // A second limit for a wrapped link that does not keep its own: a request of 3000 ms gets 5000
    // ms here. If this limit comes first, settle receives no slot and treats it as a hard
    // time-out.
    Deadline deadline(clock_, timeout + hardTimeoutMargin);
    AsyncSlot<bool> race;
    below.onDone([race]() mutable { race.complete(true); });
    deadline.reached.onDone([race]() mutable { race.complete(false); });
    const bool answered = co_await race;
    settle(command, timeout, fullRead, slot, answered ? std::optional<AsyncSlot<QString>>(below) : std::nullopt);
}

void SilenceWatchedLink::settle(const QString& command, Millis timeout, bool fullRead, AsyncSlot<QString> slot,
                                std::optional<AsyncSlot<QString>> below) {
    // Closed in the meantime: the caller already has its failure and a late outcome is dropped.
    if (!isPending(slot)) return;
    if (below && !below->error()) {
        const QString reply = below->result();
        // Even a wrong reply proves that the other side answers, so the count of silence starts
        // over.
        silenceBudget_ = Millis(0);
        const bool inStep =
            fullRead ? FullReadCollector::isWholeReply(reply) : ProtocolCodec::isReplyInStep(command, reply);
        // The caller still receives this reply; the renewal waits until the next request.
        if (!inStep) dirtyReason_ = quoted(command) + QStringLiteral(" was answered ") + quoted(reply.trimmed());
        removePending(slot);
        slot.complete(reply);
        return;
    }

    const bool hardTimeout = !below;
    const std::exception_ptr failure =
        hardTimeout ? std::make_exception_ptr(ProcessorLinkError(QStringLiteral("tempo esgotado: o link não devolveu ") +
                                                                 quoted(command)))
                    : below->error();
    // Rethrown only to sort by type. Failures of other types leave dirtyReason_ as it was.
    try {
        std::rethrow_exception(failure);
    } catch (const ProcessorLinkOutOfStep&) {
        dirtyReason_ = quoted(command) + QStringLiteral(" found the line holding a stray reply");
    } catch (const ProcessorLinkNoReply&) {
        if (!ProtocolCodec::isMasterGainWrite(command)) dirtyReason_ = quoted(command) + QStringLiteral(" went unanswered");
    } catch (...) {
    }
    removePending(slot);
    if (hardTimeout) {
        giveUp();
    } else {
        // The ceiling is twice the default time-out, so two default requests failing in a row end
        // the connection, while a reply between them resets the sum.
        silenceBudget_ += timeout;
        if (silenceBudget_ >= silenceCeiling) giveUp();
    }
    slot.fail(failure);
}

QCoro::Task<void> SilenceWatchedLink::renewalJob(AsyncSlot<QString> slot) {
    auto renewing = renewWrapped(slot);
    const bool renewed = co_await std::move(renewing);
    if (!renewed) co_return;
    removePending(slot);
    silenceBudget_ = Millis(0);
    dirtyReason_.reset();
    slot.complete(QString());
}

void SilenceWatchedLink::giveUp() {
    announceDrop();
    // Not awaited: the running disconnect stays in pendingDisconnect_, where connect waits for it.
    disconnectWrapped();
}

void SilenceWatchedLink::announceDrop() {
    if (closedToRequests_) return;
    // Closed before the signal goes out, so its receivers see isConnected() as false and a second
    // drop stops at the check above.
    closeToRequests();
    emit connectionChanged(false);
}

void SilenceWatchedLink::closeToRequests() {
    closedToRequests_ = true;
    turnQueue_.clear();
    // The list is emptied before the slots fail, because a caller resumed by its failure may come
    // back into this object.
    auto pending = std::exchange(pendingRequests_, {});
    for (auto& slot : pending) slot.failWith(ProcessorLinkError(kNotConnected));
}

AsyncSlot<Nothing> SilenceWatchedLink::disconnectWrapped() {
    // A disconnect that already ended is not reused: a connect that ran on past it opened the link again.
    if (!pendingDisconnect_ || pendingDisconnect_->isDone()) pendingDisconnect_ = slotOf(link_->disconnect());
    return *pendingDisconnect_;
}

void SilenceWatchedLink::letGo() {
    // If a connect has succeeded since, the link is in use again and must stay open.
    if (closedToRequests_) slotOf(link_->disconnect());
}

}  // namespace quorvalen
