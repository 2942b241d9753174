#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/async/capture_signal.h"
#include "screens/ai_alignment/controller/alignment_processor_notes.h"
#include "screens/ai_alignment/controller/alignment_session_port.h"
#include "screens/ai_alignment/models/pending_interrupt.h"
#include "screens/device_control/services/alignment_automation/alignment_automation.h"
#include "screens/device_control/models/channel_state.h"
#include "screens/device_control/models/input_source.h"
#include "screens/device_control/services/plan_store.h"
#include "screens/device_control/state/async_mutex_state.h"

namespace quorvalen {

// The processor side of a guided alignment: who holds the master and at which level, the session
// work turn, the zeroing of the declared channels, the approved stages, the polarity debt and the alignment base, and the notes of every processor step. Every write goes through the attached
// automation. Create with std::make_shared: running steps keep it alive.
class AlignmentProcessorSide : public std::enable_shared_from_this<AlignmentProcessorSide> {
public:
    using Automation = std::shared_ptr<AlignmentAutomation>;
    using Signal = AlignmentAutomation::Signal;
    // What runs once the client's channels and mutes are back: the master's give-back.
    using FollowUp = std::function<QCoro::Task<void>()>;

    explicit AlignmentProcessorSide(AlignmentSessionPort& session) : session_(session), notes_(session) {}

    AlignmentProcessorNotes& notes() { return notes_; }
    const AlignmentProcessorNotes& notes() const { return notes_; }

    const Automation& automation() const { return automation_; }
    void attachAutomation(Automation automation) { automation_ = std::move(automation); }

    // The client's master before the session touched it; recorded once until it is given back.
    const std::optional<double>& clientMasterDb() const { return clientMasterDb_; }
    void recordClientMasterDb(double db) {
        if (!clientMasterDb_) clientMasterDb_ = db;
    }
    // The master the level setup chose for measuring.
    const std::optional<double>& alignmentMasterDb() const { return alignmentMasterDb_; }
    void setAlignmentMasterDb(std::optional<double> db) {
        alignmentMasterDb_ = db;
        if (db) finalAlignmentVolumeDb_ = db;
    }
    // The last alignment volume of the session, kept after the session gave the master back.
    const std::optional<double>& finalAlignmentVolumeDb() const { return finalAlignmentVolumeDb_; }
    bool masterAwayFromAlignment() const { return masterAwayFromAlignment_; }
    void markMasterAwayFromAlignment() { masterAwayFromAlignment_ = true; }
    void clearMasterAwayFromAlignment() { masterAwayFromAlignment_ = false; }

    int sessionWorkTurn() const { return sessionWorkTurn_; }
    std::shared_ptr<const CaptureOperation> sessionWork() const { return sessionWork_; }
    // A new turn: every running step of the old one stops acting at its next check.
    void invalidateSessionWork();

    bool stillOwnsTheMasterOf(int turn, const Automation& automation) const;
    // Inside the master transaction, with the grid value as the lock's target; none when the turn
    // passed.
    QCoro::Task<std::optional<AutomationResult>> writeMasterWhileHeld(Automation automation, int turn, double db);
    QCoro::Task<std::optional<AutomationResult>> writeMasterInTheTurn(MasterSession& master, Automation automation,
                                                                      int turn, double db);
    // Marks the master away and writes it; the grid value when every write confirmed.
    QCoro::Task<std::optional<double>> setMasterConfirmed(Automation automation, int turn, double db);
    // Inside a running master transaction: the first of up to three reads that gives a value.
    QCoro::Task<std::optional<double>> readMasterConfirmed(MasterSession& master, int turn);
    QCoro::Task<bool> tryReturnMasterToAlignment();
    // True when the master is at the alignment volume, putting it back first when it was moved.
    QCoro::Task<bool> tryPlaceMasterForCapture();
    // Gives the client's master back when the processor does not hold it already.
    QCoro::Task<void> restoreMasterLevel();

