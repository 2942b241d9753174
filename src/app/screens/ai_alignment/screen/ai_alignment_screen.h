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
class BrandedBackgroundShell;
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

    static constexpr Millis kStepFade{220};
    static constexpr int kLandscapeFreeRight = 64;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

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
    void settleInitialVias(const AiAlignmentFlowState& state);
    // The start of a session the configuration step hands over.
    QCoro::Task<void> startAlignment(AlignmentStartRequest start);

    AppScope& scope_;
    Navigator& navigator_;
    std::unique_ptr<AlignmentScreenController> controller_;
    std::optional<QList<AiViaConfig>> initialVias_;
    int listener_ = -1;
    int waitListener_ = -1;
    std::shared_ptr<ProcessorConnection> connection_;
    std::shared_ptr<const ProcessorActivityWayOut> waitWayOut_;
    std::optional<AiAlignmentStep> shownStep_;
    bool shownLeaving_ = false;
    bool guardsBack_ = false;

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
