/*
 * One QWidget owns the whole life of the scene: it holds the model and the pointed way, a motion
 * object, the current frame and a painter. Taps are reported through a callback that takes an
 * optional way id, so the same signal can also carry no way at all. A ticker handle, with the
 * times of its start, last tick and last frame, belongs to the animation, and the press and drag
 * fields to the mouse handling.
 */
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/system_view/model/speaker_stack.h"
#include "screens/system_view/model/system_view_model.h"
#include "screens/system_view/scene/scene_motion.h"
#include "screens/system_view/scene/system_scene_painter.h"

namespace quorvalen {

// The animated 3D picture of the declared ways: a tap points a way, a horizontal drag turns the stack.
class SystemScene : public QWidget {
    Q_OBJECT
public:
    using PointAction = std::function<void(const std::optional<QString>&)>;
    using DelayFormat = std::function<QString(double)>;

    static constexpr double kTurnPerPixel = 0.008;
    // 33 ms is about 30 frames a second and spans a little over two ticks of 16 ms.
    static constexpr qint64 kAmbientFrameMicros = 33'000;
    static constexpr Millis kTick{16};

    SystemScene(Scheduler& scheduler, SystemViewModel model, std::optional<QString> pointedWayId, PointAction onPoint,
                DelayFormat formatDelay, bool ambient, QWidget* parent = nullptr);
    ~SystemScene() override;

    // Follows a new model or pointed way given by the system view.
    void setConfiguration(SystemViewModel model, std::optional<QString> pointedWayId);
    // Reads the app's motion setting again and reacts to a change.
    void surroundingsChanged();

    bool isAmbient() const;
    bool tickerRunning() const { return ticker_.active(); }
    // This reference and the ones below point into objects the scene owns, so a caller must not
    // keep them beyond the scene's life.
    const SceneMotion& motion() const { return *motion_; }
    const SceneFrame& frame() const { return frame_->value(); }
    const SpeakerStack& stack() const { return *stack_; }
    QList<SceneTag> tags() const;
    SceneGeometry geometryIn(const QSizeF& size) const;
    static bool hasSameBoxes(const SystemViewModel& a, const SystemViewModel& b);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onTick(qint64 elapsedMicros);
    void showMotion();
    void turnBy(double pixels);
    void letGo();
    void pointAt(const QPointF& point, const QSizeF& size);
    void refreshPainter();
    void applyTexts();

    // Held by reference: the scheduler must outlive the scene.
    Scheduler& scheduler_;
    SystemViewModel model_;
    std::optional<QString> pointedWayId_;
    PointAction onPoint_;
    DelayFormat formatDelay_;
    bool ambient_;

    std::shared_ptr<const SpeakerStack> stack_;
    std::unique_ptr<SceneMotion> motion_;
    // The painter's class keeps a bare pointer to such a holder. Members are destroyed in reverse
    // order, so the painter declared below goes first.
    std::unique_ptr<SceneFrameHolder> frame_;
    std::unique_ptr<SystemScenePainter> painter_;
    TimerHandle ticker_;
    Millis tickerStartedAt_{0};
    qint64 lastTickAt_ = 0;
    qint64 lastFrameAt_ = 0;
    std::optional<bool> animationsOff_;

    std::optional<QPointF> pressAt_;
    double dragX_ = 0.0;
    bool dragging_ = false;
};

}  // namespace quorvalen
