/*
 * Finds the nearest camera distance at which two circles around the stack still fit the canvas,
 * and packs view, perspective and pixel mapping into one matrix. envelopeOf supplies the circles,
 * fitting samples points on them, and isFacing uses the eye position that fitting stored. Width
 * and height must be above zero.
 */
#include "screens/system_view/scene/scene_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvalen {

namespace {
constexpr double kTilt = 0.2;
constexpr double kHalfField = std::numbers::pi / 15.0;
constexpr double kMargin = 1.04;
constexpr int kRingPoints = 24;
}  // namespace

std::pair<Ring, Ring> envelopeOf(const SpeakerStack& stack) {
    // Reaches the rear corner of a box set back by 5: width 24 and depth 8 give hypot(12, 9) = 15,
    // so the rings measure 16.5 and 15.
    const double r = std::hypot(stack.width / 2.0, stack.depth / 2.0 + 5.0);
    return {Ring{1.1 * r, -1.1}, Ring{r, stack.height}};
}

SceneCamera SceneCamera::fitting(const SpeakerStack& stack, double width, double height) {
    const double aspect = width / height;
    const double tanHalf = std::tan(kHalfField);
    const double centre = (stack.height - 1.1) / 2.0;
    const auto [lower, upper] = envelopeOf(stack);
    double need = 0.0;
    for (const Ring& ring : {lower, upper})
        for (int k = 0; k < kRingPoints; ++k) {
            const double theta = k * 2.0 * std::numbers::pi / kRingPoints;
            const double x = ring.radius * std::cos(theta), z = ring.radius * std::sin(theta);
            const double dy = ring.y - centre;
            const double yv = dy * std::cos(kTilt) - z * std::sin(kTilt);
            const double zv = z * std::cos(kTilt) + dy * std::sin(kTilt);
            // A point touches the view's edge when |yv| = tanHalf * (distance - zv). Solved for
            // distance, the largest result fits both directions.
            need = std::max({need, std::abs(yv) / tanHalf + zv, std::abs(x) / (tanHalf * aspect) + zv});
        }
    const double distance = need * kMargin;
    const Matrix4 view = Matrix4::translation(0, 0, -distance) * Matrix4::rotationX(kTilt) *
                         Matrix4::translation(0, -centre, 0);
    const double focal = (height / 2.0) / tanHalf;
    Matrix4 projection;
    // Makes w = (distance - zv) / focal, so the division by w shrinks far points.
    projection.at(3, 2) = -1.0 / focal;
    projection.at(3, 3) = 0.0;
    const Matrix4 screen = Matrix4::translation(width / 2.0, height / 2.0, 0) * Matrix4::scale(1, -1, 1);
    SceneCamera camera;
    camera.matrix = screen * projection * view;
    camera.eyeY = centre + distance * std::sin(kTilt);
    camera.eyeZ = distance * std::cos(kTilt);
    return camera;
}

bool SceneCamera::isFacing(const Matrix4& face) const {
    const auto& m = face.m;
    // Column 2 holds the normal and column 3 the face's origin; an edge-on face counts as unseen.
    return (eyeX - m[12]) * m[8] + (eyeY - m[13]) * m[9] + (eyeZ - m[14]) * m[10] > 0.0;
}

}  // namespace quorvalen
