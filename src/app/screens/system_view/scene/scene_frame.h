#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <optional>

#include "screens/system_view/model/speaker_stack.h"
#include "screens/system_view/scene/scene_camera.h"

namespace quorvalen {

// The animated state of one box in a frame.
struct BoxPose {
    double lift = 0.0;
    double setBack = 0.0;
    double pointed = 0.0;
    double emphasis = 1.0;
    double dimmed = 0.0;
    double muted = 0.0;
    double flip = 0.0;
    double wobble = 0.0;
    std::optional<double> change;
    double presence = 1.0;

    bool operator==(const BoxPose&) const = default;
};

// One animation frame of the scene.
struct SceneFrame {
    double turn = 0.0;
    QList<BoxPose> poses;  // one per box, in box order
    double ambientPhase = 0.0;

    bool operator==(const SceneFrame&) const = default;
};

// The convex hull of screen points (monotone chain); collinear points are dropped.
QList<QPointF> hullOf(const QList<QPointF>& points);

// The geometry of one frame on one canvas; made for each paint and each tap, never kept.
class SceneGeometry {
public:
    static constexpr double kSeam = 0.12;
    static constexpr double kForwardWhenPointed = 1.3;

    SceneGeometry(SceneCamera camera, SceneFrame frame, SpeakerStack stack);

    const SpeakerStack& stack() const { return stack_; }
    const SceneCamera& camera() const { return camera_; }
    const SceneFrame& frame() const { return frame_; }
    const Matrix4& turnMatrix() const { return turnMatrix_; }

    Matrix4 boxSpace(int box) const;
    Matrix4 undelayedBoxSpace(int box) const;
    double halfHeightOf(int box) const;
    double halfWidth() const { return stack_.width / 2.0; }
    QPointF tagAnchorOf(int box) const;
    QPainterPath silhouetteOf(int box) const;
    // The way whose box lies under the point; higher boxes win where outlines overlap.
    std::optional<QString> viaAt(const QPointF& point) const;

private:
    BoxPose poseOf(int box) const;

    SceneCamera camera_;
    SceneFrame frame_;
    SpeakerStack stack_;
    Matrix4 turnMatrix_;
};

}  // namespace quorvalen
