/*
 * Declares the step that sits between the MIDI input service and the desk. ControllerHub connects
 * it so that decoded events enter through handle, ended sessions through releaseSession and engine
 * snapshots through onSnapshot. What it keeps per control is keyed by session input plus control
 * id, so the same control on two inputs has separate entries.
 */
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "screens/kivo_dj/controllers/controller_maps.h"
#include "screens/kivo_dj/controllers/kivo_action_invoker.h"
#include "screens/kivo_dj/controllers/midi_event.h"

namespace quorvalen {

class SoftTakeover;

enum class ControllerIgnoredReason { disabled, unmapped, unavailable, loose, ownerRefused };
QString controllerIgnoredReasonName(ControllerIgnoredReason reason);

// Holds its own copy of the event, so a receiver can read the input and control after the
// dispatcher has moved on.
struct ControllerIgnored {
    MidiEvent event;
    ControllerIgnoredReason reason = ControllerIgnoredReason::unmapped;
    QString detail;  // ownerRefused only
};

// Turns decoded events into desk actions through the controller's map. Position and relative
// values are queued per control and applied once per pass of the event loop. Events it does not
// act on are reported on ignored. UI thread only.
class ControllerDispatcher : public QObject {
    Q_OBJECT
public:
    using EnabledTest = std::function<bool(const QString& stableKey)>;
    using MapLookup = std::function<ControllerMap(const QString& model)>;
    using Learner = std::function<void(const MidiEvent& event)>;

    // The invoker and takeover are kept as references and must outlive the dispatcher.
    // ControllerHub declares both before its dispatcher, so they are destroyed after it.
    ControllerDispatcher(KivoActionInvoker& invoker, EnabledTest enabled, MapLookup mapFor, SoftTakeover& takeover);

    void handle(const MidiEvent& event);
    void releaseSession(const QString& sessionInput);
    void releaseAll();
    void onSnapshot();
    void dispose();

    // There is one learner slot: setting a learner replaces the one before it.
    void setLearner(Learner learner) { learner_ = std::move(learner); }
    void clearLearner() { learner_ = {}; }

signals:
    void ignored(const quorvalen::ControllerIgnored& ignored);

private:
    using Key = std::pair<QString, MidiControlId>;
    struct Held {
        QString actionId;
        MidiEvent event;
    };
    struct QueuedRelative {
        MidiEvent event;
        QString actionId;
        int steps = 0;
    };

    void report(const MidiEvent& event, ControllerIgnoredReason reason, const QString& detail = {});
    KivoActionInvoker::Refusal refusalFor(const MidiEvent& event);
    void wheel(const Key& key, const MidiEvent& event, const ControllerBinding* binding);
    void release(const Key& key);
    void pressButton(const Key& key, const MidiEvent& event, const KivoAction& action);
    void scheduleFlush();
    void flush();

    KivoActionInvoker& invoker_;
    EnabledTest enabled_;
    MapLookup mapFor_;
    SoftTakeover& takeover_;
    std::map<Key, Held> held_;
    std::map<Key, PitchSide> wheels_;
    std::map<QString, bool> toggleMemory_;
    std::map<QString, int> toggleGenerations_;
    int toggleCounter_ = 0;
    QSet<QString> inputsSeen_;
    // A vector of pairs keeps controls in the order they were added, where a map would sort them
    // by key. Each key has its own list of event and action id pairs.
    std::vector<std::pair<Key, std::vector<std::pair<MidiEvent, QString>>>> queuedPositions_;
    std::vector<std::pair<Key, QueuedRelative>> queuedRelatives_;
    bool flushScheduled_ = false;
    bool disposed_ = false;
    Learner learner_;
};

}  // namespace quorvalen
