/*
 * Writes channel settings and confirms them by reading the matching block back. The setters round
 * the value where the wire needs it, describe the change as a ChannelEdit and pass it to
 * editChannel, which updates snapshot_ at once, sends, compares, repeats and finally corrects the
 * snapshot from the device. The crossover reset and the group mute follow paths of their own,
 * because one command touches four blocks and one block answers for many channels. Throughout,
 * markVerified and markUnverified record for each channel and block whether the device has
 * confirmed the value shown.
 */
#include <QDebug>
#include <cmath>

#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen {

// The value the processor is sent, which its read-back must match. A value without a wire form
// is left as it is: the command builder refuses it.
double DeviceControlController::gainAsSent(double db) const {
    if (!codec_ || std::isnan(db)) return db;
    // Back from whole tenths to decibels: if gainTenths gives -65, the result is -6.5.
    return double(codec_->gainTenths(db)) / 10.0;
}

// Turns the delay into the codec's internal count and back, so the result is a whole number of
// samples expressed in milliseconds.
double DeviceControlController::delayAsSent(double ms) const {
    if (!codec_ || std::isnan(ms)) return ms;
    return codec_->delayMsToInternal(ms) * ProtocolCodec::kMsPerSample;
}

double DeviceControlController::frequencyAsSent(double hz) {
    if (std::isnan(hz)) return hz;
    return double(ProtocolCodec::cutHz(hz));
}

double DeviceControlController::masterAsSent(double db) const {
    if (!codec_ || std::isnan(db)) return db;
    return double(codec_->masterTenths(db)) / 10.0;
}

// Asks for one block and returns one channel out of it, or nothing if the request fails or the
// block is faulty. Only this block goes into the decoder, so the channel's other fields do not
// come from the device and callers must use just the field the block carries.
QCoro::Task<std::optional<ChannelState>> DeviceControlController::readBackChannel(QString block, int channel) {
    AsyncSlot<QString> reply = slotOf(ask(block));
    co_await reply.settled();
    if (reply.error() || !codec_ || !profile_) co_return std::nullopt;
    if (codec_->blockFault(block, reply.result())) co_return std::nullopt;
    const ProcessorSnapshot read = codec_->decodeSnapshot({{block, reply.result()}}).toSnapshot(*profile_);
    co_return read.channel(channel);
}

// Runs the shared path of the single-channel setters: at most three sends, each followed by up to
// two read-backs. The edit supplies how to change, encode, compare and merge its own field, while
// this method owns the timing, the marks and the outcome. The edit is taken by value, so its
// functions live as long as the coroutine.
QCoro::Task<WriteOutcome> DeviceControlController::editChannel(ChannelEdit edit) {
    if (closed_ || !codec_ || !snapshot_) co_return WriteOutcome::failed;
    auto self = shared_from_this();
    // Built once from the current channel, so each attempt sends and compares the same target even
    // if the snapshot changes during the waits.
    const ChannelState wanted = edit.apply(snapshot_->channel(edit.channel));
    beginWrite(true);
    snapshot_ = snapshot_->withChannel(wanted);
    safeNotify();

    bool lastAcknowledged = false;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (closed_) co_return WriteOutcome::failed;
        // The first send needs no permission. Before a repeat the answer is awaited, and an error
        // counts as a refusal, which goes straight to the final read.
        if (attempt > 1 && edit.mayResend) {
            AsyncSlot<bool> answer = slotOf(edit.mayResend());
            co_await answer.settled();
            if (answer.error() || !answer.result()) break;
        }
        AsyncSlot<QString> sent = slotOf(ask(edit.encode(*codec_, wanted)));
        co_await sent.settled();
        const bool sendFailed = bool(sent.error());
        const bool sendAcknowledged = !sendFailed && acknowledged(sent.result());

        // An "OK" whose read-backs are all unreadable confirms nothing: the attempt counts as not acknowledged.
        bool anyReadable = false;
        for (int read = 0; read < 2; ++read) {
            if (read == 1) co_await clock_.sleep(Millis(100));
            // Read back even when the send reported an error, since the command may have reached
            // the device and only its reply been lost.
            auto reading = readBackChannel(edit.block, edit.channel);
            const std::optional<ChannelState> back = co_await std::move(reading);
            if (back && edit.matches(*back, wanted)) {
                markVerified(edit.channel, edit.block);
                safeNotify();
                co_return WriteOutcome::ok;
            }
            anyReadable = anyReadable || back.has_value();
            // The send and the first read both failed, so the second read is skipped and the next
            // attempt starts sooner.
            if (!back && read == 0 && sendFailed) break;
        }
        lastAcknowledged = sendAcknowledged && anyReadable;
        if (attempt < 3) co_await clock_.sleep(Millis(250));
    }

    // One last read, so that the snapshot shows what the device really holds instead of the value
    // that was not confirmed.
    auto finalRead = readBackChannel(edit.block, edit.channel);
    const std::optional<ChannelState> last = co_await std::move(finalRead);
    // Merges only the edited field into the channel as it is now. Other fields may have been
    // changed by other writes during the waits and must not be overwritten.
    if (last && snapshot_)
        snapshot_ = snapshot_->withChannel(edit.merge(snapshot_->channel(edit.channel), *last));
    markUnverified(edit.channel, edit.block);
    safeNotify();
    // An acknowledged last attempt with a readable reply means the device answered but holds
    // something else, hence mismatch. Otherwise it is failed.
    co_return lastAcknowledged ? WriteOutcome::mismatch : WriteOutcome::failed;
}

