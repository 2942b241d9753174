#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "support/simulated_processor/simulated_processor_state.h"

namespace quorvalen::testing {

// What the processor's Device Information service and advertisement say.
struct SimulatedDeviceInfo {
    QString advertisedName;
    QString modelNumber;
    QString serial;
    QString firmware;
};

// A Tolvar processor on the far side of the radio, speaking the wire protocol.
//
// The app's side writes command text with write() (as to characteristic 0xFFF2); the processor answers
// through notified() with byte chunks (as notified on 0xFFF1): lines "AT+LESEND=<n>,<text>" ending in
// CR LF, cut into notifications of at most notifyChunkBytes(). All timing runs on the given scheduler.
// Fault knobs make it misbehave the ways a real link does.
class SimulatedProcessor : public QObject {
    Q_OBJECT
public:
    SimulatedProcessor(Scheduler& scheduler, const ProcessorProfile& profile);
    ~SimulatedProcessor() override;

    // The link side.
    bool isConnected() const { return connected_; }
    // Takes one written command; false when the connection is down (the write fails on the radio).
    bool write(const QByteArray& command);
    // Brings a dropped connection back; the state is kept.
    void reconnect();
    // The connection drops now: pending replies are lost and connectionChanged(false) is emitted.
    void dropConnection();

    const SimulatedDeviceInfo& deviceInfo() const { return deviceInfo_; }
    void setDeviceInfo(SimulatedDeviceInfo info) { deviceInfo_ = std::move(info); }

    // The state.
    const ProcessorProfile& profile() const { return *state_.profile; }
    const SimulatedProcessorState& state() const { return state_; }
    // Replaces or edits the state as someone at the processor would; levels are tracked.
    void setState(SimulatedProcessorState state);
    void changeState(const std::function<void(SimulatedProcessorState&)>& change);
    // Every command written, in order.
    const QStringList& commands() const { return commands_; }
    // When each of them arrived, on the scheduler's clock.
    const std::vector<Millis>& commandTimes() const { return commandTimes_; }
    // The payload of the full read for the current state, before framing ("$#A[…]…#$").
    QString fullReadPayload() const;

    // Output levels: master + channel gain + the equalizer's highest band, in dB; muted is -infinity.
    double outputLevelDb(int channel) const;
    // Starts a new watch from the current levels (a watch starts at construction).
    void startLevelWatch();
    double peakLevelSinceWatchDb(int channel) const { return peakLevels_.at(static_cast<size_t>(channel)); }
    double levelAtWatchStartDb(int channel) const { return startLevels_.at(static_cast<size_t>(channel)); }
    bool levelRoseSinceWatch(int channel) const;
    bool anyLevelRoseSinceWatch() const;

    // Fault knobs.
    // Time from a write to its reply (default 20 ms).
    void setReplyLatency(Millis latency) { replyLatency_ = latency; }
    // The next reply only comes after this long (a late reply after the caller's time-out).
    void delayNextReply(Millis latency) { nextReplyLatency_ = latency; }
    // Time between the frames of a full read (default 5 ms).
    void setFrameInterval(Millis interval) { frameInterval_ = interval; }
    // Size of each notification (default 20 bytes; 1 cuts replies into byte-wise fragments).
    void setNotifyChunkBytes(int bytes) { notifyChunkBytes_ = std::max(1, bytes); }
    // Characters of payload in one full-read frame (default 16).
    void setFullReadChunkChars(int chars) { fullReadChunkChars_ = std::max(1, chars); }
    // NUL bytes put before every line.
    void setLeadingNuls(int count) { leadingNuls_ = std::max(0, count); }
    // Lines without the "AT+LESEND=<n>," prefix (ordinary replies only; full-read frames always carry it).
    void setWrapReplies(bool wrap) { wrapReplies_ = wrap; }
    // Every ordinary reply line is sent twice.
    void setDuplicateReplies(bool duplicate) { duplicateReplies_ = duplicate; }
    // Nothing is answered (writes still land).
    void setAnswering(bool answering) { answering_ = answering; }
    // The full read ends without its "#$".
    void setFullReadEndMark(bool withMark) { fullReadEndMark_ = withMark; }
    // The payload opens with "$#" before section A (default) or with "A[" directly.
    void setFullReadOpenMark(bool withMark) { fullReadOpenMark_ = withMark; }
    // Per-channel blocks and full-read channel sections carry this many values more (or fewer).
    void setBlockValueDelta(int delta) { blockValueDelta_ = delta; }
    // The equalizer section of the full read carries this many gains more (or fewer).
    void setEqualizerValueDelta(int delta) { equalizerValueDelta_ = delta; }
    // Writes are answered "OK" but change nothing.
    void setWritesLand(bool land) { writesLand_ = land; }
    // Finer: decides per command whether a write lands (overrides setWritesLand while set).
    void setLandingRule(std::function<bool(const QString& command)> rule) { landingRule_ = std::move(rule); }
    // Runs after every write that landed, with the state already changed: a processor with side effects.
    void setCommandHook(std::function<void(const QString& command, SimulatedProcessorState& state)> hook) {
        commandHook_ = std::move(hook);
    }
    // The connection drops once this many more commands have been received (the last one is not answered).
    void dropAfterCommands(int count) { dropAfter_ = count; }
    // A line nobody asked for, sent after the delay (framed like any reply line).
    void injectLine(const QString& text, Millis delay = Millis(0));
    // Raw bytes notified after the delay, exactly as given.
    void injectBytes(const QByteArray& bytes, Millis delay = Millis(0));

signals:
    // One notification of the reply characteristic.
    void notified(const QByteArray& bytes);
    // false when the connection dropped.
    void connectionChanged(bool connected);

private:
    struct Reply {
        QStringList lines;
        bool fullRead = false;
    };
    Reply handle(const QString& command);
    Reply handleRead(const QString& request) const;
    bool handleWrite(const QStringList& fields);
    QString channelBlock(const QString& header, const std::function<QString(const SimulatedChannel&)>& value) const;
    QStringList channelValues(const std::function<QString(const SimulatedChannel&)>& value) const;
    QString routingReply() const;
    QStringList fullReadFrames() const;
    QByteArray lineBytes(const QString& line, bool wrap) const;
    void sendLater(const QByteArray& bytes, Millis at);
    void levelsChanged();

    Scheduler& scheduler_;
    SimulatedProcessorState state_;
    SimulatedDeviceInfo deviceInfo_;
    bool connected_ = true;
    QStringList commands_;
    std::vector<Millis> commandTimes_;
    std::vector<TimerHandle> pending_;
    std::vector<double> startLevels_;
    std::vector<double> peakLevels_;

    Millis replyLatency_{20};
    std::optional<Millis> nextReplyLatency_;
    Millis frameInterval_{5};
    int notifyChunkBytes_ = 20;
    int fullReadChunkChars_ = 16;
    int leadingNuls_ = 0;
    bool wrapReplies_ = true;
    bool duplicateReplies_ = false;
    bool answering_ = true;
    bool fullReadEndMark_ = true;
    bool fullReadOpenMark_ = true;
    int blockValueDelta_ = 0;
    int equalizerValueDelta_ = 0;
    bool writesLand_ = true;
    std::function<bool(const QString&)> landingRule_;
    std::function<void(const QString&, SimulatedProcessorState&)> commandHook_;
    std::optional<int> dropAfter_;
};

}  // namespace quorvalen::testing
