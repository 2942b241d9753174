#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/controllers/controller_maps.h"
#include "screens/kivo_dj/controllers/midi_event.h"

namespace quorvalen {

class ControllerDispatcher;
class SoftTakeover;

enum class ControllerLearnStage {
    idle,
    turnLeft,
    secondMessage,
    conflict,
    incompatible,
    panicAlreadyMapped,
    panicProtected,
    retry,
    saving,
    saved,
    saveFailed,
    unsupported,
};

// Binds one physical control to an action by watching one or two of its messages, then saves the
// binding through the hub. stageChanged fires on every stage change until disposed. UI thread only.
class ControllerLearnSession : public QObject {
    Q_OBJECT
public:
    static constexpr Millis kSecondMessageTimeout{3000};

    using MapsGetter = std::function<ControllerMaps()>;
    // Saves one control's new binding into the maps current when the save runs.
    using Save = std::function<QCoro::Task<void>(MidiControlId control, ControllerBinding binding)>;

    ControllerLearnSession(ControllerDispatcher& dispatcher, MapsGetter maps, Save save, SoftTakeover& takeover,
                           Scheduler& scheduler);
    ~ControllerLearnSession() override;

    // Learns a control for the action, optionally only from one model's controllers.
    void start(const QString& actionId, std::optional<QString> model = std::nullopt);
    void receive(const MidiEvent& event);
    // Saves the pending binding of a conflict (replace true) or drops it.
    void resolveConflict(bool replace);
    void stop();
    void dispose();

    ControllerLearnStage stage() const { return stage_; }
    const std::optional<QString>& conflictingActionId() const { return conflicting_; }
    bool isSaving() const { return saving_; }

signals:
    void stageChanged();

private:
    void setStage(ControllerLearnStage stage);
    void notify();
    void forgetFirst();
    void persist(const MidiEvent& event, const ControllerBinding& binding);
    QCoro::Task<void> runSave(MidiEvent event, ControllerBinding binding, int generation);

    ControllerDispatcher& dispatcher_;
    MapsGetter maps_;
    Save save_;
    SoftTakeover& takeover_;
    Scheduler& scheduler_;
    ControllerLearnStage stage_ = ControllerLearnStage::idle;
    std::optional<QString> target_;
    std::optional<QString> model_;
    std::optional<QString> conflicting_;
    std::optional<MidiEvent> first_;
    TimerHandle timer_;
    std::optional<std::pair<MidiEvent, ControllerBinding>> pendingConflict_;
    int generation_ = 0;
    bool disposed_ = false;
    bool saving_ = false;
};

}  // namespace quorvalen