QCoro::Task<WriteOutcome> DeviceControlController::setGain(int channel, double db, MayResend mayResend) {
    // Rounded before the edit is built, so the snapshot, the command and the comparison work with
    // one number. Otherwise a gain between two steps could never match its read-back.
    const double sent = gainAsSent(db);
    ChannelEdit edit{channel,
                     [sent](const ChannelState& c) { return c.withGainDb(sent); },
                     [channel](const ProtocolCodec& codec, const ChannelState& w) { return codec.setGain(channel, w.gainDb); },
                     QStringLiteral("E;"),
                     [](const ChannelState& read, const ChannelState& w) { return std::abs(read.gainDb - w.gainDb) < 0.05; },
                     [](const ChannelState& c, const ChannelState& read) { return c.withGainDb(read.gainDb); },
                     std::move(mayResend)};
    auto editing = editChannel(std::move(edit));
    co_return co_await std::move(editing);
}

QCoro::Task<WriteOutcome> DeviceControlController::setDelay(int channel, double ms, MayResend mayResend) {
    const double sent = delayAsSent(ms);
    ChannelEdit edit{channel,
                     [sent](const ChannelState& c) { return c.withDelayMs(sent); },
                     [channel](const ProtocolCodec& codec, const ChannelState& w) { return codec.setDelay(channel, w.delayMs); },
                     QStringLiteral("F;"),
                     [](const ChannelState& read, const ChannelState& w) {
                         // The codec makes the comparison here, with the sent delay first and the
                         // read one second.
                         return ProtocolCodec::isDelayAsSent(w.delayMs, read.delayMs);
                     },
                     [](const ChannelState& c, const ChannelState& read) { return c.withDelayMs(read.delayMs); },
                     std::move(mayResend)};
    auto editing = editChannel(std::move(edit));
    co_return co_await std::move(editing);
}

QCoro::Task<WriteOutcome> DeviceControlController::setPolarity(int channel, bool inverted, MayResend mayResend) {
    ChannelEdit edit{channel,
                     [inverted](const ChannelState& c) { return c.withPolarityInverted(inverted); },
                     [channel](const ProtocolCodec& codec, const ChannelState& w) {
                         return codec.setPolarity(channel, w.polarityInverted);
                     },
                     QStringLiteral("J;"),
                     [](const ChannelState& read, const ChannelState& w) { return read.polarityInverted == w.polarityInverted; },
                     [](const ChannelState& c, const ChannelState& read) {
                         return c.withPolarityInverted(read.polarityInverted);
                     },
                     std::move(mayResend)};
    auto editing = editChannel(std::move(edit));
    co_return co_await std::move(editing);
}

// Takes no mayResend, so editChannel repeats the command without asking.
QCoro::Task<WriteOutcome> DeviceControlController::setMute(int channel, bool muted) {
    ChannelEdit edit{channel,
                     [muted](const ChannelState& c) { return c.withMuted(muted); },
                     [channel](const ProtocolCodec& codec, const ChannelState& w) { return codec.setMute(channel, w.muted); },
                     QStringLiteral("K;"),
                     [](const ChannelState& read, const ChannelState& w) { return read.muted == w.muted; },
                     [](const ChannelState& c, const ChannelState& read) { return c.withMuted(read.muted); },
                     {}};
    auto editing = editChannel(std::move(edit));
    co_return co_await std::move(editing);
}

