#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "core/async/listenable_value.h"
#include "screens/system_view/model/speaker_stack.h"
#include "screens/system_view/scene/scene_frame.h"
#include "theme/quorvalen_theme.h"

class QPainter;

namespace quorvalen {

// What the tag beside one box says.
struct SceneTag {
    std::optional<QString> delayText;
    bool inverted = false;
    bool muted = false;

    bool isEmpty() const { return !delayText && !inverted && !muted; }
    bool operator==(const SceneTag&) const = default;
};

using SceneFrameHolder = ListenableValue<SceneFrame>;

// Paints the speaker-stack scene of one frame: stage light, turntable, boxes, ghosts and tags.
class SystemScenePainter {
public:
    SystemScenePainter(std::shared_ptr<const SpeakerStack> stack, QList<QColor> wayColours, QList<SceneTag> tags,
                       QFont textStyle, const SceneFrameHolder* frame, const QuorvalenTheme* theme);

    void paint(QPainter& canvas, const QSizeF& size) const;
    bool shouldRepaint(const SystemScenePainter& previous) const;

private:
    // One flat face: its world matrix (local z the outward normal) and half extents in its plane.
    struct Side {
        Matrix4 matrix;
        double halfWidth = 0.0;
        double halfHeight = 0.0;
        QRectF rect() const { return {-halfWidth, -halfHeight, 2 * halfWidth, 2 * halfHeight}; }
    };

    void paintStageLight(QPainter& canvas, const QSizeF& size) const;
    void paintTurntable(QPainter& canvas, const SceneGeometry& geometry) const;
    void paintStackShadow(QPainter& canvas) const;
    void paintBox(QPainter& canvas, const SceneGeometry& geometry, int box, const QSizeF& size) const;
    void paintShell(QPainter& canvas, const Side& side, const QColor& face) const;
    void paintBaffle(QPainter& canvas, const Side& side, const QColor& face, const BoxPose& pose) const;
    void paintChange(QPainter& canvas, const Side& side, const QColor& way, double change) const;
    void paintGhost(QPainter& canvas, const SceneGeometry& geometry, int box) const;
    void paintTag(QPainter& canvas, const SceneGeometry& geometry, int box, const QSizeF& size) const;
    void onPlane(QPainter& canvas, const Matrix4& projection, const std::function<void()>& drawing) const;
    QColor wayColourOf(int box) const;

    std::shared_ptr<const SpeakerStack> stack_;
    QList<QColor> wayColours_;
    QList<SceneTag> tags_;
    QFont textStyle_;
    const SceneFrameHolder* frame_;
    const QuorvalenTheme* theme_;
};

// The share of light a face gets from above, slightly right and in front.
double litShareOf(const Matrix4& face);
// A shell colour between dark and lit, darkened when dimmed or muted.
QColor shellColourOf(const BoxPose& pose, double lit);

}  // namespace quorvalen
