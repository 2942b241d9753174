#pragma once

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/working_volume_reading.h"
#include "screens/ai_alignment/services/working_volume_tracker.h"
#include "screens/device_control/services/async_slot.h"
#include "screens/device_control/state/async_mutex_state.h"

namespace quorvalen {

class AlignmentAutomation;
class MasterSession;
class MusicWorkingVolumeMeter;

enum class WorkingVolumePhase { closed, opening, playing, stopped, kept, refused };
enum class WorkingVolumeProblem { noProcessor, noAlignmentVolume, noRuler, notConfirmed, returnNotConfirmed, audioFailed };

// The working-volume step after an alignment: takes the processor's master to the alignment volume,
// plays the music through the meter, follows the user's master slider with verified writes and, at the
// end, keeps the chosen volume or gives the master back. Notifies changed() on every change until
// dispose. Create with std::make_shared: running steps keep the controller alive.
class WorkingVolumeController : public QObject, public std::enable_shared_from_this<WorkingVolumeController> {
    Q_OBJECT
public:
    static constexpr double kSliderMaxDb = 0.0;
    static constexpr Millis kMusicStopLimit{8000};

    struct Dependencies {
        Scheduler* scheduler = nullptr;
        // May be none: the step then refuses.
        std::shared_ptr<AlignmentAutomation> automation;
        // True when the alignment gave every client setting back.
        std::function<bool()> isSessionReturned;
        std::shared_ptr<MusicWorkingVolumeMeter> meter;
        std::optional<double> alignmentVolumeDb;
        std::optional<double> rulerDb;
    };

    explicit WorkingVolumeController(Dependencies dependencies);
    ~WorkingVolumeController() override;

    // Also "play again" after a stop or a refusal.
    QCoro::Task<void> open();
    // The slider: clamped to [alignment volume, 0 dB]; moves during a write coalesce into one next write.
    QCoro::Task<void> setVolume(double db);
    QCoro::Task<void> keep();
    QCoro::Task<void> stop();
    // Leaves the step for good; false when the master could not be given back.
    QCoro::Task<bool> close();
    QCoro::Task<void> dispose();

    WorkingVolumePhase phase() const { return phase_; }
    std::optional<WorkingVolumeProblem> problem() const { return problem_; }
    const std::optional<QString>& audioFailureDetail() const { return detail_; }
    std::optional<double> currentMasterDb() const { return currentMaster_; }
    std::optional<double> masterBeforeDb() const { return masterBefore_; }
    bool isReturning() const { return returning_; }
    bool landedAtStart() const { return landedAtStart_; }
    std::optional<double> volumeBeingWrittenDb() const { return writing_; }
    // The slider move waiting for the write under way.
    std::optional<double> queuedTargetDb() const { return pending_; }
    std::optional<double> alignmentVolumeDb() const { return alignmentVolume_; }
    WorkingVolumeStatus status() const { return tracker_ ? tracker_->status() : WorkingVolumeStatus::listening; }
    std::optional<double> markDb() const { return tracker_ ? tracker_->markDb() : std::nullopt; }
    double sliderMaxDb() const { return kSliderMaxDb; }
    std::optional<AsyncMutexState<double>> masterActivity() const;
    bool holdsMasterPanelLock() const { return lockHeld_; }

signals:
    void changed();

private:
    using Target = std::function<std::optional<double>()>;

    void notify();
    void setPhase(WorkingVolumePhase phase, std::optional<WorkingVolumeProblem> problem);
    void noteAudioFailure(const QString& text);
    void subscribeReadings();
    void dropReadings();
    void onReading(const WorkingVolumeReading& reading);
    void onMeterFailure(const QString& text);
    QCoro::Task<void> failWhilePlaying(QString text);
    QCoro::Task<bool> takeMaster(int epoch, double target);
    QCoro::Task<bool> giveBackToBefore();
    QCoro::Task<void> giveBack(Target target, std::function<void()> afterLanding);
    QCoro::Task<bool> landInside(MasterSession& session, Target target, std::function<void()> afterLanding);
    QCoro::Task<void> stopMusic();
    QCoro::Task<void> writeChain();

    Scheduler& scheduler_;
    std::shared_ptr<AlignmentAutomation> automation_;
    std::function<bool()> isSessionReturned_;
    std::shared_ptr<MusicWorkingVolumeMeter> meter_;
    std::optional<double> alignmentVolume_;
    std::optional<double> ruler_;

    WorkingVolumePhase phase_ = WorkingVolumePhase::closed;
    std::optional<WorkingVolumeProblem> problem_;
    std::optional<QString> detail_;
    std::optional<double> currentMaster_;
    std::optional<double> masterBefore_;
    bool returning_ = false;
    bool landedAtStart_ = false;
    std::optional<double> writing_;

    std::optional<WorkingVolumeTracker> tracker_;
    QMetaObject::Connection readingSubscription_, failureSubscription_, activitySubscription_;
    std::optional<double> pending_;
    std::optional<AsyncSlot<Nothing>> chain_;
    std::optional<AsyncSlot<Nothing>> meterStart_;
    std::optional<QString> notedMeterFailure_;
    bool closedForGood_ = false;
    bool lockHeld_ = false;
    bool disposed_ = false;
    int epoch_ = 0;
};

}  // namespace quorvalen