    // Zeroing of the declared channels: a debt paid before captures and stage writes.
    bool zeroingOwed() const { return zeroingOwed_; }
    void oweZeroing() { zeroingOwed_ = true; }
    bool zeroingDone() const { return zeroingDone_; }
    // Each channel's state before its first zeroing, the newest records first.
    const std::vector<std::pair<int, ChannelState>>& zeroedChannelStates() const { return zeroedChannelStates_; }
    bool levelSetupDone() const { return levelSetupDone_; }
    void setLevelSetupDone(bool done) { levelSetupDone_ = done; }
    bool sessionKeepsGains() const { return sessionKeepsGains_; }
    void setSessionKeepsGains(bool keeps) { sessionKeepsGains_ = keeps; }
    bool crossoverWritten() const { return crossoverWritten_; }
    void setCrossoverWritten(bool written) { crossoverWritten_ = written; }
    const std::optional<MasterNotAtMinimum>& masterNotAtMinimum() const { return masterNotAtMinimum_; }
    const std::optional<double>& levelMasterDb() const { return levelMasterDb_; }
    void setLevelMasterDb(std::optional<double> db) { levelMasterDb_ = db; }
    bool levelProcessorStepRunning() const { return levelProcessorStepRunning_; }
    void setLevelProcessorStepRunning(bool running) { levelProcessorStepRunning_ = running; }
    // The level setup waits for a zeroing the user may try again.
    bool awaitsZeroing() const;
    // The channels of the declared ways, each once, in first-seen order.
    std::vector<int> declaredChannels() const;

    // Zeroes every declared channel when owed; the problem text, or none when nothing was owed or it
    // went clean.
    QCoro::Task<std::optional<QString>> zeroAgainIfOwed(Automation automation);
    // The last zeroing run, answering whether the outputs were protected.
    const std::optional<AsyncSlot<bool>>& zeroingRun() const { return zeroingRun_; }
    // Waits for the zeroing run, gives the client's settings back, then passes on the run's failure.
    QCoro::Task<void> giveBackOnceTheZeroingEnds(std::optional<AsyncSlot<bool>> zeroingRun, FollowUp followUp);
    // False only when the output protection failed.
    QCoro::Task<bool> zeroDeclaredChannels(Automation automation, std::vector<int> channels);
    // Records the client's master and brings it to -53 dB; true when that is confirmed.
    QCoro::Task<bool> protectOutputsBeforeZeroing(Automation automation, int turn);

    // Approved stages: written to the processor, or owed with an optional refusal.
    struct OwedStage {
        nlohmann::json proposal;
        std::optional<QString> refusal;
    };
    const std::map<int, OwedStage>& stagesOwed() const { return stagesOwed_; }
    const std::map<int, nlohmann::json>& stagesWritten() const { return stagesWritten_; }
    std::set<int> stagesWrittenToProcessor() const;
    const std::map<int, nlohmann::json>& approvedProposals() const { return approvedProposals_; }
    bool gainProposedInKeptSession() const { return gainProposedInKeptSession_; }
    // The refusal of the lowest owed stage that carries one.
    std::optional<QString> refusedStageNote() const;
    // The declared channels of each way that has any.
    ChannelsByVia channelsByVia() const;

    // Writes a stage the service accepted the approval of, or owes it.
    QCoro::Task<void> applyApprovedStage(PendingInterrupt interrupt);
    QCoro::Task<void> writeStage(Automation automation, int stage, nlohmann::json proposal);
    // Writes every owed stage again; the text of the lowest one still owed, or none.
    QCoro::Task<std::optional<QString>> retryStagesNotApplied(Automation automation);
    // Owes the approved proposals of a re-read session that this side has not seen.
    void oweApprovedProposalsNotSeen(const AlignmentSessionView& view);
    // A zeroing or a lost processor took the written stages off the processor.
    void oweAppliedStagesAgain();

    // The polarity debt of a probe or a final inversion: each inverted channel's polarity before the flip.
    using PolarityRecord = AlignmentAutomation::PolarityRecord;
    const PolarityRecord& probePolarityRecord() const { return *probePolarityRecord_; }
    const std::optional<QString>& probePolaritySessionId() const { return probePolaritySessionId_; }
    // A new empty record stamped with the current session, for a flip to fill.
    std::shared_ptr<PolarityRecord> startProbeRecord();
    bool owesPinkNoisePolarity() const;
    bool isPolarityDebtOfAnotherSession() const;
    // The processor is away (the debt waits) or the automation is ready.
    bool isAutomationOn() const;
    AlignmentBase alignmentBase() const { return alignmentBase_; }
    void setAlignmentBase(AlignmentBase base) { alignmentBase_ = base; }
    bool asksToClearAlignmentByHand() const { return alignmentBase_ == AlignmentBase::owed && !isAutomationOn(); }

    // Writes the record back; it empties only when every channel confirmed.
    QCoro::Task<void> writeProbePolarityBack(Automation automation);
    QCoro::Task<void> restoreProbePolarity();
    QCoro::Task<void> restoreProbePolarityUnlessHeld();
    // After a prepared capture could not start.
    QCoro::Task<void> giveBackTheInversionOfThisStart();
    // "Next" of a completed round: the probe's polarity goes back, then the round is sent; a polarity
    // that stays inverted keeps the round unsent.
    QCoro::Task<void> giveProbePolarityBackAndSend();
    // The text that stops a capture while the polarity could not go back.
    QCoro::Task<std::optional<QString>> giveProbePolarityBackIfOwed(Automation automation);
    // After this session's clean zeroing, drops another session's records of this session's channels.
    void voidPolarityDebtOfAnotherSession();
    bool canProbePolarityAfterVias(const QString& purpose) const;
    // Puts the declared channels back to 0 ms and normal polarity when the base is owed.
    QCoro::Task<std::optional<QString>> clearAlignmentBaseIfOwed(Automation automation,
                                                                 std::shared_ptr<const CaptureSignal> signal);

