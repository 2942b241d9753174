#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <optional>

#include "screens/kivo_dj/controllers/midi_event.h"
#include "screens/kivo_dj/controllers/midi_input.h"
#include "screens/kivo_dj/controllers/midi_platform.h"

namespace quorvalen {

// Finds the wired controllers, connects the enabled ones and turns their packets into events.
// Publishes the input list (inputsChanged), the decoded events (eventReceived) and the session keys
// of inputs that went away (released). UI thread only.
class MidiInputService : public QObject {
    Q_OBJECT
public:
    using ErrorCallback = std::function<void(std::exception_ptr error)>;

    MidiInputService(QSet<QString> disabledInputs, ErrorCallback onError, MidiPlatform& platform);
    ~MidiInputService() override;

    // Once; waits for the first scan. Errors of listing devices other than a missing
    // implementation fail it.
    QCoro::Task<void> start();
    QCoro::Task<void> stop();
    // Stops and closes the three streams.
    QCoro::Task<void> dispose();

    std::optional<MidiUnavailable> unavailable() const { return unavailable_; }
    const QList<MidiInputInfo>& inputs() const { return published_; }

signals:
    void inputsChanged(const QList<quorvalen::MidiInputInfo>& inputs);
    void eventReceived(const quorvalen::MidiEvent& event);
    void released(const QString& sessionInput);

private:
    QCoro::Task<void> scan();
    // False when the pass ended without publishing.
    QCoro::Task<void> scanPass(int generation);
    void giveUp();
    void cancelSubscriptions();
    void publish(QList<MidiInputInfo> inputs);
    void route(const platform::MidiPacket& packet);
    bool current(int generation) const { return running_ && generation == generation_; }
    // Runs a scan for a setup change; its failure goes to the error callback.
    QCoro::Task<void> rescanAfterChange();

    MidiPlatform& platform_;
    MidiDecoder decoder_;
    ErrorCallback onError_;
    QSet<QString> disabled_;
    std::function<void()> packetSubscription_;
    std::function<void()> setupSubscription_;
    bool running_ = false;
    int generation_ = 0;
    bool scanning_ = false;
    bool rescanRequested_ = false;
    bool closed_ = false;
    std::optional<MidiUnavailable> unavailable_;
    std::map<QString, platform::MidiDevice> connected_;
    QList<MidiInputInfo> published_;
};

}  // namespace quorvalen
