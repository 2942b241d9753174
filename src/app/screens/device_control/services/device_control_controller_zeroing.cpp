/*
 * Brings a connected processor to a neutral state: input equalizer gains, output gains and output
 * delays at 0, no inverted polarity, and the master at its minimum. Unless a full read finds those
 * values at zero already, the sequence inside one master transaction first gets the master down,
 * then writes the equalizer, the outputs and the polarities, and ends with a second full read. One
 * ZeroGates object is shared by the steps after the master, so a refusal in one step also stops
 * the later ones. The result is judged from the two reads combined with the write outcomes, not
 * from the writes alone.
 */
#include <QDebug>

#include "screens/device_control/services/device_control_controller.h"

namespace quorvalen {

namespace {
constexpr double kMasterMinimumDb = -53.0;
// These strings are also the keys under which zeroOutputs stores its outcomes. A different
// spelling would make the lookup in judgeZeroing miss, and a failed write would then look like one
// that was never needed.
const QStringList kZeroBlocks{"E;", "F;", "J;"};

// A reading of -60.0 passes through the first test; a reading near -53.0 is left to the codec's
// comparison, so a decoded value need not equal the constant exactly.
bool atOrBelowMinimum(double db) {
    return db < kMasterMinimumDb || ProtocolCodec::isMasterGainAsSent(kMasterMinimumDb, db);
}

bool delayAtZero(double ms) { return ProtocolCodec::isDelayAsSent(0.0, ms); }

// Removes the sections that zeroing changes on purpose, so that the before and after comparison
// lists only side effects. The master section X is added back by judgeZeroing when it is not where
// zeroing left it.
std::vector<FullReadSection> unwritten(const std::vector<FullReadSection>& sections) {
    std::vector<FullReadSection> kept;
    for (const auto& section : sections)
        if (section.name != "X" && section.name != "E" && section.name != "F" && section.name != "J")
            kept.push_back(section);
    return kept;
}
}  // namespace

QString outputZeroingText(OutputZeroing value) {
    return QStringLiteral("OutputZeroing.") +
           (value == OutputZeroing::zeroed ? QStringLiteral("zeroed") : QStringLiteral("notConfirmed"));
}

QString masterZeroingText(MasterZeroing value) {
    // Indexed by the enum's integer value, so the order here must follow the declaration of
    // MasterZeroing.
    static const char* const names[] = {"atMinimumAlready", "lowered", "notConfirmed", "rose"};
    return QStringLiteral("MasterZeroing.") + QLatin1String(names[static_cast<int>(value)]);
}

// The stop and not-proven-down flags shared by every gate of one zeroing.
struct DeviceControlController::ZeroGates {
    // Both pointers are borrowed. The controller is kept alive by the shared pointer held in
    // zeroProcessor, and the master session must outlive the last gate call.
    DeviceControlController* controller;
    MasterSession* master;
    MaySend mayContinue;
    int session;
    // Latches: once true it stays true for the rest of the run, and every later gate call answers
    // no without asking the caller again.
    bool stop = false;
    // Set only when a level was about to be raised and the master could not be shown at its
    // minimum. judgeZeroing reports it as rose.
    bool notProvenDown = false;

    // Checks the latch, then the session, then the caller's own callback. An error from the
    // callback counts as a no.
    QCoro::Task<bool> mayKeepSending() {
        if (stop) co_return false;
        if (!controller->maySendInSession(session)) {
            stop = true;
            co_return false;
        }
        AsyncSlot<bool> answer = slotOf(mayContinue());
        co_await answer.settled();
        const bool yes = !answer.error() && answer.result();
        if (!yes) stop = true;
        co_return yes;
    }