QCoro::Task<WriteOutcome> DeviceControlController::setHpfFreq(int channel, double hz, MayResend mayResend) {
    // The frequency is first brought to the value cutHz settles on, for the same reason as the
    // gain.
    const double sent = frequencyAsSent(hz);
    ChannelEdit edit{channel,
                     [sent](const ChannelState& c) { return c.withHpfFreqHz(sent); },
                     [channel](const ProtocolCodec& codec, const ChannelState& w) {
                         return codec.setHpfFreq(channel, w.hpfFreqHz);
                     },
                     QStringLiteral("N;"),
                     [](const ChannelState& read, const ChannelState& w) {
                         return ProtocolCodec::isCutFrequencyAsSent(w.hpfFreqHz, read.hpfFreqHz);
                     },
                     [](const ChannelState& c, const ChannelState& read) { return c.withHpfFreqHz(read.hpfFreqHz); },
                     std::move(mayResend)};
    auto editing = editChannel(std::move(edit));
    co_return co_await std::move(editing);
}

QCoro::Task<WriteOutcome> DeviceControlController::setLpfFreq(int channel, double hz, MayResend mayResend) {
    const double sent = frequencyAsSent(hz);
    ChannelEdit edit{channel,
                     [sent](const ChannelState& c) { return c.withLpfFreqHz(sent); },
                     [channel](const ProtocolCodec& codec, const ChannelState& w) {
                         return codec.setLpfFreq(channel, w.lpfFreqHz);
                     },
                     QStringLiteral("Q;"),
                     [](const ChannelState& read, const ChannelState& w) {
                         return ProtocolCodec::isCutFrequencyAsSent(w.lpfFreqHz, read.lpfFreqHz);
                     },
                     [](const ChannelState& c, const ChannelState& read) { return c.withLpfFreqHz(read.lpfFreqHz); },
                     std::move(mayResend)};
    auto editing = editChannel(std::move(edit));
    co_return co_await std::move(editing);
}

// A slope is a plain choice, so it needs no rounding and is compared exactly. Like the mute, it is
// repeated without asking.
QCoro::Task<WriteOutcome> DeviceControlController::setHpfSlope(int channel, Slope slope) {
    ChannelEdit edit{channel,
                     [slope](const ChannelState& c) { return c.withHpfSlope(slope); },
                     [channel](const ProtocolCodec& codec, const ChannelState& w) {
                         return codec.setHpfSlope(channel, w.hpfSlope);
                     },
                     QStringLiteral("O;"),
                     [](const ChannelState& read, const ChannelState& w) { return read.hpfSlope == w.hpfSlope; },
                     [](const ChannelState& c, const ChannelState& read) { return c.withHpfSlope(read.hpfSlope); },
                     {}};
    auto editing = editChannel(std::move(edit));
    co_return co_await std::move(editing);
}

QCoro::Task<WriteOutcome> DeviceControlController::setLpfSlope(int channel, Slope slope) {
    ChannelEdit edit{channel,
                     [slope](const ChannelState& c) { return c.withLpfSlope(slope); },
                     [channel](const ProtocolCodec& codec, const ChannelState& w) {
                         return codec.setLpfSlope(channel, w.lpfSlope);
                     },
                     QStringLiteral("R;"),
                     [](const ChannelState& read, const ChannelState& w) { return read.lpfSlope == w.lpfSlope; },
                     [](const ChannelState& c, const ChannelState& read) { return c.withLpfSlope(read.lpfSlope); },
                     {}};
    auto editing = editChannel(std::move(edit));
    co_return co_await std::move(editing);
}

