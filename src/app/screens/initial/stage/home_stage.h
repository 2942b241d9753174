#pragma once

#include <QHash>
#include <QImage>
#include <QMargins>
#include <QPointF>
#include <QPointer>
#include <QTransform>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/lifecycle/app_lifecycle_state.h"
#include "core/time/scheduler.h"
#include "screens/initial/stage/stage_card.h"
#include "screens/initial/stage/stage_entry.h"
#include "screens/initial/stage/stage_geometry.h"

namespace quorvalen {

class FrameAnimation;
class HomeDoor;
class StageCarousel;
class StageDock;
class StagePreview;
class StageRoom;

// The body of the home screen: feature cards on a turntable in perspective, with the room behind,
// the dock, the top bar and, while nobody is signed in, the sign-in veil.
class HomeStage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kIntroMs = 1500;
    static constexpr double kTurnMs = 850;
    static constexpr double kStepMs = 500;
    static constexpr double kWheelSpacingMs = 260;
    static constexpr double kWheelThreshold = 50;
    static constexpr double kDriftPerMs = 0.00012;

    HomeStage(Scheduler& scheduler, QWidget* parent = nullptr);
    ~HomeStage() override;

    // Inputs from the home screen.
    void setEntries(const std::vector<StageEntry>& entries);
    void setRoutes(const QHash<StageEntryKind, QString>& routes);
    void setLogo(QWidget* logo);
    void setActions(const std::vector<QWidget*>& actions);
    void setSignInDoor(QWidget* door);
    void setPill(QWidget* pill);
    void setSignedIn(bool signedIn);
    void setReady(bool ready);
    void setKivoPlaying(bool playing);
    void setOnShow(bool onShow);
    void setSafePadding(const QMargins& padding);
    // The platform's video players, which the cards' loops would use (none: the posters alone).
    void setVideoPlayers(std::shared_ptr<platform::VideoPlayerFactory> players);
    // The reader's text scale handed to the cards.
    void setTextScale(double scale);
    // Reads the motion setting again (a dependency change).
    void refreshMotion();
    // The application's lifecycle; unknown until first told.
    void setLifecycleState(AppLifecycleState state);

    // State.
    int count() const { return int(entries_.size()); }
    double position() const { return position_; }
    int front() const;
    bool quiet() const;
    bool canInteract() const { return signedIn_ && onShow_; }
    double introValue() const;
    double reveal() const;
    bool turning() const;
    bool dragging() const { return dragging_; }
    // The ambient motion: its own ticker while the lean moves, the room's frames for the signed-out drift alone.
    bool ambientRunning() const { return ambient_.active() || drifting_; }
    bool introRunning() const;
    QPointF lean() const { return lean_; }
    QPointF leanTarget() const { return leanTarget_; }
    StageLayout layout() const { return layout_; }
    StageCardSize cardSize() const;
    StageCardPose poseOfCard(int index) const;
    QRectF carouselRect() const;
    // The card's plane in the stage's coordinates (card origin at its top-left).
    QTransform cardTransform(int index) const;
    int cardAt(QPointF stagePoint) const;
    StageCard* card(int index) const;
    StagePreview* preview(int index) const;
    HomeDoor* door(int index) const;
    QWidget* cardNode(int index) const;
    StageDock* dock() const { return dock_; }
    StageRoom* room() const { return room_; }
    QWidget* carousel() const;
    QWidget* veil() const { return veil_; }
    int paintCount() const { return paints_; }
    bool kivoPlaying() const { return kivoPlaying_; }
    // Whether any ticker of the stage or its visuals runs.
    bool anythingTicks() const;
    // Whether nothing moves but the room's paced frames (the drift and the front preview with them).
    bool onlyAmbientMoves() const;

    // Operations.
    void pick(int index);
    void step(int delta);
    void turnTo(double target, double durationMs = kTurnMs);
    void settleNearest();
    void wheel(double delta);
    // Step 11: the front card opens its door, a side card is picked.
    void activate(int index);

    // The whole stage into a painter, as it is shown (used for the glass and benchmarks).
    void paintStage(QPainter& painter);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class StageCarousel;