    // Stricter gate for writes that make the output louder. It reads the master from the device
    // each time instead of relying on the earlier lowering, and a missing reading is treated like
    // one that is too high.
    QCoro::Task<bool> mayRaiseLevel() {
        auto asking = mayKeepSending();
        const bool keep = co_await std::move(asking);
        if (!keep) co_return false;
        auto reading = master->read();
        const std::optional<double> db = co_await std::move(reading);
        if (!db || !atOrBelowMinimum(*db)) {
            stop = true;
            notProvenDown = true;
            co_return false;
        }
        co_return true;
    }
};

// The equalizer description may come from the device or from the profile, but one of them must
// exist. The last condition refuses a second run while one is in progress.
bool DeviceControlController::canZeroProcessor() const {
    return !closed_ && codec_ && snapshot_ && (inputEqualizerSpec_ || (profile_ && profile_->inputEqualizer)) &&
           !isZeroingProcessor_;
}

// The flag alone is not enough: as soon as the snapshot shows the master away from the minimum,
// this turns false although the flag is still set.
bool DeviceControlController::isMasterDownFromZeroing() const {
    return masterLoweredByZeroing_ && codec_ && snapshot_ &&
           ProtocolCodec::isMasterGainAsSent(kMasterMinimumDb, snapshot_->masterGainDb());
}

QCoro::Task<ProcessorZeroing> DeviceControlController::zeroProcessor(MaySend mayContinue) {
    if (!codec_ || !canZeroProcessor()) co_return ProcessorZeroing{};
    // Keeps the controller alive across the suspensions below, even if its other owners let go of
    // it meanwhile.
    auto self = shared_from_this();
    isZeroingProcessor_ = true;
    // These three flags describe the latest run only, so they are cleared before listeners are
    // told that a new one has begun.
    lastZeroingIncomplete_ = false;
    masterLoweredByZeroing_ = false;
    masterNotProvenDown_ = false;
    safeNotify();
    std::function<QCoro::Task<ProcessorZeroing>(MasterSession&)> body = [self, mayContinue](MasterSession& master) {
        return self->zeroingSequence(master, mayContinue);
    };
    // Waiting for the slot to settle, rather than awaiting the task directly, lets the busy flag
    // be cleared and listeners be notified before the outcome is taken, also when the run ended in
    // an error.
    AsyncSlot<ProcessorZeroing> ran = slotOf(masterTransaction<ProcessorZeroing>(body));
    co_await ran.settled();
    if (!ran.error()) lastZeroingIncomplete_ = !ran.result().isDone();
    isZeroingProcessor_ = false;
    safeNotify();
    co_return ran.result();
}

// Reads the equalizer gains and the other sections together under the equalizer lock. The session
// is compared before and after the request, because it can change while the coroutine is
// suspended; a reading from an old session is discarded.
QCoro::Task<std::optional<EqualizerReading>> DeviceControlController::readWholeDevice(int session) {
    auto self = shared_from_this();
    std::function<QCoro::Task<std::optional<EqualizerReading>>(AsyncFlow)> body =
        [self, session](AsyncFlow) -> QCoro::Task<std::optional<EqualizerReading>> {
        if (self->closed_ || session != self->inputEqualizerSession_) co_return std::nullopt;
        auto asking = self->askInputEqualizer(session, 2, std::nullopt);
        const std::optional<EqualizerReading> reading = co_await std::move(asking);
        self->adoptInputEqualizer(reading ? std::optional(reading->gains) : std::nullopt, session);
        if (!reading || session != self->inputEqualizerSession_ || !self->codec_) co_return std::nullopt;
        // One unreadable block rejects the whole reading, so zeroing never decides on partly
        // decoded data. The equalizer gains have been adopted by then.
        if (const auto fault = self->codec_->blockSectionsFault(reading->outside)) {
            qInfo().noquote() << QStringLiteral("device_zero_full_read_unreadable: ") + *fault;
            co_return std::nullopt;
        }
        co_return reading;
    };
    auto running = inputEqualizerLock_.run<std::optional<EqualizerReading>>(body, QStringLiteral("read"));
    const std::optional<EqualizerReading> reading = co_await std::move(running);
    co_return reading;
}

QCoro::Task<ProcessorZeroing> DeviceControlController::zeroingSequence(MasterSession& master, MaySend mayContinue) {
    if (closed_) co_return ProcessorZeroing{};
    lastWriteAt_ = clock_.now();
    const int session = inputEqualizerSession_;
    const int writesBefore = writeCount_;
    auto readingBefore = readWholeDevice(session);
    const std::optional<EqualizerReading> before = co_await std::move(readingBefore);
    if (!before || !codec_) co_return ProcessorZeroing{};
    const auto channels = codec_->decodeGainDelayPolarity(before->outside);
    if (!channels) co_return ProcessorZeroing{};

    bool allZero = std::all_of(before->gains.begin(), before->gains.end(), [](int g) { return g == 0; });
    for (const auto& channel : *channels)
        allZero = allZero && channel.gainDb == 0.0 && delayAtZero(channel.delayMs) && !channel.polarityInverted;
    // Nothing needs writing, so the master is not lowered and the first reading also serves as the
    // second. It is passed on only if no write was counted since the start; otherwise it may be
    // outdated and nothing is confirmed.
    if (allZero)
        co_return judgeZeroing(writeCount_ == writesBefore ? before : std::nullopt, *before, {}, std::nullopt,
                               std::nullopt, false);

    // Shared ownership, because the gate callbacks handed to the write methods copy this pointer
    // and must all see the same stop flag.
    auto gates = std::make_shared<ZeroGates>(ZeroGates{this, &master, mayContinue, session});
    auto first = gates->mayKeepSending();
    const bool mayStart = co_await std::move(first);
    if (!mayStart) co_return ProcessorZeroing{};

    // The master goes to its minimum before anything else, or is proven to be there.
    MasterZeroing masterResult = MasterZeroing::notConfirmed;
    const std::optional<double> masterBefore = codec_->decodeFullReadMaster(before->outside);
    // No write is made here, so masterLoweredByZeroing_ stays false and isMasterDownFromZeroing
    // does not credit this run with the low master.
    if (masterBefore && atOrBelowMinimum(*masterBefore)) {
        masterResult = MasterZeroing::atMinimumAlready;
    } else if (maySendInSession(session)) {
        auto lowering = master.write(kMasterMinimumDb);
        const WriteOutcome lowered = co_await std::move(lowering);
        if (lowered == WriteOutcome::ok) {
            masterLoweredByZeroing_ = true;
            masterResult = MasterZeroing::lowered;
        }
    }
    // Reached when the write was not confirmed or the session could no longer send. No other block
    // is written, since raising a negative gain with the master up would be audible.
    if (masterResult == MasterZeroing::notConfirmed) {
        masterNotProvenDown_ = true;
        ProcessorZeroing result;
        for (size_t i = 0; i < channels->size(); ++i) result.outputs[int(i)] = OutputZeroing::notConfirmed;
        result.master = MasterZeroing::notConfirmed;
        co_return result;
    }

    std::optional<InputEqualizerWrite> equalizer;
    // The optional stays empty both when the equalizer is flat and when the gate refuses.
    // judgeZeroing then goes by the final gains alone.
    const bool equalizerFlat = std::all_of(before->gains.begin(), before->gains.end(), [](int g) { return g == 0; });
    if (!equalizerFlat) {
        auto asking = gates->mayKeepSending();
        const bool keep = co_await std::move(asking);
        if (keep) {
            auto zeroing = zeroInputEqualizer([gates] { return gates->mayKeepSending(); });
            equalizer = co_await std::move(zeroing);
            // After these outcomes the device state is in doubt, so the latch is set and
            // zeroOutputs gets a no at its first gate. The final read still takes place.
            if (*equalizer == InputEqualizerWrite::changedSomethingElse ||
                *equalizer == InputEqualizerWrite::changedOutsideEqualizer || *equalizer == InputEqualizerWrite::failed)
                gates->stop = true;
        }
    }

    auto writing = zeroOutputs(*channels, gates);
    const ZeroOutcomes outcomes = co_await std::move(writing);

    // A write counted during the read could leave the reading a mix of old and new values. It is
    // then dropped, and no output is reported as zeroed.
    const int writesBeforeAfter = writeCount_;
    auto readingAfter = readWholeDevice(session);
    std::optional<EqualizerReading> after = co_await std::move(readingAfter);
    if (writeCount_ != writesBeforeAfter) after.reset();
    co_return judgeZeroing(after, *before, outcomes, equalizer, masterResult, gates->notProvenDown);
}

// Writes gain and delay channel by channel, then the polarities together in one transaction.
// Values already at zero are skipped, so a missing entry in the outcomes means that no write was
// made.
QCoro::Task<DeviceControlController::ZeroOutcomes> DeviceControlController::zeroOutputs(
    std::vector<GainDelayPolarity> channels, std::shared_ptr<ZeroGates> gates) {
    ZeroOutcomes outcomes;
    const MayResend keepSending = [gates] { return gates->mayKeepSending(); };
    const MayResend raiseLevel = [gates] { return gates->mayRaiseLevel(); };
    for (size_t i = 0; i < channels.size(); ++i) {
        const int channel = int(i);
        // A channel at -6.0 dB needs the raiseLevel gate, one at +3.0 dB only keepSending, and one
        // at 0.0 dB is not written.
        if (channels[i].gainDb != 0.0) {
            // Raising a negative gain raises the level: the master must be proven at its minimum.
            const MayResend gate = channels[i].gainDb < 0 ? raiseLevel : keepSending;
            AsyncSlot<bool> allowed = slotOf(gate());
            co_await allowed.settled();
            // Leaves the remaining channels and all polarities untouched, but returns the outcomes
            // gathered so far so that they can still be judged.
            if (!allowed.result()) co_return outcomes;
            auto writing = setGain(channel, 0.0, gate);
            outcomes[{channel, QStringLiteral("E;")}] = co_await std::move(writing);
        }
        if (!delayAtZero(channels[i].delayMs)) {
            AsyncSlot<bool> allowed = slotOf(keepSending());
            co_await allowed.settled();
            if (!allowed.result()) co_return outcomes;
            auto writing = setDelay(channel, 0.0, keepSending);
            outcomes[{channel, QStringLiteral("F;")}] = co_await std::move(writing);
        }
    }
    std::vector<int> inverted;
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].polarityInverted) inverted.push_back(int(i));
    if (inverted.empty()) co_return outcomes;
    auto self = shared_from_this();
    // Starts as a copy of the gain and delay outcomes. The transaction body adds to it, so a break
    // halfway keeps the polarity outcomes already recorded.
    auto shared = std::make_shared<ZeroOutcomes>(outcomes);
    std::function<QCoro::Task<bool>()> body = [self, inverted, keepSending, shared]() -> QCoro::Task<bool> {
        for (int channel : inverted) {
            AsyncSlot<bool> allowed = slotOf(keepSending());
            co_await allowed.settled();
            if (!allowed.result()) break;
            auto writing = self->setPolarity(channel, false, keepSending);
            (*shared)[{channel, QStringLiteral("J;")}] = co_await std::move(writing);
        }
        co_return true;
    };
    auto running = polarityTransaction<bool>(body, QStringLiteral("zero"));
    co_await std::move(running);
    co_return *shared;
}