// Sends the reset once, without repeats, and then reads the four crossover blocks to learn the new
// values, as the command itself carries none. The snapshot changes only after all four have been
// read without fault. On any earlier exit the blocks are left marked as unverified.
QCoro::Task<WriteOutcome> DeviceControlController::resetCrossover(int channel) {
    if (!codec_) co_return WriteOutcome::failed;
    auto self = shared_from_this();
    const QStringList blocks{"N;", "O;", "Q;", "R;"};
    // Marked before sending, because from here on the values shown may no longer be those of the
    // device.
    for (const QString& block : blocks) markUnverified(channel, block);
    AsyncSlot<QString> sent = slotOf(ask(codec_->resetCrossover(channel)));
    co_await sent.settled();
    if (sent.error() || !acknowledged(sent.result())) co_return WriteOutcome::failed;
    co_await clock_.sleep(Millis(150));
    std::map<QString, QString> replies;
    for (const QString& block : blocks) {
        AsyncSlot<QString> reply = slotOf(ask(block));
        co_await reply.settled();
        if (reply.error() || !codec_) co_return WriteOutcome::failed;
        if (const auto fault = codec_->blockFault(block, reply.result())) {
            qInfo().noquote() << QStringLiteral("resetCrossover: ") + block + QString::fromUtf8(" ilegível (") + *fault +
                                     QLatin1Char(')');
            // Marked again, since a full sync finishing during the waits clears all the marks.
            markUnverified(channel, block);
            safeNotify();
            co_return WriteOutcome::mismatch;
        }
        replies[block] = reply.result();
    }
    if (!snapshot_) co_return WriteOutcome::failed;
    // Decodes the four replies together, but only the crossover fields are taken from the result.
    // The rest of the channel comes from the current snapshot, as these blocks do not carry it.
    const ChannelState read = codec_->decodeSnapshot(replies).toSnapshot(*profile_).channel(channel);
    snapshot_ = snapshot_->withChannel(snapshot_->channel(channel)
                                           .withHpfFreqHz(read.hpfFreqHz)
                                           .withHpfSlope(read.hpfSlope)
                                           .withLpfFreqHz(read.lpfFreqHz)
                                           .withLpfSlope(read.lpfSlope));
    for (const QString& block : blocks) markVerified(channel, block);
    safeNotify();
    co_return WriteOutcome::ok;
}

// Sets several mutes with one command each and a single read-back of the whole block at the end,
// instead of a read for each channel. There are no repeats and no outcome: channels that could not
// be confirmed are recognised by their unverified mark. The list is taken by value, so it stays
// valid across the waits.
QCoro::Task<void> DeviceControlController::setMutes(std::vector<std::pair<int, bool>> mutes) {
    if (!codec_ || !snapshot_ || mutes.empty()) co_return;
    auto self = shared_from_this();
    const QString block = QStringLiteral("K;");
    beginWrite(true);
    for (const auto& [channel, muted] : mutes) snapshot_ = snapshot_->withChannel(snapshot_->channel(channel).withMuted(muted));
    safeNotify();
    // Used on every failure after the sending has begun. It marks all the requested channels,
    // including those whose command went through, since nothing was read back for them.
    const auto markAll = [&] {
        for (const auto& entry : mutes) markUnverified(entry.first, block);
        safeNotify();
    };
    for (const auto& [channel, muted] : mutes) {
        AsyncSlot<QString> sent = slotOf(ask(codec_->setMute(channel, muted)));
        co_await sent.settled();
        // A link error stops the remaining commands. A reply that is not an acknowledgement does
        // not, because the read at the end settles the matter.
        if (sent.error()) {
            markAll();
            co_return;
        }
    }
    AsyncSlot<QString> reply = slotOf(ask(block));
    co_await reply.settled();
    if (reply.error() || !codec_ || !snapshot_) {
        markAll();
        co_return;
    }
    if (const auto fault = codec_->blockFault(block, reply.result())) {
        qInfo().noquote() << QString::fromUtf8("setMutes: K; ilegível (") + *fault + QLatin1Char(')');
        markAll();
        co_return;
    }
    const auto read = codec_->decodeMutes(reply.result());
    if (!read) {
        markAll();
        co_return;
    }
    // The block holds the flag of each channel, so the snapshot takes over the device's state for
    // the channels that were not in the list too.
    std::vector<ChannelState> channels = snapshot_->channels();
    for (size_t i = 0; i < channels.size() && i < read->size(); ++i) {
        channels[i] = channels[i].withMuted((*read)[i]);
        markVerified(int(i), block);
    }
    // Has to follow the loop above, which marks each channel it covers as verified. If a mute was
    // requested for channel 2 and the reply says it is not muted, the snapshot shows it unmuted
    // and channel 2 becomes unverified.
    for (const auto& [channel, muted] : mutes)
        if (size_t(channel) < read->size() && (*read)[size_t(channel)] != muted) markUnverified(channel, block);
    snapshot_ = snapshot_->copyWith(channels);
    safeNotify();
}

}  // namespace quorvalen