    void syncMotion();
    void syncAmbient();
    void ambientTick();
    // The signed-out drift for the time since the last one.
    void drift();
    void stopSpin();
    void advanceSpin();
    void rebuild();
    void coverWhileAway();
    void relayout();
    void rebuildCards();
    void updateCards();
    void updateDock();
    // The blurred, reduced picture of the room and the cards behind the dock.
    QImage dockBackdrop();
    QImage dockBackdropFromFrame(const QPainter& painter) const;
    // A frame in steps: what it reads is made first, the room painted meanwhile; then the carousel and the veil
    // over the room; then the dock, whose glass reads what lies behind it. Painting the room and what lies over
    // it changes nothing, so it may run in bands of rows on several threads at once.
    std::vector<std::vector<std::function<void()>>> prepareStages(qreal ratio);
    void prepareCarousel();
    void paintRoom(QPainter& painter);
    void paintOverRoom(QPainter& painter);
    void paintDock(QPainter& painter);
    // The rows where the cards' pictures lie, in the stage's coordinates: where most of a frame's work is.
    QRectF carouselInk() const;
    // For the glass, everything here; else as prepareCarousel decided.
    void paintCarousel(QPainter& painter, bool forGlass);
    // Every card, or all but skip, or only the one card; reduced, from the cards' pictures reduced by four (for
    // a drawing at a quarter of the size).
    void paintCards(QPainter& painter, int skip = -1, int only = -1, bool reduced = false);
    int topCard() const;
    void paintFloor(QPainter& painter);

    // Pointer handlers of the carousel.
    void pointerDown(QPointF position);
    void pointerMove(QPointF position);
    void pointerUp(QPointF position, bool cancelled);
    void hover(QPointF position);
    void hoverLeft();
    bool key(int key);

    Scheduler& scheduler_;
    std::shared_ptr<platform::VideoPlayerFactory> videoPlayers_;
    std::vector<StageEntry> entries_;
    QHash<StageEntryKind, QString> routes_;
    QPointer<QWidget> logo_;
    std::vector<QPointer<QWidget>> actions_;
    QPointer<QWidget> signInDoor_;
    QPointer<QWidget> pill_;
    bool signedIn_ = false;
    bool ready_ = false;
    QPixmap awayFrame_;
    std::vector<QPointer<QWidget>> hiddenWhileAway_;
    bool kivoPlaying_ = false;
    bool onShow_ = false;
    QMargins safe_;
    double textScale_ = 1.0;
    std::optional<AppLifecycleState> lifecycle_;

    FrameAnimation* intro_;
    bool introStarted_ = false;
    bool animationsOff_ = false;
    double position_ = 0;
    double turnFrom_ = 0;
    double turnTarget_ = 0;
    TimerHandle spin_;
    Millis spinStart_{0};
    double spinDuration_ = kTurnMs;
    TimerHandle ambient_;
    Millis lastDriftAt_{0};
    bool drifting_ = false;
    QPointF lean_;
    QPointF leanTarget_;
    double wheelSum_ = 0;
    std::optional<Millis> lastWheelStep_;
    bool pointerDown_ = false;
    double dragStartX_ = 0;
    double dragStartPosition_ = 0;
    double lastX_ = 0;
    Millis lastMoveTime_{0};
    double velocity_ = 0;
    bool dragging_ = false;
    int pressedCard_ = -1;

    StageLayout layout_;
    QRectF topBarRect_;
    QRectF carouselRect_;
    StageRoom* room_;
    StageCarousel* carousel_;
    QWidget* veil_;
    QWidget* topBar_;
    StageDock* dock_ = nullptr;
    std::vector<StageCard*> cards_;
    std::vector<StagePreview*> previews_;
    std::vector<HomeDoor*> doors_;
    std::vector<QWidget*> nodes_;
    QImage blurred_;
    QRect blurredInk_;
    QImage underLayer_;
    QRect underInk_;
    quint64 sceneGeneration_ = 1;
    quint64 lastPaintedGeneration_ = 0;
    quint64 underLayerGeneration_ = 0;
    // This frame's top card, and whether the cards under it come from underLayer_.
    int frameTop_ = -1;
    bool frameStill_ = false;
    int paints_ = 0;
};

}  // namespace quorvalen
