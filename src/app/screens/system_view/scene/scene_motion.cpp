/*
 * Animates the stack with damped springs and reports their state as a SceneFrame. retarget gives
 * the boxes new goals from the model, advance moves the clock and the springs, and frame reads the
 * values without changing them. Entrances and setting changes are dated in seconds on clock_,
 * which moves only in advance. isMoving covers the turn, the springs, waiting entrances and change
 * rings, but not the ambient sway.
 */
#include "screens/system_view/scene/scene_motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvalen {

// Splits long intervals to keep the integration stable: 0.010 s runs as 4, 4 and 2 ms and returns
// 3, unless the spring comes to rest earlier.
int Spring::advance(double seconds) {
    int steps = 0;
    while (seconds > 0.0) {
        if (isAtRest()) break;
        const double h = std::min(seconds, kLongestStep);
        velocity += ((target - value) * stiffness - damping * velocity) * h;
        value += velocity * h;
        seconds -= h;
        ++steps;
    }
    // Snaps away the remainder below kRest, so a resting value equals its target exactly.
    if (isAtRest()) settle();
    return steps;
}

void Spring::settle() {
    value = target;
    velocity = 0.0;
}

void Spring::holdAt(double position) {
    // The target moves too, or the spring would pull back while held.
    value = target = position;
    velocity = 0.0;
}

bool Spring::isAtRest() const { return std::abs(target - value) < kRest && std::abs(velocity) < kRest; }

// The order must match SpringIndex. Damping below 2 * sqrt(stiffness) lets a spring overshoot, as
// lift does with 22 against about 32; set-back can too, so pose cuts it off at zero.
BoxMotion::BoxMotion(QString viaId)
    : viaId_(std::move(viaId)),
      springs_{Spring::at(0, 260, 22), Spring::at(1, 300, 35), Spring::at(0, 220, 26), Spring::at(0, 220, 26),
               Spring::at(1, 300, 35), Spring::at(0, 300, 35), Spring::at(0, 300, 35), Spring::at(0, 120, 14)} {}

void BoxMotion::follow(const std::optional<QString>& pointedId, const SystemVia& way, double time,
                       double setBackTarget) {
    // Compared before way_ is replaced. The first call has nothing to compare with and starts no
    // ring.
    if (way_ && settingsDiffer(*way_, way)) changedAt = time;
    way_ = way;
    const bool isPointed = pointedId && *pointedId == way.id;
    const bool anotherPointed = pointedId && !isPointed;
    springs_[setBack].target = setBackTarget;
    springs_[pointed].target = isPointed ? 1.0 : 0.0;
    springs_[emphasis].target = isPointed ? 2.0 : anotherPointed ? 0.15 : 1.0;
    springs_[dimmed].target = anotherPointed ? 1.0 : 0.0;
    springs_[muted].target = way.allMuted ? 1.0 : 0.0;
    springs_[flip].target = way.polarityInverted.value_or(false) ? 1.0 : 0.0;
}

bool BoxMotion::settingsDiffer(const SystemVia& a, const SystemVia& b) {
    return a.gainDb != b.gainDb || a.highPass != b.highPass || a.lowPass != b.lowPass || a.delayMs != b.delayMs ||
           a.polarityInverted != b.polarityInverted || a.allMuted != b.allMuted;
}

BoxPose BoxMotion::pose(double wobblePhase, double time) const {
    BoxPose pose;
    pose.lift = springs_[lift].value;
    pose.setBack = std::max(0.0, springs_[setBack].value);
    pose.pointed = springs_[pointed].value;
    pose.emphasis = std::max(0.0, springs_[emphasis].value);
    pose.dimmed = std::clamp(springs_[dimmed].value, 0.0, 1.0);
    pose.muted = std::clamp(springs_[muted].value, 0.0, 1.0);
    pose.flip = springs_[flip].value;
    pose.wobble = wobblePhase * std::clamp(springs_[pointed].value, 0.0, 1.0) * (1.0 - springs_[muted].value);
    if (changedAt) {
        // Runs from 0 to 1 over kChangeRing: 0.35 s after a change gives 0.5. From 1 on,
        // pose.change stays empty.
        const double ring = (time - *changedAt) / SceneMotion::kChangeRing;
        if (ring < 1.0) pose.change = ring;
    }
    pose.presence = std::clamp(springs_[presence].value, 0.0, 1.0);
    return pose;
}

