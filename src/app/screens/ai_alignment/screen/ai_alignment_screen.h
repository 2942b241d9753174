#pragma once

#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/lifecycle/app_lifecycle_state.h"
#include "core/time/scheduler.h"
#include "screens/ai_alignment/models/ai_via_config.h"
#include "screens/ai_alignment/screen/alignment_screen_controller.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quorvalen {

class AppScope;
class DeviceMicCatalog;
class PhoneVolume;
class BrandedBackgroundShell;
class DeviceControlController;
class FrameAnimation;
class InfoChip;
class Navigator;
class PhaseHeader;
class ProcessorConnection;
class ProcessorHold;
class Route;
struct ProcessorActivityWayOut;

// The page of "/ai-alignment": the app bar with the demo badge and the end of the session, the
// phase header, the processor note and the view of the current step under the processor hold.
class AiAlignmentScreen : public QWidget {
    Q_OBJECT
public:
    AiAlignmentScreen(AppScope& scope, Navigator& navigator, const AlignmentScreenControllerFactory& makeController,
                      std::optional<QList<AiViaConfig>> initialVias = std::nullopt, QWidget* parent = nullptr);
    ~AiAlignmentScreen() override;

    AlignmentScreenController& controller() const { return *controller_; }
    // The route's ways, handed to the configuration view once.
    const std::optional<QList<AiViaConfig>>& initialVias() const { return initialVias_; }
    QWidget* stepView() const;
    // The way out this screen offers while the controller waits for an earlier give-back.
    bool offersWayOut() const { return waitWayOut_ != nullptr; }
    void handleLifecycle(AppLifecycleState state);
    // The screen is shown on the current route and the flow waits, not busy, in the configuration.
    bool isStartStillWanted() const;
    // Pushes the working-volume screen over a new step of the session's controller.
    void openWorkingVolume();
    // The client input-source button when the session noted the client's source, else none.
    QWidget* clientInputSourceReturn();
    // The final inversion's result above the given content, when the session had one.
    QWidget* withFinalInversionSign(QWidget* below);

    static constexpr Millis kStepFade{220};
    static constexpr int kLandscapeFreeRight = 64;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncAutomation();
    void followTheWait();
    void takeBackTheWayOutOfTheWait();
    // Back waits while the automation writes; each refused attempt has the overlay explain why.
    bool allowsBack() const;
    Route* ownRoute() const;
    // In landscape every step but the configuration keeps the right edge free.
    void fitStepArea();
    // The new step view fades in while it slides up from 2 % of its height.
    void bringInStep();
    void rebuild();
    QWidget* buildStep(const AiAlignmentFlowState& state);
    // The proposal, refusal and verdict views; none without a pending question.
    QWidget* buildAnswerStep(const AiAlignmentFlowState& state);
    void settleInitialVias(const AiAlignmentFlowState& state);
    // The text of the hold's zeroing card, or none.
    std::optional<QString> zeroingProblem(const AiAlignmentFlowState& state) const;
    // The start of a session the configuration step hands over.
    QCoro::Task<void> startAlignment(AlignmentStartRequest start);
    // Made at their first use, for the checks before a start.
    std::shared_ptr<const PhoneVolume> phoneVolume();
    DeviceMicCatalog& micCatalog();

    AppScope& scope_;
    Navigator& navigator_;
    std::unique_ptr<AlignmentScreenController> controller_;
    std::optional<QList<AiViaConfig>> initialVias_;
    int listener_ = -1;
    int waitListener_ = -1;
    std::shared_ptr<ProcessorConnection> connection_;
    // The processor controller the attached automation writes through.
    std::weak_ptr<DeviceControlController> attachedProcessor_;
    std::shared_ptr<const ProcessorActivityWayOut> waitWayOut_;
    std::optional<AiAlignmentStep> shownStep_;
    bool shownLeaving_ = false;
    QString shownAnswerKey_;
    QString shownQuestion_;
    bool restylePending_ = false;
    // The answer view being built shows a new question and enters with its animations.
    bool answerEnters_ = true;
    bool guardsBack_ = false;
    std::shared_ptr<const PhoneVolume> phoneVolume_;
    std::unique_ptr<DeviceMicCatalog> micCatalog_;
    // A microphone question of a start is open.
    bool isChoosingMic_ = false;

    BrandedBackgroundShell* shell_;
    QLabel* demoBadge_;
    QToolButton* endSession_;
    PhaseHeader* phase_;
    InfoChip* note_ = nullptr;
    QVBoxLayout* noteRow_;
    ProcessorHold* hold_;
    QWidget* stepArea_;
    FrameAnimation* stepIn_;
};

}  // namespace quorvalen
