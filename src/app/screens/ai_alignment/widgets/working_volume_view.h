#pragma once

#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "core/lifecycle/app_lifecycle_state.h"
#include "core/time/scheduler.h"
#include "screens/ai_alignment/services/working_volume_controller.h"

class QLabel;
class QSlider;
class QVBoxLayout;

namespace quorvalen {

class InfoChip;
class Navigator;
class ProcessorWaitIndicator;
class Route;

// The warning mark above the slider's track at a fraction of its width.
class MarkRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 24;

    explicit MarkRuler(QWidget* parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0;
};

// After a session: music plays while the user raises the processor's master with a slider; the
// step marks where the sound stops growing. Shows the controller's phase, readings and problems
// and forwards the user's actions; owns the controller and disposes it.
class WorkingVolumeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;

    WorkingVolumeScreen(Scheduler& scheduler, Navigator& navigator, std::shared_ptr<WorkingVolumeController> controller,
                        QWidget* parent = nullptr);
    ~WorkingVolumeScreen() override;

    WorkingVolumeController& controller() const { return *controller_; }
    // Closes the step and then the screen; a return that was not confirmed keeps it for one more leave.
    QCoro::Task<void> leave();
    void handleLifecycle(AppLifecycleState state);
    bool isLeaving() const { return isLeaving_; }
    std::optional<double> dragDb() const { return dragDb_; }

    static QString formatDb(std::optional<double> db);
    QString problemText(WorkingVolumeProblem problem) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Route* ownRoute() const;
    void rebuild();
    // The phase's content, built again when the phase or what it shows changes.
    void buildContent();
    void buildPlaying(QVBoxLayout* column);
    // The readings of the playing content, followed in place.
    void refreshPlaying();
    QWidget* exitButton();
    QWidget* wideButton(const QString& text, const char* key, std::function<void()> action);
    QString contentKey() const;
    double sliderMinimumDb() const;

    Scheduler& scheduler_;
    Navigator& navigator_;
    std::shared_ptr<WorkingVolumeController> controller_;
    std::optional<double> dragDb_;
    bool isLeaving_ = false;
    bool leaveAnyway_ = false;
    bool closing_ = false;
    bool guardsBack_ = false;

    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QString shownKey_;
    QLabel* master_ = nullptr;
    QLabel* target_ = nullptr;
    ProcessorWaitIndicator* masterWait_ = nullptr;
    QSlider* slider_ = nullptr;
    MarkRuler* ruler_ = nullptr;
    QLabel* mark_ = nullptr;
    InfoChip* status_ = nullptr;
    QWidget* statusSlot_ = nullptr;
};

}  // namespace quorvalen