// Turns the readings and write outcomes into the result, and also updates the verified marks, the
// snapshot and masterNotProvenDown_. An empty second reading confirms nothing.
ProcessorZeroing DeviceControlController::judgeZeroing(const std::optional<EqualizerReading>& after,
                                                       const EqualizerReading& before, const ZeroOutcomes& outcomes,
                                                       std::optional<InputEqualizerWrite> equalizer,
                                                       std::optional<MasterZeroing> master, bool notProvenDown) {
    ProcessorZeroing result;
    const auto channelsAfter =
        after && codec_ ? codec_->decodeGainDelayPolarity(after->outside) : std::optional<std::vector<GainDelayPolarity>>();
    const int channelCount = profile_ ? profile_->channels : 0;
    for (int channel = 0; channel < channelCount; ++channel) {
        bool zeroed = true;
        for (const QString& block : kZeroBlocks) {
            bool atZero = false;
            if (channelsAfter && size_t(channel) < channelsAfter->size()) {
                const auto& read = (*channelsAfter)[size_t(channel)];
                atZero = block == "E;"   ? read.gainDb == 0.0
                         : block == "F;" ? delayAtZero(read.delayMs)
                                         : !read.polarityInverted;
            }
            const auto written = outcomes.find({channel, block});
            // Both proofs are needed when a write was made: a gain read as 0.0 after an outcome
            // other than ok still counts as not confirmed. Without a write, the reading is enough.
            const bool good = atZero && (written == outcomes.end() || written->second == WriteOutcome::ok);
            // A block that is not at zero and was never written keeps its previous mark.
            if (good)
                markVerified(channel, block);
            else if (written != outcomes.end())
                markUnverified(channel, block);
            zeroed = zeroed && good;
        }
        result.outputs[channel] = zeroed ? OutputZeroing::zeroed : OutputZeroing::notConfirmed;
    }

    const std::optional<double> masterBefore = codec_ ? codec_->decodeFullReadMaster(before.outside) : std::nullopt;
    const std::optional<double> masterAfter =
        after && codec_ ? codec_->decodeFullReadMaster(after->outside) : std::optional<double>();
    // The snapshot follows what the device reported, not what was sent. The loop stops at the
    // shorter list if the channel counts differ.
    if (channelsAfter && snapshot_) {
        std::vector<ChannelState> channels = snapshot_->channels();
        for (size_t i = 0; i < channels.size() && i < channelsAfter->size(); ++i)
            channels[i] = channels[i]
                              .withGainDb((*channelsAfter)[i].gainDb)
                              .withDelayMs((*channelsAfter)[i].delayMs)
                              .withPolarityInverted((*channelsAfter)[i].polarityInverted);
        snapshot_ = snapshot_->copyWith(channels, masterAfter);
    }
    // After a lowering from -10.0 the expected value is -53.0; in the other cases it is the value
    // from the first reading.
    const std::optional<double> leftAt = master == MasterZeroing::lowered ? std::optional(kMasterMinimumDb) : masterBefore;
    const bool masterAsLeft =
        masterAfter && leftAt && ProtocolCodec::isMasterGainAsSent(*leftAt, *masterAfter);
    // Without a second reading only the gate's finding counts. With one, a master that should be
    // at minimum but has moved, or cannot be decoded, is reported as rose.
    const bool rose = notProvenDown || (after && (master == MasterZeroing::lowered ||
                                                  master == MasterZeroing::atMinimumAlready) && !masterAsLeft);
    if (rose) masterNotProvenDown_ = true;
    safeNotify();

    // An empty equalizer outcome is accepted, but after a write attempt flat gains count only if
    // the write was confirmed or found nothing to do.
    result.equalizerZeroed = after && std::all_of(after->gains.begin(), after->gains.end(), [](int g) { return g == 0; }) &&
                             (!equalizer || *equalizer == InputEqualizerWrite::confirmed ||
                              *equalizer == InputEqualizerWrite::alreadyThere);
    if (after) {
        result.changedSections = sectionsThatChanged(unwritten(before.outside), unwritten(after->outside));
        if (!masterAsLeft) result.changedSections << QStringLiteral("X");
    }
    result.master = rose ? std::optional(MasterZeroing::rose) : master;
    return result;
}

}  // namespace quorvalen
