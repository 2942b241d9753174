/*
 * Works out the home stage's layout flags, the card size and the pose of each card on a ring of n,
 * from plain numbers and with no kept state. A position is a continuous value that is whole when
 * an entry is in front. poseOf turns it into a signed distance through signedDistanceTo and wrap,
 * and derives the rest from that. Positions themselves are not wrapped, so they may run below 0 or
 * past n.
 */
#include "screens/initial/stage/stage_geometry.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

StageLayout StageLayout::of(const QSizeF& usable) {
    StageLayout layout;
    layout.flat = usable.height() < 500 && usable.height() < usable.width();
    layout.narrow = usable.width() < 480;
    layout.tall = usable.height() >= 700;
    layout.large = usable.width() >= 1200 && layout.tall;
    return layout;
}

StageCardSize StageCardSize::of(const QSizeF& area) {
    const double W = area.width();
    const double H = area.height();
    StageCardSize size;
    // A 400 by 700 area gives w0 = 320, height min(630, 480) = 480 and width 320. A 1000 by 500
    // area takes the other branch: h0 = 450, width min(729, 640) = 640, height 450.
    if (H > 1.05 * W) {
        const double w0 = std::min(0.8 * W, 460.0);
        size.standing = true;
        size.height = std::min(0.9 * H, 1.5 * w0);
        size.width = std::min(w0, size.height / 1.05);
    } else {
        const double h0 = std::min(0.9 * H, 640.0);
        size.width = std::min(1.62 * h0, 0.64 * W);
        size.height = std::min(h0, size.width / 1.2);
    }
    return size;
}

double stageRound(double x) { return std::floor(x + 0.5); }

double wrap(int n, double value) {
    // fmod keeps the sign of the value, hence the second pass: wrap(5, -1) goes from -1 to 4. n
    // must be above zero.
    const double m = std::fmod(value, double(n));
    return std::fmod(m + n, double(n));
}

double signedDistanceTo(int i, int n, double position) {
    const double w = wrap(n, double(i) - position);
    return w > n / 2.0 ? w - n : w;
}

double shortestWayTo(int n, int i, double position) {
    // Keeps the turn going the short way past the end: with n = 5, entry 0 seen from position 4
    // gives 5, not 0.
    return std::floor(position + signedDistanceTo(i, n, position) + 0.5);
}

double arrivalOf(double d, double t) {
    // Distance delays the start: a card at d = 1 begins at t of about 0.21 and has arrived by
    // about 0.79.
    const double k = std::clamp(1.7 * t - 0.35 * d, 0.0, 1.0);
    return 1.0 - std::pow(1.0 - k, 3);
}

StageCardPose poseOf(const StageCardSize& size, int n, int i, double intro, double position) {
    const double e = signedDistanceTo(i, n, position);
    const double d = std::abs(e);
    // The distance is split into the first step, g, and what lies beyond it, h, so each can have
    // its own rate. At d = 1.5, g is 1 and h is 0.5, and the scale is 1 - 0.12 - 0.04 = 0.84.
    const double g = std::min(d, 1.0);
    const double h = std::max(d - 1.0, 0.0);
    const double s = e > 0 ? 1.0 : (e < 0 ? -1.0 : 0.0);
    const double a = arrivalOf(d, intro);
    // Fades a card out before it reaches the far side of the ring, where its distance changes sign
    // and it jumps across. With n = 5 it is full up to d = 1.6 and gone at 2.4.
    const double v = std::clamp((n / 2.0 - 0.1 - d) / 0.8, 0.0, 1.0);
    const double w = size.width;
    StageCardPose pose;
    pose.shift = ((size.standing ? 0.9 : 0.8) * w * g + 0.4 * w * h) * s;
    pose.depth = -(240 * g + 170 * h) - (1 - a) * 900;
    pose.turn = -s * g * (size.standing ? 32 : 46);
    pose.scale = 1 - 0.12 * g - 0.08 * h;
    pose.opacity = v * a;
    pose.touchable = pose.opacity >= 0.2;
    pose.dim = 0.5 * g + 0.2 * h;
    pose.layer = 100 - int(stageRound(10 * d));
    pose.onLeft = e < -0.5;
    return pose;
}

double settleTargetOf(double carouselWidth, double position, double dragStartPosition, double velocity) {
    const double start = stageRound(dragStartPosition);
    // Adds 260 ms of travel at the release velocity, with 0.8 of the width counting as one card.
    // Moving right lowers the position, hence the minus. Drags shorter than 1.3 cards are held to
    // one neighbour of the start.
    const double projected = stageRound(position - velocity * 260 / (0.8 * carouselWidth));
    const double moved = position - dragStartPosition;
    const double result = std::abs(moved) >= 1.3 ? projected : std::clamp(projected, start - 1, start + 1);
    if (result != start) return result;
    // A slow but clear drag still turns one card: from 2 to 2.2 at zero velocity the projection
    // rounds back to 2, and this gives 3.
    if (std::abs(moved) > 0.15) return start + (moved > 0 ? 1 : -1);
    return start;
}

}  // namespace quorvalen
