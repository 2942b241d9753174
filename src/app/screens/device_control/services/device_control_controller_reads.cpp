/*
 * Reads the processor's state into snapshot_, either whole or a part at a time. A full sync
 * collects the raw reply of every block, then source and routing where they exist, and replaces
 * the snapshot in one step only when everything needed has arrived. The full sync and the shorter
 * mute and polarity reads note writeCount_ at the start and throw their result away if it has
 * moved, so a reading never overwrites a newer write. Source and routing share one retry helper,
 * and the full text reading runs under its own lock.
 */
#include <QDebug>

#include "screens/device_control/services/device_control_controller.h"
#include "screens/device_control/services/failure_text.h"
#include "screens/device_control/services/device_control_texts.h"
#include "screens/device_control/services/at_frame_cutter.h"

namespace quorvalen {

namespace {
// In the order they are asked: mutes, gains, high-pass frequency and slope, low-pass frequency and
// slope, delays, polarities and master gain. Each good reply adds one to progress_ in a foreground
// sync, so a complete pass ends at 9.
const QStringList kBlocks{"K;", "E;", "N;", "O;", "Q;", "R;", "F;", "J;", "X;"};


// Raised when a block stayed unreadable; carries the block and the fault.
struct UnreadableBlock {
    QString block;
    QString fault;
};
}  // namespace

// Holds the controller alive for as long as runSync is suspended. The result is true only when the
// snapshot was replaced, so false does not always mean an error.
QCoro::Task<bool> DeviceControlController::sync(bool background) {
    auto self = shared_from_this();
    auto running = runSync(background);
    const bool replaced = co_await std::move(running);
    co_return replaced;
}

QCoro::Task<bool> DeviceControlController::runSync(bool background) {
    if (!codec_) co_return false;
    // Taken before the first wait, so that a write starting at any point of the sync is noticed at
    // the end.
    const int writesAtStart = writeCount_;
    if (!background) {
        progress_ = 0;
        set(std::nullopt, DeviceControlStep::syncing);
    }
    std::map<QString, QString> replies;
    std::exception_ptr failure;
    std::optional<UnreadableBlock> unreadable;

    for (const QString& block : kBlocks) {
        std::optional<QString> good;
        QString fault;
        // Two tries per block, 300 ms apart. What the second try meets decides the kind of
        // failure: a link error ends up in failure, a reply that arrives but is faulty makes the
        // block unreadable.
        for (int attempt = 1; attempt <= 2 && !good && !failure; ++attempt) {
            AsyncSlot<QString> reply = slotOf(ask(block));
            co_await reply.settled();
            if (reply.error()) {
                if (attempt == 2) {
                    failure = reply.error();
                    break;
                }
                co_await clock_.sleep(Millis(300));
                continue;
            }
            const auto blockFault = codec_->blockFault(block, reply.result());
            if (!blockFault) {
                good = reply.result();
            } else {
                fault = *blockFault;
                if (attempt == 1) co_await clock_.sleep(Millis(300));
            }
        }
        if (failure) break;
        if (!good) {
            unreadable = UnreadableBlock{block, fault};
            break;
        }
        replies[block] = *good;
        if (!background) {
            ++progress_;
            safeNotify();
        }
    }

    if (unreadable) {
        qInfo().noquote() << QStringLiteral("device_sync_failed: ") + unreadable->block + QString::fromUtf8(" ilegível (") +
                                 unreadable->fault + QLatin1Char(')');
        // A background sync reports nothing to the user. It only logs, and the current step and
        // snapshot stay as they are.
        if (!background) set(device_control_texts::blockCorrupted(unreadable->block), DeviceControlStep::error);
        co_return false;
    }

    std::optional<InputSource> source;
    std::optional<OutputRouting> routing;
    bool sourceRead = false;
    // A background sync asks for the source only if the snapshot already knows one. An unreadable
    // source does not fail the sync as long as the link is up; the known value is kept further
    // down.
    if (!failure && hasInputSource() && !(background && (!snapshot_ || !snapshot_->inputSource()))) {
        auto asking = askInputSource(2);
        source = co_await std::move(asking);
        sourceRead = source.has_value();
        if (!source && !link_->isConnected())
            failure = std::make_exception_ptr(ProcessorLinkError(QString::fromUtf8("não conectado")));
    }
    // Routing is asked only after the source was read in this same pass, not on the strength of a
    // remembered source.
    if (!failure && hasRouting() && sourceRead && !(background && (!snapshot_ || !snapshot_->routing()))) {
        auto asking = askRouting(2);
        routing = co_await std::move(asking);
        if (!routing && !link_->isConnected())
            failure = std::make_exception_ptr(ProcessorLinkError(QString::fromUtf8("não conectado")));
    }

    if (failure) {
        if (background) {
            qInfo().noquote() << QStringLiteral("device_sync_failed (background): ") + failureText(failure);
        } else {
            set(device_control_texts::human(failure), DeviceControlStep::error);
        }
        co_return false;
    }

    // Values that were skipped or unreadable are carried over, since the new snapshot would
    // otherwise lose them.
    if (!source && snapshot_) source = snapshot_->inputSource();
    if (!routing && snapshot_) routing = snapshot_->routing();

    // A write began during the sync, so the replies may mix values from before and after it. They
    // are dropped, and a foreground sync still returns to ready because nothing failed.
    if (writeCount_ != writesAtStart) {
        if (!background) set(std::nullopt, DeviceControlStep::ready);
        co_return false;
    }
    snapshot_ = codec_->decodeSnapshot(replies).toSnapshot(*profile_).withInputSource(source).withRouting(routing);
    // The device now reports the source that an earlier switch could not confirm, so the mark is
    // no longer needed.
    if (source && unconfirmedInputSource_ == source) unconfirmedInputSource_.reset();
    // Each block was just read afresh, so no channel has a doubtful value left.
    unverified_.clear();
    if (background)
        safeNotify();
    else
        set(std::nullopt, DeviceControlStep::ready);
    co_return true;
}

// Asks up to tries times and returns the first reply that decodes. A link error and an undecodable
// reply each use up one try, but only the error is logged. With tries at 2 there are at most two
// requests and one 250 ms wait, as nothing is waited for after the last.
template <typename T>
QCoro::Task<std::optional<T>> DeviceControlController::askDecoded(QString command, int tries, QString failureTag,
                                                                  std::function<std::optional<T>(const QString&)> decode) {
    for (int attempt = 1; attempt <= tries; ++attempt) {
        AsyncSlot<QString> reply = slotOf(ask(command, Millis(1200)));
        co_await reply.settled();
        if (reply.error()) {
            qInfo().noquote() << failureTag + failureText(reply.error());
        } else if (auto value = decode(reply.result())) {
            co_return value;
        }
        if (attempt < tries) co_await clock_.sleep(Millis(250));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<InputSource>> DeviceControlController::askInputSource(int tries) {
    auto asking = askDecoded<InputSource>(QStringLiteral("S;"), tries, QStringLiteral("device_read_input_source_failed: "),
                                          [](const QString& reply) { return ProtocolCodec::decodeInputSource(reply); });
    std::optional<InputSource> source = co_await std::move(asking);
    co_return source;
}

QCoro::Task<std::optional<OutputRouting>> DeviceControlController::askRouting(int tries) {
    auto self = shared_from_this();
    auto asking = askDecoded<OutputRouting>(QStringLiteral("L;"), tries, QStringLiteral("device_read_routing_failed: "),
                                            [self](const QString& reply) {
                                                // The codec may be gone by the time a reply arrives.
                                                // In that case the reply counts as undecodable.
                                                return self->codec_ ? self->codec_->decodeRouting(reply) : std::nullopt;
                                            });
    std::optional<OutputRouting> routing = co_await std::move(asking);
    co_return routing;
}

QCoro::Task<bool> DeviceControlController::syncMutes() {
    auto self = shared_from_this();
    auto reading = syncFlags(true);
    const bool done = co_await std::move(reading);
    co_return done;
}

QCoro::Task<bool> DeviceControlController::syncPolarities() {
    auto self = shared_from_this();
    auto reading = syncFlags(false);
    const bool done = co_await std::move(reading);
    co_return done;
}

// One request without a retry: mutes from K; or polarities from J;. On any failure the snapshot
// and the verified marks stay as they were, so a caller can simply try again later.
QCoro::Task<bool> DeviceControlController::syncFlags(bool mutes) {
    if (!codec_ || !snapshot_) co_return false;
    const int writesAtStart = writeCount_;
    const QString block = mutes ? QStringLiteral("K;") : QStringLiteral("J;");
    AsyncSlot<QString> reply = slotOf(ask(block));
    co_await reply.settled();
    if (reply.error()) {
        qInfo().noquote() << (mutes ? QStringLiteral("device_sync_mutes_failed: ")
                                    : QStringLiteral("device_sync_polarities_failed: ")) +
                                 failureText(reply.error());
        co_return false;
    }
    const auto flags = mutes ? codec_->decodeMutes(reply.result()) : codec_->decodePolarities(reply.result());
    // Checked after the wait: a write in the meantime makes these flags older than the snapshot.
    if (!flags || !snapshot_ || writeCount_ != writesAtStart) co_return false;
    std::vector<ChannelState> channels = snapshot_->channels();
    // Stops at the shorter of the two lists. Channels the reply does not cover keep their flag and
    // their mark.
    for (size_t i = 0; i < channels.size() && i < flags->size(); ++i) {
        channels[i] = mutes ? channels[i].withMuted((*flags)[i]) : channels[i].withPolarityInverted((*flags)[i]);
        markVerified(int(i), block);
    }
    snapshot_ = snapshot_->copyWith(channels);
    safeNotify();
    co_return true;
}

QCoro::Task<std::optional<QString>> DeviceControlController::readFullReading() {
    auto self = shared_from_this();
    // Remembered at the time of the call. The body compares it once its turn comes, so a request
    // that waited past a change of session returns nothing without touching the link.
    const int session = inputEqualizerSession_;
    std::function<QCoro::Task<std::optional<QString>>(AsyncFlow)> body =
        [self, session](AsyncFlow) -> QCoro::Task<std::optional<QString>> {
        if (self->closed_ || !self->link_->isConnected() || session != self->inputEqualizerSession_)
            co_return std::nullopt;
        AsyncSlot<QString> reply = slotOf(self->link_->requestFullRead(ProtocolCodec::kFullRead));
        co_await reply.settled();
        if (reply.error()) {
            qInfo().noquote() << QStringLiteral("device_read_input_equalizer_failed: ") + failureText(reply.error());
            co_return std::nullopt;
        }
        // A partial text is refused here, so the caller gets either a whole reply or nothing.
        if (!FullReadCollector::isWholeReply(reply.result())) co_return std::nullopt;
        co_return reply.result();
    };
    auto running = inputEqualizerLock_.run<std::optional<QString>>(body, QStringLiteral("full read"));
    std::optional<QString> text = co_await std::move(running);
    co_return text;
}

}  // namespace quorvalen
