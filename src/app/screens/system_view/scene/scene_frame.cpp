/*
 * Turns the box poses of a frame into world matrices and then into canvas outlines. boxSpace
 * places a box, the camera matrix projects its corners, and hullOf wraps them into the silhouette
 * that viaAt tests. A box index must be valid for stack_.boxes, while a missing pose falls back to
 * the defaults.
 */
#include "screens/system_view/scene/scene_frame.h"

#include <QPolygonF>
#include <algorithm>

namespace quorvalen {

namespace {

double turnOf(const QPointF& a, const QPointF& b, const QPointF& p) {
    return (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
}

template <typename It>
QList<QPointF> chainOf(It begin, It end) {
    QList<QPointF> chain;
    // A turn of zero or less drops the middle point, which removes duplicates as well.
    for (It it = begin; it != end; ++it) {
        while (chain.size() >= 2 && turnOf(chain[chain.size() - 2], chain.back(), *it) <= 0.0) chain.removeLast();
        chain.append(*it);
    }
    // The last point begins the opposite chain and would appear twice; a lone point therefore
    // yields an empty hull.
    if (!chain.isEmpty()) chain.removeLast();
    return chain;
}

}  // namespace

QList<QPointF> hullOf(const QList<QPointF>& points) {
    QList<QPointF> sorted = points;
    std::sort(sorted.begin(), sorted.end(), [](const QPointF& a, const QPointF& b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    QList<QPointF> hull = chainOf(sorted.cbegin(), sorted.cend());
    hull.append(chainOf(sorted.crbegin(), sorted.crend()));
    return hull;
}

SceneGeometry::SceneGeometry(SceneCamera camera, SceneFrame frame, SpeakerStack stack)
    : camera_(std::move(camera)), frame_(std::move(frame)), stack_(std::move(stack)),
      turnMatrix_(Matrix4::rotationY(frame_.turn)) {}

BoxPose SceneGeometry::poseOf(int box) const {
    return box < frame_.poses.size() ? frame_.poses[box] : BoxPose{};
}

Matrix4 SceneGeometry::boxSpace(int box) const {
    const BoxPose pose = poseOf(box);
    // The offset acts before the turn, so boxes move along the stack's own axes. Pointed 1 with
    // set-back 5 gives z = 1.3 - 5 = -3.7.
    return turnMatrix_ * Matrix4::translation(0, stack_.boxes[box].centreY + pose.lift,
                                              kForwardWhenPointed * pose.pointed - pose.setBack);
}

Matrix4 SceneGeometry::undelayedBoxSpace(int box) const {
    return turnMatrix_ * Matrix4::translation(0, stack_.boxes[box].centreY, 0);
}

// Takes half the seam off the top and half off the bottom: height 10 gives 4.94.
double SceneGeometry::halfHeightOf(int box) const { return (stack_.boxes[box].height - kSeam) / 2.0; }

QPointF SceneGeometry::tagAnchorOf(int box) const {
    return projectThrough(camera_.matrix * boxSpace(box), halfWidth(), halfHeightOf(box), stack_.depth / 2.0);
}

QPainterPath SceneGeometry::silhouetteOf(int box) const {
    const Matrix4 through = camera_.matrix * boxSpace(box);
    const double hw = halfWidth(), hh = halfHeightOf(box), hd = stack_.depth / 2.0;
    // Eight corners are enough, since a box in front of the eye projects to their convex hull.
    QList<QPointF> corners;
    for (double x : {-hw, hw})
        for (double y : {-hh, hh})
            for (double z : {-hd, hd}) corners.append(projectThrough(through, x, y, z));
    QPainterPath path;
    path.addPolygon(QPolygonF(hullOf(corners)));
    path.closeSubpath();
    return path;
}

std::optional<QString> SceneGeometry::viaAt(const QPointF& point) const {
    for (int box = static_cast<int>(stack_.boxes.size()) - 1; box >= 0; --box)
        if (silhouetteOf(box).contains(point)) return stack_.boxes[box].viaId;
    return std::nullopt;
}

}  // namespace quorvalen