bool BoxMotion::isMoving(double time) const {
    if (time < entranceAt) return true;
    if (changedAt && (time - *changedAt) / SceneMotion::kChangeRing < 1.0) return true;
    return std::any_of(springs_.begin(), springs_.end(), [](const Spring& s) { return !s.isAtRest(); });
}

SceneMotion::SceneMotion(const SystemViewModel& model, const std::optional<QString>& pointedId,
                         const SpeakerStack& stack)
    : turnSpring_(Spring::at(kRestTurn, 60, 14)) {
    for (const StackBox& box : stack.boxes) boxMotions_.append(BoxMotion(box.viaId));
    retarget(model, pointedId);
    // Jumps to the targets just set, so a new scene starts at rest.
    settle();
}

void SceneMotion::retarget(const SystemViewModel& model, const std::optional<QString>& pointedId) {
    const std::optional<double> longest = model.longestSetbackMs();
    for (BoxMotion& box : boxMotions_) {
        const std::optional<SystemVia> way = model.viaById(box.viaId());
        // A box whose way isn't in the model keeps its last targets.
        if (!way) continue;
        const bool delayed = way->delayMs && *way->delayMs > 0.0;
        // Scales against the longest delay: 3 ms of 12 ms gives 0.25, a set-back of 1.25.
        const double share = delayed && longest ? *way->delayMs / *longest : 0.0;
        box.follow(pointedId, *way, clock_, share * kLongestSetBack);
    }
}

void SceneMotion::settle() {
    turnSpring_.settle();
    for (BoxMotion& box : boxMotions_) {
        box.entranceAt = 0.0;
        box.changedAt.reset();
        for (Spring& spring : box.springs()) spring.settle();
    }
}

void SceneMotion::advance(double seconds) {
    clock_ += seconds;
    turnSpring_.advance(seconds);
    for (BoxMotion& box : boxMotions_) {
        const double since = clock_ - box.entranceAt;
        if (since <= 0.0) continue;
        // A box gets no more than the time since its entrance: entrance at 0.18 and clock at 0.19
        // give 0.01 s, even in a step of 0.016 s.
        for (Spring& spring : box.springs()) spring.advance(std::min(seconds, since));
    }
}

bool SceneMotion::isMoving() const {
    return !turnSpring_.isAtRest() ||
           std::any_of(boxMotions_.begin(), boxMotions_.end(), [this](const BoxMotion& b) { return b.isMoving(clock_); });
}

void SceneMotion::turnBy(double radians) {
    // Keeps the turn between -1.67 and 0.63 and holds it there until releaseTurn restores the
    // target.
    turnSpring_.holdAt(std::clamp(turnSpring_.value + radians, kRestTurn - kTurnReach, kRestTurn + kTurnReach));
}

void SceneMotion::releaseTurn() { turnSpring_.target = kRestTurn; }

void SceneMotion::stageEntrance() {
    // Values are displaced while targets stay, so the springs carry the boxes back into place. The
    // box at index 2 starts 0.18 s after the first.
    turnSpring_.value = kEntranceTurn;
    for (int i = 0; i < boxMotions_.size(); ++i) {
        BoxMotion& box = boxMotions_[i];
        box.entranceAt = clock_ + kEntranceStagger * i;
        box.springs()[BoxMotion::lift].value = kEntranceDrop;
        box.springs()[BoxMotion::presence].value = 0.0;
        box.springs()[BoxMotion::setBack].value = 0.0;
    }
}

SceneFrame SceneMotion::frame(bool ambient) const {
    constexpr double tau = 2.0 * std::numbers::pi;
    const double t = clock_;
    SceneFrame frame;
    frame.turn = turnSpring_.value + (ambient ? 0.035 * std::sin(tau * t / 9.0) : 0.0);
    frame.ambientPhase = ambient ? std::sin(tau * t / 3.2) : 0.0;
    frame.poses.reserve(boxMotions_.size());
    for (int i = 0; i < boxMotions_.size(); ++i) {
        // The rate rises with the index, 1.4 Hz for box 0 and 2.3 Hz for box 1, so boxes don't
        // wobble in step.
        const double phase = ambient ? std::sin(tau * t * (0.9 * i + 1.4)) : 0.0;
        frame.poses.append(boxMotions_[i].pose(phase, t));
    }
    return frame;
}

}  // namespace quorvalen
