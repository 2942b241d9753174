#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/shared_completion.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/modules/kivo_module.h"
#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/state/kivo_host_part.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

class KivoController;
class KivoEngineHost;

using KivoEngineFactory = std::function<QCoro::Task<std::shared_ptr<KivoEngine>>()>;
// Builds one part; it may look up the parts built before it through the host.
using KivoPartFactory = std::function<std::shared_ptr<KivoHostPart>(
    KivoEngine& engine, std::shared_ptr<KivoSnapshotStream> snapshots, KivoEngineHost& host)>;
using KivoModuleChoiceLoader = std::function<QCoro::Task<QSet<KivoModule>>()>;

// Owns the desk's one engine and the parts built around it. It touches no engine until the desk
// opens; leaving the desk keeps everything while something sounds or records, else tears it down
// in reverse order. changed() fires when the engine is born with its parts and when a leave let
// it go. Always held in a shared_ptr: its running operations keep it alive.
class KivoEngineHost : public QObject, public std::enable_shared_from_this<KivoEngineHost> {
    Q_OBJECT
public:
    static constexpr Millis kSnapshotPeriod{100};

    // Builds the host and starts loading the module choice.
    static std::shared_ptr<KivoEngineHost> create(Scheduler& scheduler, KivoEngineFactory engineFactory,
                                                  std::vector<KivoPartFactory> productionFactories,
                                                  std::vector<KivoPartFactory> extraFactories,
                                                  KivoModuleChoiceLoader moduleChoiceLoader);
    // Use create().
    KivoEngineHost(Scheduler& scheduler, KivoEngineFactory engineFactory, std::vector<KivoPartFactory> productionFactories,
                   std::vector<KivoPartFactory> extraFactories, KivoModuleChoiceLoader moduleChoiceLoader);
    ~KivoEngineHost() override;

    QCoro::Task<std::shared_ptr<KivoEngine>> open();
    QCoro::Task<void> leaveKivo();
    void dispose();

    // The first built part of that type; throws "No <name> among the parts of the engine".
    template <typename T>
    T& part() const {
        if (T* found = maybePart<T>()) return *found;
        throw KivoStateError(QStringLiteral("No ") + QLatin1String(T::partName()) +
                             QStringLiteral(" among the parts of the engine"));
    }
    template <typename T>
    T* maybePart() const {
        for (const auto& built : parts_)
            if (auto* found = dynamic_cast<T*>(built.get())) return found;
        return nullptr;
    }

    // Throws "The Kivo DJ controller is not initialized" without a born desk controller.
    KivoController& controller() const;

    // The live stream while an engine is born; otherwise one that has ended.
    std::shared_ptr<KivoSnapshotStream> snapshots() const;

    KivoLayoutState& layout() const { return *layout_; }
    KivoEngine* engine() const { return engine_.get(); }
    bool isBorn() const { return born_; }
    bool isDisposed() const { return disposed_; }
    std::size_t partCount() const { return parts_.size(); }
    // In building order.
    const std::vector<std::shared_ptr<KivoHostPart>>& parts() const { return parts_; }

    static bool anyDeckPlays(const KivoSnapshot& snapshot);
    static bool anyPlayerSounds(const KivoSnapshot& snapshot);
    static bool somethingGoesOn(const KivoSnapshot& snapshot);

signals:
    void changed();

private:
    using EngineCompletion = SharedCompletion<std::shared_ptr<KivoEngine>>;

    QCoro::Task<void> loadModuleChoice();
    using EngineTask = QCoro::Task<std::shared_ptr<KivoEngine>>;
    // Joins the operation pending in the slot, or starts it there; the slot empties when it ends.
    EngineTask joinOrStart(std::optional<EngineCompletion>& slot, const std::function<EngineTask()>& work);
    QCoro::Task<void> runInto(EngineTask work, EngineCompletion completion, std::optional<EngineCompletion>& slot);
    QCoro::Task<std::shared_ptr<KivoEngine>> openOnce();
    QCoro::Task<std::shared_ptr<KivoEngine>> giveBirth();
    QCoro::Task<void> releaseEngine(std::shared_ptr<KivoEngine> engine);
    QCoro::Task<void> runRelease(std::shared_ptr<KivoEngine> engine, SharedCompletion<void> completion);
    QCoro::Task<void> disposePartsAndEngine(std::shared_ptr<KivoEngine> engine);
    QCoro::Task<void> undoEngine(std::shared_ptr<KivoEngine> engine);
    // From the parts; throws when one the controller needs is missing.
    std::shared_ptr<KivoController> makeController();
    void publishSnapshot();
    void notify();

    Scheduler& scheduler_;
    KivoEngineFactory engineFactory_;
    std::vector<KivoPartFactory> factories_;
    KivoModuleChoiceLoader moduleChoiceLoader_;
    SharedCompletion<void> moduleChoiceLoaded_;
    std::unique_ptr<KivoLayoutState> layout_;
    std::shared_ptr<KivoEngine> engine_;
    std::shared_ptr<KivoController> controller_;
    std::optional<EngineCompletion> birth_;
    std::optional<EngineCompletion> opening_;
    std::optional<SharedCompletion<void>> release_;
    std::shared_ptr<KivoSnapshotStream> snapshotController_;
    TimerHandle poll_;
    std::vector<std::shared_ptr<KivoHostPart>> parts_;
    int openCount_ = 0;
    bool disposed_ = false;
    bool born_ = false;
};

}  // namespace quorvalen