    // The processor put in the state of the flow's next capture: one way alone, every way for the sum,
    // or a probe take. None: the capture may start; a text is why it does not. Throws CaptureCancelled
    // once the operation is cancelled.
    QCoro::Task<std::optional<QString>> prepareProcessorForCapture(std::shared_ptr<const CaptureOperation> operation);
    // Isolates a way without channels by muting the channels of every other way.
    QCoro::Task<std::optional<QString>> isolateByElimination(Automation automation, AiViaConfig via, Signal signal);
    // Pays the owed processor work and lets every declared channel play; true when all confirmed.
    QCoro::Task<bool> putWholeSystemOnAir(Automation automation, Signal signal);
    void forgetIsolation();
    // Clears what the ended session did on the processor. When its alignment stays, a keep-gains
    // session keeps only the owed channels' captured settings and any other session drops them all.
    void forgetEndedSession();
    // Drops the stage's proposal, refusal and written values.
    void forgetStage(int stage) {
        stagesOwed_.erase(stage);
        stagesWritten_.erase(stage);
        approvedProposals_.erase(stage);
    }
    const std::optional<QString>& isolatedViaId() const { return isolatedViaId_; }
    const std::optional<QString>& eliminatedViaId() const { return eliminatedViaId_; }
    bool summedOnAirClean() const { return summedOnAirClean_; }
    // The declared ways without a channel, in way order.
    QStringList viasWithoutChannel() const;
    // The channels of the ways a probe inverts, way by way.
    std::vector<int> probeFlipChannels() const;

    // The alignment stays on the processor: the crossover went in and no owed stage was refused.
    bool newAlignmentStays() const { return crossoverWritten_ && !refusedStageNote(); }
    bool areClientChannelsBack() const { return newAlignmentStays() || zeroedChannelStates_.empty(); }
    const std::set<int>& channelsOwedFromEndedSession() const { return channelsOwedFromEndedSession_; }
    void setChannelsOwedFromEndedSession(std::set<int> channels) { channelsOwedFromEndedSession_ = std::move(channels); }
    const std::shared_ptr<AlignmentMuteSession>& muteSession() const { return muteSession_; }
    const std::map<QString, std::shared_ptr<AlignmentMuteSession>>& parkedMuteSessions() const { return parkedMuteSessions_; }
    // Keeps one mute session per processor and hands the current one to the attached automation.
    void selectMuteSession();
    // Channel give-backs now running.
    int giveBacksInFlight() const { return static_cast<int>(giveBacksInFlight_.size()); }

    // Closes the mute session, gives the channels and mutes back, then runs the follow-up only when
    // nothing is owed any more; a client master below the processor's (the follow-up) goes back first.
    QCoro::Task<void> giveBackClientSettings(FollowUp followUp);
    // The client's master is recorded and lies below the processor's.
    bool clientMasterIsBelowTheProcessors() const;
    // The session end's give-back with the master restored, kept as the session's give-back.
    AsyncSlot<Nothing> startSessionGiveBack();
    // The same once the quieting is over; the end counts as giving back from now on.
    void startSessionGiveBackAfter(AsyncSlot<Nothing> quieting);
    const std::optional<AsyncSlot<Nothing>>& sessionGiveBack() const { return sessionGiveBack_; }
    // After the session's give-back and any channel give-back in flight: true when the master, the
    // mutes, the probe polarity and the client's channels are all back.
    QCoro::Task<bool> isSessionReturned();
    // The same without waiting: false while a give-back runs.
    bool isSessionReturnedNow() const;
    QCoro::Task<void> giveBackClientChannels(std::shared_ptr<AlignmentMuteSession> muteSession);
    // Writes every zeroed channel's record back unless the new alignment stays.
    QCoro::Task<void> restorePrepIfNothingApplied();
    // True when every write of the record confirmed; mutes are not written here.
    QCoro::Task<bool> writeChannelBack(std::shared_ptr<DeviceControlController> controller, int channel,
                                       ChannelState state);
    QCoro::Task<void> restoreSessionMutes(std::shared_ptr<AlignmentMuteSession> muteSession, std::set<int> endUnmuted,
                                          std::map<int, bool> mutesBefore);

