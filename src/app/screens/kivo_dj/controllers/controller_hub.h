#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "core/async/operation_chain.h"
#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/controllers/controller_map_store.h"
#include "screens/kivo_dj/controllers/controller_maps.h"
#include "screens/kivo_dj/controllers/midi_input.h"
#include "screens/kivo_dj/controllers/midi_platform.h"
#include "screens/kivo_dj/state/kivo_engine_host.h"
#include "screens/kivo_dj/state/kivo_host_part.h"

namespace quorvalen {

class ControllerDispatcher;
class ControllerLearnSession;
class KivoActionInvoker;
class MidiInputService;
class SoftTakeover;
struct ControllerIgnored;

// The desk's MIDI controller support: loads the maps, builds the input service, dispatcher, learn
// session and invoker, and reports inputs and ignored messages as engine notes. A host part built
// after the outputs, mixer and library parts.
class ControllerHub : public QObject, public KivoAsyncHostPart {
    Q_OBJECT
public:
    static const char* partName() { return "ControllerHub"; }
    static constexpr Millis kIgnoredNoteInterval{1000};

    // Opening starts at once; clock gives the current time.
    ControllerHub(KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> snapshots, KivoEngineHost& host,
                  std::unique_ptr<ControllerMapStore> store, std::unique_ptr<MidiPlatform> platform,
                  Scheduler& scheduler, std::function<Millis()> clock);
    ~ControllerHub() override;

    // The host's factory: the map store in the support folder, the platform over the registry's
    // MIDI devices (none where no plug-in fills the slot), the scheduler's clock.
    static KivoPartFactory factory(Scheduler& scheduler, QString supportDirectory,
                                   std::shared_ptr<platform::MidiDevices> midiDevices);

    QFuture<void> ready() override { return ready_.future(); }

    const ControllerMaps& maps() const { return maps_; }
    // Null until opened.
    ControllerLearnSession* learnSession() const { return learn_.get(); }
    MidiInputService* inputService() const { return service_.get(); }
    // False before opening and where the platform has no MIDI system.
    bool midiAvailable() const;
    // Whether a control bound to the action would act now (false before opening).
    bool actionAvailable(const QString& actionId) const;

    // Queues a map update; updates run one after the other on the maps the previous one left.
    QCoro::Task<void> update(std::function<ControllerMaps(const ControllerMaps&)> change);

protected:
    QCoro::Task<void> closeOnce() override;

private:
    QCoro::Task<void> open();
    QCoro::Task<void> openSteps();
    void onInputs(const QList<MidiInputInfo>& inputs);
    void onIgnored(const ControllerIgnored& ignored);
    void note(const char* code, const QString& detail);

    KivoEngine& engine_;
    std::shared_ptr<KivoSnapshotStream> snapshots_;
    KivoEngineHost& host_;
    std::unique_ptr<ControllerMapStore> store_;
    std::unique_ptr<MidiPlatform> platform_;
    Scheduler& scheduler_;
    std::function<Millis()> clock_;
    ControllerMaps maps_;
    std::unique_ptr<SoftTakeover> takeover_;
    std::unique_ptr<KivoActionInvoker> invoker_;
    std::unique_ptr<ControllerDispatcher> dispatcher_;
    std::unique_ptr<ControllerLearnSession> learn_;
    std::unique_ptr<MidiInputService> service_;
    QList<QMetaObject::Connection> subscriptions_;
    std::map<std::pair<QString, MidiControlId>, Millis> lastIgnoredNote_;
    std::map<QString, MidiInputInfo> open_;
    OperationChain updates_;
    SharedCompletion<void> ready_;
    bool closing_ = false;
};

}  // namespace quorvalen
