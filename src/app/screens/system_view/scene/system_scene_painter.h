#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QBrush>
#include <QPainterPath>
#include <QTransform>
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
    // Where a tag's pill stands for its anchor: left of and above it by a share of its size, on the canvas.
    static QRectF pillAt(const QPointF& anchor, const QSizeF& pill, const QSizeF& canvas);
    bool shouldRepaint(const SystemScenePainter& previous) const;

private:
    // One flat face: its world matrix (local z the outward normal) and half extents in its plane.
    struct Side {
        Matrix4 matrix;
        double halfWidth = 0.0;
        double halfHeight = 0.0;
        QRectF rect() const { return {-halfWidth, -halfHeight, 2 * halfWidth, 2 * halfHeight}; }
    };

    // Shapes in a face's plane: outlines mapped exactly, brushes and pen widths through the affine map at
    // the face's centre.
    class PlaneCanvas {
    public:
        // The maps of a plane alone, for measuring without a canvas.
        struct Map {
            explicit Map(const Matrix4& projection);
            QTransform exact;
            QTransform near;
            double scale = 1.0;
        };
        PlaneCanvas(QPainter& canvas, const Matrix4& projection);
        PlaneCanvas(QPainter& canvas, const Map& map);
        void fill(const QPainterPath& local, QBrush brush);
        void stroke(const QPainterPath& local, const QColor& colour, double width);
        void outline(const QRectF& local, const QColor& colour, double width);
        QPainter& canvas;
        QTransform exact;
        QTransform near;
        double scale = 1.0;
    };

    void paintFrame(QPainter& canvas, const QSizeF& size) const;
    void paintStageLight(QPainter& canvas, const QSizeF& size) const;
    // A picture kept in device pixels and where it is drawn on the canvas.
    struct Layer {
        QImage image;
        QPointF at;
    };
    // The parts of the turntable that no frame changes, for one canvas and accent.
    struct TurntableLayers {
        QSizeF size;
        qreal ratio = 0.0;
        QRgb accent = 0;
        Layer floor;
        Layer glow;
        Layer edge;
    };

    void paintTurntable(QPainter& canvas, const SceneGeometry& geometry, const QSizeF& size) const;
    void paintFloor(QPainter& canvas, const Matrix4& camera) const;
    void paintRim(QPainter& canvas, const Matrix4& camera, const QColor& colour, double width) const;
    TurntableLayers turntableLayers(const QPainter& canvas, const QSizeF& size, const Matrix4& camera) const;
    void paintStackShadow(PlaneCanvas& plane) const;
    void paintBox(QPainter& canvas, const SceneGeometry& geometry, int box, const QSizeF& size) const;
    // `hidden`, in the side's plane, is painted opaquely next; the shell leaves it out.
    void paintShell(PlaneCanvas& plane, const Side& side, const QColor& face, const QRectF& hidden = {}) const;
    void paintBaffle(PlaneCanvas& plane, const Side& side, const QColor& face, const BoxPose& pose) const;
    void paintChange(PlaneCanvas& plane, const Side& side, const QColor& way, double change) const;
    void paintGhost(QPainter& canvas, const SceneGeometry& geometry, int box) const;
    void paintTag(QPainter& canvas, const SceneGeometry& geometry, int box, const QSizeF& size) const;
    QColor wayColourOf(int box) const;

    std::shared_ptr<const SpeakerStack> stack_;
    QList<QColor> wayColours_;
    QList<SceneTag> tags_;
    QFont textStyle_;
    const SceneFrameHolder* frame_;
    const QuorvalenTheme* theme_;
    mutable TurntableLayers turntableLayers_;
};

// The share of light a face gets from above, slightly right and in front.
double litShareOf(const Matrix4& face);
// A shell colour between dark and lit, darkened when dimmed or muted.
QColor shellColourOf(const BoxPose& pose, double lit);

}  // namespace quorvalen