    // An input source on one processor: the one the user answered for the session, or the client's.
    struct ProcessorInputSource {
        QString processorId;
        InputSource source = InputSource::rca;
    };
    // Puts the processor on the answered source, recording the client's; false when the session cannot
    // measure from it.
    QCoro::Task<bool> placeAnsweredInputSource(std::optional<ProcessorInputSource> answer, AlignmentEngineKind engine);
    const std::optional<ProcessorInputSource>& clientInputSource() const { return clientInputSource_; }
    // The attached, connected processor the client's source was recorded for.
    std::shared_ptr<DeviceControlController> clientInputSourceDevice() const;
    // Writes the client's source back once the master is back; the record stays for a second press.
    QCoro::Task<void> returnClientInputSource();

    // Where the plan of each session view is kept; none keeps nothing.
    void setPlanStore(std::shared_ptr<PrefsPlanStore> store) { planStore_ = std::move(store); }
    // Stores the plan of the view's proposals as the last plan; any failure leaves the previous one.
    void persistProcessorPlan(const AlignmentSessionView& view);

    // The attached processor's master lock as the screens show it.
    std::optional<AsyncMutexState<double>> masterActivity() const;

private:
    AlignmentAutomation::ViaLabel viaLabelOfSession() const;
    // Why the app cannot apply the stage's proposal: filter kinds it does not know, or a proposal it cannot read.
    std::optional<QString> refusalOfProposal(const nlohmann::json& proposal, int stage) const;
    QCoro::Task<std::optional<QString>> prepareSum(Automation automation, Signal signal);
    QCoro::Task<std::optional<QString>> isolateVia(Automation automation, AiViaConfig via, Signal signal);
    QCoro::Task<std::optional<QString>> prepareProbeTake(Automation automation, ProbeTake take, Signal signal);
    // Runs an isolation's mute writes under its busy text and notes them; true when they went clean.
    QCoro::Task<bool> isolateWith(QString label, std::function<QCoro::Task<AutomationResult>()> muting);
    // Clears a shown error message once a way is isolated.
    void clearShownError();
    // A carried record of a keep-gains session stays while the processor's gain is not the recorded one.
    bool carriedGainStillOwed(const DeviceControlController& controller, int channel, const ChannelState& state) const;

    AlignmentSessionPort& session_;
    AlignmentProcessorNotes notes_;
    Automation automation_;
    std::optional<double> clientMasterDb_;
    std::optional<double> alignmentMasterDb_;
    std::optional<double> finalAlignmentVolumeDb_;
    bool masterAwayFromAlignment_ = false;
    int sessionWorkTurn_ = 0;
    std::shared_ptr<CaptureOperation> sessionWork_ = std::make_shared<CaptureOperation>();

    bool zeroingOwed_ = false;
    std::optional<AsyncSlot<bool>> zeroingRun_;
    bool zeroingDone_ = false;
    std::vector<std::pair<int, ChannelState>> zeroedChannelStates_;
    bool levelSetupDone_ = false;
    bool sessionKeepsGains_ = false;
    bool crossoverWritten_ = false;
    std::optional<MasterNotAtMinimum> masterNotAtMinimum_;
    std::optional<double> levelMasterDb_;
    bool levelProcessorStepRunning_ = false;

    std::map<int, OwedStage> stagesOwed_;
    std::map<int, nlohmann::json> stagesWritten_;
    std::map<int, nlohmann::json> approvedProposals_;
    bool gainProposedInKeptSession_ = false;
    std::shared_ptr<PrefsPlanStore> planStore_;
    std::shared_ptr<PolarityRecord> probePolarityRecord_ = std::make_shared<PolarityRecord>();
    std::optional<QString> probePolaritySessionId_;
    AlignmentBase alignmentBase_ = AlignmentBase::notOwed;

    std::optional<QString> isolatedViaId_;
    std::optional<QString> eliminatedViaId_;
    bool summedOnAirClean_ = false;

    std::set<int> channelsOwedFromEndedSession_;
    std::shared_ptr<AlignmentMuteSession> muteSession_ = std::make_shared<AlignmentMuteSession>();
    std::map<QString, std::shared_ptr<AlignmentMuteSession>> parkedMuteSessions_;
    std::vector<AsyncSlot<Nothing>> giveBacksInFlight_;
    std::optional<AsyncSlot<Nothing>> sessionGiveBack_;
    // Filled once the give-back of an end that waited for its quieting is over.
    std::optional<AsyncSlot<Nothing>> sessionEnd_;
    std::optional<ProcessorInputSource> clientInputSource_;
};

}  // namespace quorvalen
