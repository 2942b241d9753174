#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "screens/device_control/models/alignment_plan.h"
#include "screens/device_control/services/plan_store.h"
#include "screens/device_control/services/zero_writes.h"

namespace quorvalen {

class DeviceControlController;
class OutcomeOutbox;
class PreferenceStore;

enum class AutoStepKind { prepare, gain, crossover, delay, polarity };
// "AutoStepKind.prepare" and so on.
QString autoStepKindText(AutoStepKind kind);
// The step's title and subtitle in the active language.
QString autoStepTitle(AutoStepKind kind);
QString autoStepSubtitle(AutoStepKind kind);

// One step of the automatic mode: its writes in run order, shared with the runner while they run.
struct AutoStep {
    AutoStepKind kind = AutoStepKind::prepare;
    std::shared_ptr<PlannedWrites> writes = std::make_shared<PlannedWrites>();
    bool done = false;

    bool isEmpty() const { return writes->empty(); }
    int okCount() const;
    // Writes that ended in mismatch or failed; a write that has not run counts in neither.
    int failedCount() const;
};

// The state behind the processor screen's automatic mode: maps the ways of the last stored plan to
// output channels, turns the plan into steps of the writes that differ from the processor, applies
// or skips them one by one after a one-time backup per processor, writes that backup back on
// request, and reports the outcome of an applied plan to the outbox. Notifies changed() after
// every change until disposed; writes under way at disposal run on without notifying.
class AutoApplyController : public QObject, public std::enable_shared_from_this<AutoApplyController> {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // outbox may be null: such a controller never reports. Neither is owned.
    static std::shared_ptr<AutoApplyController> create(std::shared_ptr<DeviceControlController> controller,
                                                       PreferenceStore& preferences,
                                                       std::shared_ptr<OutcomeOutbox> outbox, Clock now = {});

    const std::shared_ptr<DeviceControlController>& controller() const { return controller_; }
    const std::optional<AlignmentPlan>& plan() const { return plan_; }
    const ChannelsByVia& mapping() const { return mapping_; }
    const std::vector<AutoStep>& steps() const { return steps_; }
    int stepIndex() const { return stepIndex_; }
    // The current step; null once all are passed or before they are built.
    const AutoStep* currentStep() const;
    bool busy() const { return busy_; }
    bool hasBackup() const { return hasBackup_; }
    bool restoreIncomplete() const { return restoreIncomplete_; }
    const std::optional<QString>& message() const { return message_; }
    bool isClosed() const { return closed_; }
    // Grows each time a list of writes is planned.
    int planRevision() const { return planRevision_; }
    // The processor's remote id, or "unknown".
    QString deviceId() const;

    void load();
    const ProcessorProfile* profile() const;
    std::vector<QString> unmappedVias() const;
    bool isMappingComplete() const;
    std::vector<UnrecognizedCut> unrecognizedCuts() const;
    bool canStart() const;
    std::set<int> channelsTakenBy(const QString& viaId) const;
    // Sorts the channels, stores the mapping and empties the steps; false when it could not be stored.
    bool setChannelsForVia(const QString& viaId, std::vector<int> channels);

    void buildSteps();
    // False when the backup could not be stored (nothing was written then).
    QCoro::Task<bool> applyCurrentStep();
    void skipCurrentStep();
    void goToNextStep();
    bool isFinished() const;
    QCoro::Task<void> restoreBackup();
    void restart();
    bool canReportOutcome() const;
    QCoro::Task<void> reportOutcome(std::optional<int> rating, std::optional<QString> comment);
    void dispose();

signals:
    void changed();

private:
    AutoApplyController(std::shared_ptr<DeviceControlController> controller, PreferenceStore& preferences,
                        std::shared_ptr<OutcomeOutbox> outbox, Clock now);
    void notify();
    // The step's writes against the processor's present state.
    PlannedWrites planWrites(AutoStepKind kind) const;
    void moveOn(bool clearMessage);
    QCoro::Task<bool> writeChannelBack(ChannelState backup);

    std::shared_ptr<DeviceControlController> controller_;
    PrefsPlanStore store_;
    std::shared_ptr<OutcomeOutbox> outbox_;
    Clock now_;
    std::optional<AlignmentPlan> plan_;
    ChannelsByVia mapping_;
    std::vector<AutoStep> steps_;
    int stepIndex_ = 0;
    bool busy_ = false;
    bool hasBackup_ = false;
    bool restoreIncomplete_ = false;
    std::optional<QString> message_;
    bool closed_ = false;
    int planRevision_ = 0;
};

}  // namespace quorvalen
