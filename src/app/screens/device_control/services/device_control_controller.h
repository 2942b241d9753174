/*
 * Declares the controller that holds what is known about one processor and the handle for work
 * done under the master lock. Operations are coroutines that talk through the shared link, while
 * the accessors read local state at once without asking the device. Transactions hold a lock while
 * a caller's body runs, and the flow passed along lets a nested operation recognise a lock its
 * caller already holds. The transaction templates are defined at the end, since code that
 * instantiates them needs their bodies.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "screens/device_control/codec/protocol_codec.h"
#include "screens/device_control/models/input_equalizer_finding.h"
#include "screens/device_control/models/processor_identity.h"
#include "screens/device_control/models/processor_snapshot.h"
#include "screens/device_control/models/write_outcome.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/services/input_equalizer_results.h"
#include "screens/device_control/services/processor_password_store.h"
#include "screens/device_control/services/processor_zeroing.h"
#include "screens/device_control/services/silence_watched_link.h"
#include "screens/device_control/state/async_mutex.h"

namespace quorvalen {

// deviceControlStepText uses these values as indexes into its list of names, so a value added,
// removed or moved here needs the same change there.
enum class DeviceControlStep { scanning, nothingFound, connecting, syncing, ready, error };
// "DeviceControlStep.ready" and so on.
QString deviceControlStepText(DeviceControlStep step);

class DeviceControlController;

// The handle of one master transaction: reads and writes of the master while the master lock is held.
class MasterSession {
public:
    // The master in dB read from the processor, or none.
    QCoro::Task<std::optional<double>> read();
    // mayWrite: a synchronous question asked before each attempt.
    QCoro::Task<WriteOutcome> write(double db, std::function<bool()> mayWrite = {});
    // True from construction. masterTransaction closes the session when the body is over and then
    // destroys it, so a reference to it must not be kept beyond the body.
    bool isOpen() const { return open_; }
    // The transaction's flow: hand it to a locked operation called inside, which then refuses a
    // lock this transaction holds instead of waiting for itself.
    const AsyncFlow& flow() const { return flow_; }

private:
    friend class DeviceControlController;
    // Private, so that only the controller, a friend, can open a session. The raw pointer stays
    // valid because masterTransaction holds a shared pointer to the controller for the session's
    // whole life.
    MasterSession(DeviceControlController* controller, AsyncFlow flow) : controller_(controller), flow_(std::move(flow)) {}
    void enter();
    // A coroutine, so closing can wait; masterTransaction awaits it while the lock is still held.
    QCoro::Task<void> close();

    DeviceControlController* controller_;
    AsyncFlow flow_;
    bool open_ = true;
    bool busy_ = false;
    std::optional<AsyncSlot<Nothing>> last_;
};

// The one object through which the screens read and change one connected processor: the local
// snapshot, the connection step, verified writes with their unverified marks, and the counters that
// keep overlapping reads and writes consistent. Notifies changed() after every change.
class DeviceControlController : public QObject, public std::enable_shared_from_this<DeviceControlController> {
    Q_OBJECT
public:
    // Asked before the second and third attempt of an edit; anything but true ends the attempts.
    using MayResend = std::function<QCoro::Task<bool>()>;

    // The constructor is private and the controller hands out shared and weak pointers to itself,
    // so it has to be made with a shared owner. The clock must outlive it.
    static std::shared_ptr<DeviceControlController> create(std::shared_ptr<SilenceWatchedLink> link, Scheduler& clock,
                                                           std::shared_ptr<ProcessorPasswordStore> passwords);
    ~DeviceControlController() override;

    // State.
    DeviceControlStep step() const { return step_; }
    int progress() const { return progress_; }
    // A reference to the live list, which later search results replace; copy it to keep one state
    // of it.
    const QList<DiscoveredProcessor>& found() const { return found_; }
    // Null until the first connect. From then on it is the chosen processor's profile or the
    // default one.
    const ProcessorProfile* profile() const { return profile_; }
    const std::optional<ProtocolCodec>& codec() const { return codec_; }
    // Set before the link is opened, so a value here does not mean that the processor is
    // connected.
    const std::optional<QString>& remoteId() const { return remoteId_; }
    const std::optional<ProcessorSnapshot>& snapshot() const { return snapshot_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    // Tells a failed search from a failed connect: both give the error step and a text, but
    // connect leaves this empty.
    const std::optional<ProcessorLinkErrorKind>& scanFailure() const { return scanFailure_; }
    QSet<int> unverifiedChannels() const;
    bool isUnverified(int channel, const QString& block) const;
    // Compare the count from before and after a read to learn whether a counted write began in
    // between: 7 before and 8 after means that the data read may already be out of date.
    int writeCount() const { return writeCount_; }
    const std::optional<Millis>& lastWriteAt() const { return lastWriteAt_; }
    const std::optional<InputSource>& unconfirmedInputSource() const { return unconfirmedInputSource_; }
    bool isClosed() const { return closed_; }
    const std::shared_ptr<SilenceWatchedLink>& link() const { return link_; }

    // Separate locks, so work on the master does not wait for work on polarity or the input
    // source. The type argument is the type of the value given along with a run, such as the
    // master's target in dB or a text label.
    AsyncMutex<double>& masterLock() { return masterLock_; }
    AsyncMutex<QString>& polarityLock() { return polarityLock_; }
    AsyncMutex<InputSource>& inputSourceLock() { return inputSourceLock_; }
    AsyncMutex<QString>& inputEqualizerLock() { return inputEqualizerLock_; }
    const AsyncMutexState<double>& masterActivity() const { return masterLock_.state(); }
    const AsyncMutexState<InputSource>& inputSourceActivity() const { return inputSourceLock_.state(); }

    // Life: search, connect, passwords, dispose, session hold.
    void startScan();
    // Never fails; the outcome is the step (ready, or error with a user text). A connect while
    // another runs is refused and changes nothing.
    QCoro::Task<void> connect(DiscoveredProcessor processor);
    QCoro::Task<bool> authorize(DiscoveredProcessor processor, QString typedPassword);
    // Asks without changing anything, unlike authorize, which stores the typed password when there
    // is none.
    QCoro::Task<bool> isEnrolled(DiscoveredProcessor processor);
    // Closes the controller; with disconnectLink false it only lets go of the shared link.
    void dispose(bool disconnectLink = true);
    // Further calls extend a pending hold; they do not replace it.
    void holdNextSessionUntil(AsyncSlot<Nothing> completion);
    // Empty when nothing is pending: the hold is cleared once its completion is done.
    const std::optional<AsyncSlot<Nothing>>& nextSessionHold() const { return nextSessionHold_; }
    // Read from the link at the time of the call, with no copy kept here.
    std::optional<ProcessorIdentity> processorIdentity() const { return link_->identity(); }

    // Reads.
    QCoro::Task<bool> sync(bool background = false);
    QCoro::Task<bool> syncMutes();
    QCoro::Task<bool> syncPolarities();
    QCoro::Task<std::optional<QString>> readFullReading();

    // Verified channel writes.
    QCoro::Task<WriteOutcome> setGain(int channel, double db, MayResend mayResend = {});
    QCoro::Task<WriteOutcome> setDelay(int channel, double ms, MayResend mayResend = {});
    QCoro::Task<WriteOutcome> setPolarity(int channel, bool inverted, MayResend mayResend = {});
    QCoro::Task<WriteOutcome> setMute(int channel, bool muted);
    QCoro::Task<WriteOutcome> setHpfFreq(int channel, double hz, MayResend mayResend = {});
    QCoro::Task<WriteOutcome> setLpfFreq(int channel, double hz, MayResend mayResend = {});
    QCoro::Task<WriteOutcome> setHpfSlope(int channel, Slope slope);
    QCoro::Task<WriteOutcome> setLpfSlope(int channel, Slope slope);
    QCoro::Task<WriteOutcome> resetCrossover(int channel);
    // Each pair is a channel and whether it is muted. The vector is taken by value because a
    // coroutine can outlive the caller's variables, and a reference could dangle after the first
    // suspension.
    QCoro::Task<void> setMutes(std::vector<std::pair<int, bool>> mutes);

    // Local previews, no write.
    void previewChannel(int channel, const std::function<ChannelState(const ChannelState&)>& change);
    // The previews change the snapshot and notify, but send nothing; without a snapshot they do
    // nothing.
    void previewGain(int channel, double db);
    void previewDelay(int channel, double ms);
    void previewHpfFreq(int channel, double hz);
    void previewLpfFreq(int channel, double hz);
    void previewMasterGain(double db);

    // Master gain, polarity transaction, input source and routing.
    // A locked operation takes the caller's flow: called inside a body that holds the same lock it
    // fails at once with the nested-acquisition StateError.
    template <typename R>
    QCoro::Task<R> masterTransaction(std::function<QCoro::Task<R>(MasterSession&)> body,
                                     std::optional<double> target = std::nullopt, AsyncFlow flow = {});
    // Inside a master transaction pass the session's flow() here. With the default flow the call
    // has no sign that its caller holds the lock.
    QCoro::Task<WriteOutcome> setMasterGain(double db, AsyncFlow flow = {});
    // R must not be void, since the transaction keeps the body's result in a local before
    // returning it. This applies to both polarity overloads and to masterTransaction.
    template <typename R>
    QCoro::Task<R> polarityTransaction(std::function<QCoro::Task<R>()> body, std::optional<QString> label = std::nullopt,
                                       AsyncFlow flow = {});
    // The same, with the body given the transaction's flow.
    template <typename R>
    QCoro::Task<R> polarityTransaction(std::function<QCoro::Task<R>(AsyncFlow)> body,
                                       std::optional<QString> label = std::nullopt, AsyncFlow flow = {});
    QCoro::Task<std::pair<std::optional<InputSource>, WriteOutcome>> switchInputSource(InputSource source);
    QCoro::Task<WriteOutcome> setInputSource(InputSource source);
    QCoro::Task<WriteOutcome> setRouting(int channel, RoutingChoice choice);

    // Input equalizer.
    const std::optional<InputEqualizerLayout>& inputEqualizerSpec() const { return inputEqualizerSpec_; }
    // Goes back to notRead at each connect, together with the gains, the layout and the finding.
    InputEqualizerReading inputEqualizerReading() const { return inputEqualizerReading_; }
    const std::optional<std::vector<int>>& inputEqualizerGains() const { return inputEqualizerGains_; }
    // This and the next accessor return copies, unlike the references around them, so a caller can
    // go through one while the controller changes its own map.
    std::map<int, int> inputEqualizerOnTheWay() const { return onTheWay_; }
    std::map<int, int> inputEqualizerNotConfirmed() const { return notConfirmed_; }
    bool isZeroingInputEqualizer() const { return isZeroingInputEqualizer_; }
    bool inputEqualizerZeroNotConfirmed() const { return inputEqualizerZeroNotConfirmed_; }
    const std::optional<InputEqualizerFinding>& inputEqualizerFinding() const { return inputEqualizerFinding_; }
    // Raised by forgetInputEqualizer, which every accepted connect calls. Keep the number before a
    // wait and compare it afterwards: 3 before and 4 after means that another session has begun.
    int inputEqualizerSession() const { return inputEqualizerSession_; }
    // Not closed, the gains are known and no finding is held.
    bool isInputEqualizerWritable() const { return !closed_ && inputEqualizerGains_ && !inputEqualizerFinding_; }
    QCoro::Task<bool> readInputEqualizer();
    // Throws RangeError for a band or gain outside the layout.
    QCoro::Task<InputEqualizerWrite> setInputEqualizerGain(int band, double db);
    QCoro::Task<InputEqualizerApply> applyInputEqualizer(std::vector<int> table);
    using MaySend = std::function<QCoro::Task<bool>()>;
    QCoro::Task<InputEqualizerWrite> zeroInputEqualizer(MaySend maySend = {});

    // Zeroing: every output at 0 dB, no delay, normal polarity and a flat equalizer, never louder on the way.
    bool canZeroProcessor() const;
    // The question has no default here, unlike in zeroInputEqualizer, so a caller must supply one.
    QCoro::Task<ProcessorZeroing> zeroProcessor(MaySend mayContinue);
    bool isMasterDownFromZeroing() const;
    bool isZeroingProcessor() const { return isZeroingProcessor_; }
    bool lastZeroingIncomplete() const { return lastZeroingIncomplete_; }
    bool masterLoweredByZeroing() const { return masterLoweredByZeroing_; }
    bool masterNotProvenDown() const { return masterNotProvenDown_; }

    // What a channel edit sends for a wanted value: rounded to the wire's unit and clamped to the model.
    double gainAsSent(double db) const;
    double delayAsSent(double ms) const;
    // Static because it depends on no profile or other controller state; the other three
    // conversions are members.
    static double frequencyAsSent(double hz);
    double masterAsSent(double db) const;

signals:
    // Carries no data: a receiver reads the accessors again. dispose removes the connections to
    // it, so a receiver hears nothing after that.
    void changed();

private:
    // Lets the session reach the controller's private master steps without making them public.
    friend class MasterSession;
    DeviceControlController(std::shared_ptr<SilenceWatchedLink> link, Scheduler& clock,
                            std::shared_ptr<ProcessorPasswordStore> passwords);

    // The description of one edit for editChannel. apply turns a channel state into the wanted
    // one, encode turns a state into command text through the codec, matches compares the state
    // read with the wanted one, and merge combines the current state with the one read.
    struct ChannelEdit {
        int channel = 0;
        std::function<ChannelState(const ChannelState&)> apply;
        std::function<QString(const ProtocolCodec&, const ChannelState&)> encode;
        QString block;
        std::function<bool(const ChannelState& read, const ChannelState& wanted)> matches;
        std::function<ChannelState(const ChannelState& current, const ChannelState& read)> merge;
        MayResend mayResend;
    };

    void safeNotify();
    // Leaving out scanFailure clears it, so only a caller that reports a search failure passes
    // one.
    void set(std::optional<QString> errorText, DeviceControlStep step,
             std::optional<ProcessorLinkErrorKind> scanFailure = std::nullopt);
    void markUnverified(int channel, const QString& block);
    void markVerified(int channel, const QString& block);
    void onSearchOver();
    void onSearchFailed(const ProcessorLinkError& error);
    void cancelSearch();
    void forgetInputEqualizer();
    // False before the first connect, when there is no profile; the pointer test has to come
    // first. hasRouting below works the same way.
    bool hasInputSource() const { return profile_ && profile_->hasInputSource; }
    bool hasRouting() const { return profile_ && profile_->hasRouting(); }
    void beginWrite(bool counted);

    QCoro::Task<QString> ask(QString command, Millis timeout = kDefaultRequestTimeout);
    QCoro::Task<void> wait(Millis delay);
    QCoro::Task<bool> runSync(bool background);
    QCoro::Task<std::optional<ChannelState>> readBackChannel(QString block, int channel);
    QCoro::Task<WriteOutcome> editChannel(ChannelEdit edit);
    QCoro::Task<bool> syncFlags(bool mutes);
    template <typename T>
    QCoro::Task<std::optional<T>> askDecoded(QString command, int tries, QString failureTag,
                                             std::function<std::optional<T>(const QString&)> decode);
    QCoro::Task<std::optional<InputSource>> askInputSource(int tries);
    QCoro::Task<std::optional<OutputRouting>> askRouting(int tries);
    void adoptInputSource(std::optional<InputSource> source);
    void adoptRouting(std::optional<OutputRouting> routing);
    QCoro::Task<WriteOutcome> writeMasterSequence(double db, std::function<bool()> mayWrite);
    QCoro::Task<std::optional<double>> readMasterFromDevice();
    QCoro::Task<std::pair<std::optional<InputSource>, WriteOutcome>> writeInputSourceSequence(InputSource source);
    QCoro::Task<WriteOutcome> writeRoutingSequence(int channel, RoutingChoice choice);
    bool acknowledged(const QString& reply) const { return ProtocolCodec::isAck(reply); }

    // Input-equalizer steps.
    const InputEqualizerLayout* equalizerLayout() const;
    bool maySendInSession(int session) const;
    QCoro::Task<std::optional<QString>> fullReadOnce();
    QCoro::Task<std::optional<QString>> renewAndReadAgain(int session);
    QCoro::Task<std::optional<EqualizerReading>> askInputEqualizer(int session, int tries, std::optional<int> expected);
    void adoptInputEqualizer(std::optional<std::vector<int>> gains, int session);
    QCoro::Task<bool> sendBandWrite(QString command);
    QCoro::Task<InputEqualizerWrite> singleBandWrite(int band, int tenths, int session);
    QCoro::Task<InputEqualizerWrite> judgeChange(EqualizerReading back, int band, int tenths, EqualizerReading before,
                                                 int session, QString command);
    QCoro::Task<std::optional<EqualizerReading>> giveBackOneBand(int band, std::vector<int> shown,
                                                                 EqualizerReading before, int previous, int session);
    InputEqualizerWrite stopWritingTable(const std::vector<int>& target, const EqualizerReading& before,
                                         const EqualizerReading& back, int band, const QString& command, int session);
    QCoro::Task<InputEqualizerWrite> bringInputEqualizerTo(std::vector<int> target, EqualizerReading before,
                                                           int session, MaySend maySend);
    QCoro::Task<InputEqualizerApply> giveTableBack(std::vector<int> table, EqualizerReading before, int session);
    QCoro::Task<InputEqualizerWrite> runZeroInputEqualizer(int session, MaySend maySend);

    // Zeroing steps.
    struct ZeroGates;
    using ZeroOutcomes = std::map<std::pair<int, QString>, WriteOutcome>;
    QCoro::Task<ProcessorZeroing> zeroingSequence(MasterSession& master, MaySend mayContinue);
    QCoro::Task<std::optional<EqualizerReading>> readWholeDevice(int session);
    QCoro::Task<ZeroOutcomes> zeroOutputs(std::vector<GainDelayPolarity> channels, std::shared_ptr<ZeroGates> gates);
    ProcessorZeroing judgeZeroing(const std::optional<EqualizerReading>& after, const EqualizerReading& before,
                                  const ZeroOutcomes& outcomes, std::optional<InputEqualizerWrite> equalizer,
                                  std::optional<MasterZeroing> master, bool masterNotProvenDown);

    std::shared_ptr<SilenceWatchedLink> link_;
    // A reference, not an owner: the scheduler must live longer than the controller and its
    // running coroutines.
    Scheduler& clock_;
    AsyncMutex<double> masterLock_;
    std::optional<AsyncSlot<Nothing>> nextSessionHold_;
    AsyncMutex<QString> polarityLock_;
    std::shared_ptr<ProcessorPasswordStore> passwords_;
    // The starting value is scanning even before startScan is called, so the step alone does not
    // prove that a search is running.
    DeviceControlStep step_ = DeviceControlStep::scanning;
    int progress_ = 0;
    QList<DiscoveredProcessor> found_;
    // Not owned. It points to the profile named by the chosen processor or to the default profile,
    // and either must stay valid while the controller uses it.
    const ProcessorProfile* profile_ = nullptr;
    // Optional because a codec is built from a profile, which is known only at a connect; each
    // accepted connect builds a new one.
    std::optional<ProtocolCodec> codec_;
    std::optional<QString> remoteId_;
    std::optional<ProcessorSnapshot> snapshot_;
    std::optional<QString> errorText_;
    std::optional<ProcessorLinkErrorKind> scanFailure_;
    // Channel to the names of its unverified blocks. markVerified removes a channel together with
    // its last block, so a key present means that something is still unverified.
    std::map<int, std::set<QString>> unverified_;
    // Cancelled before a new search, at a connect, on a search failure and on dispose, so at most
    // one search reports here.
    Subscription scanSubscription_;
    int writeCount_ = 0;
    std::optional<Millis> lastWriteAt_;
    AsyncMutex<InputSource> inputSourceLock_;
    std::optional<InputSource> unconfirmedInputSource_;
    AsyncMutex<QString> inputEqualizerLock_;
    std::optional<InputEqualizerLayout> inputEqualizerSpec_;
    InputEqualizerReading inputEqualizerReading_ = InputEqualizerReading::notRead;
    std::optional<std::vector<int>> inputEqualizerGains_;
    std::map<int, int> onTheWay_;
    std::map<int, int> notConfirmed_;
    bool isZeroingInputEqualizer_ = false;
    bool inputEqualizerZeroNotConfirmed_ = false;
    std::optional<InputEqualizerFinding> inputEqualizerFinding_;
    // Goes up by one and is not reset, so an old number cannot match a later session.
    int inputEqualizerSession_ = 0;
    std::optional<std::pair<int, QString>> lastInputEqualizerWrite_;
    bool isZeroingProcessor_ = false;
    bool lastZeroingIncomplete_ = false;
    bool masterLoweredByZeroing_ = false;
    bool masterNotProvenDown_ = false;
    // Set by dispose and not cleared by a later connect. The object can live on after it, because
    // running coroutines hold shared pointers to it.
    bool closed_ = false;
    // Whether dispose asked for the link to be closed.
    bool disconnectOnClose_ = true;
    // True from the start of an accepted connect until its sync is over or the connect is
    // abandoned, which is what refuses a second one.
    bool connecting_ = false;
};

template <typename R>
QCoro::Task<R> DeviceControlController::masterTransaction(std::function<QCoro::Task<R>(MasterSession&)> body,
                                                          std::optional<double> target, AsyncFlow flow) {
    // The lock is a member, so the controller must stay alive until the lock has been released,
    // even if the caller drops its own pointer.
    auto self = shared_from_this();
    // A coroutine lambda reads its captures from the closure and not from its own frame, so the
    // closure must live until the inner coroutine is finished. The captured self also keeps the
    // session's raw pointer valid.
    std::function<QCoro::Task<R>(AsyncFlow)> held = [self, body](AsyncFlow flow) -> QCoro::Task<R> {
        MasterSession session(self.get(), std::move(flow));
        // The slot stores a failure as well as a result, so a body that throws does not skip the
        // closing below.
        AsyncSlot<R> ran = slotOf(body(session));
        co_await ran.settled();
        // Closing is awaited inside the locked function, so the lock is not passed on while the
        // session is still open.
        auto closing = session.close();
        co_await std::move(closing);
        // Read only after the session is closed: a failure of the body reaches the caller here,
        // and a success gives its value.
        R result = ran.result();
        co_return result;
    };
    // The target goes to the lock with the run, so a caller that wants -12 dB passes -12.0;
    // without a target the lock gets none.
    auto running = masterLock_.run<R>(held, target, std::move(flow));
    R result = co_await std::move(running);
    co_return result;
}

// For bodies that start no nested locked operation. It wraps the body in one that ignores the flow
// and uses the other overload, so the locking is written once.
template <typename R>
QCoro::Task<R> DeviceControlController::polarityTransaction(std::function<QCoro::Task<R>()> body,
                                                            std::optional<QString> label, AsyncFlow flow) {
    std::function<QCoro::Task<R>(AsyncFlow)> held = [body](AsyncFlow) { return body(); };
    // The overload is chosen by the type of held, whose function takes an AsyncFlow; passing body
    // itself would call this same overload again without end.
    auto running = polarityTransaction<R>(std::move(held), std::move(label), std::move(flow));
    R result = co_await std::move(running);
    co_return result;
}

// The flow given to the body belongs to this transaction. Pass it to a locked operation called
// inside, so that asking for the polarity lock again fails at once instead of waiting for itself.
template <typename R>
QCoro::Task<R> DeviceControlController::polarityTransaction(std::function<QCoro::Task<R>(AsyncFlow)> body,
                                                            std::optional<QString> label, AsyncFlow flow) {
    // Looks unused but keeps the controller, and with it polarityLock_, alive until the awaited
    // run has ended.
    auto self = shared_from_this();
    auto running = polarityLock_.run<R>(std::move(body), std::move(label), std::move(flow));
    R result = co_await std::move(running);
    co_return result;
}

}  // namespace quorvalen
