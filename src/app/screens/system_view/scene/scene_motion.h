#pragma once

#include <QList>
#include <QString>
#include <array>
#include <optional>

#include "screens/system_view/model/speaker_stack.h"
#include "screens/system_view/model/system_view_model.h"
#include "screens/system_view/scene/scene_frame.h"

namespace quorvalen {

// A damped spring of unit mass, integrated by semi-implicit Euler in steps of at most 4 ms.
struct Spring {
    static constexpr double kLongestStep = 0.004;
    static constexpr double kRest = 0.001;

    double value = 0.0;
    double target = 0.0;
    double stiffness = 0.0;
    double damping = 0.0;
    double velocity = 0.0;

    static Spring at(double start, double stiffness, double damping) { return {start, start, stiffness, damping, 0.0}; }
    // Returns the number of integration steps taken.
    int advance(double seconds);
    void settle();
    void holdAt(double position);
    bool isAtRest() const;
};

// The springs of one box and the way it last followed.
class BoxMotion {
public:
    enum SpringIndex { lift, presence, setBack, pointed, emphasis, dimmed, muted, flip, springCount };

    explicit BoxMotion(QString viaId);

    const QString& viaId() const { return viaId_; }
    std::array<Spring, springCount>& springs() { return springs_; }
    const std::array<Spring, springCount>& springs() const { return springs_; }
    double entranceAt = 0.0;
    std::optional<double> changedAt;

    void follow(const std::optional<QString>& pointedId, const SystemVia& way, double time, double setBackTarget);
    static bool settingsDiffer(const SystemVia& a, const SystemVia& b);
    BoxPose pose(double wobblePhase, double time) const;
    bool isMoving(double time) const;

private:
    QString viaId_;
    std::array<Spring, springCount> springs_;
    std::optional<SystemVia> way_;
};

// Everything that moves in the speaker-stack scene: the turn of the stack and the springs of each box.
class SceneMotion {
public:
    static constexpr double kRestTurn = -0.52;
    static constexpr double kTurnReach = 1.15;
    static constexpr double kEntranceTurn = -1.02;
    static constexpr double kEntranceDrop = 9.0;
    static constexpr double kEntranceStagger = 0.09;
    static constexpr double kLongestSetBack = 5.0;
    static constexpr double kChangeRing = 0.7;

    SceneMotion(const SystemViewModel& model, const std::optional<QString>& pointedId, const SpeakerStack& stack);

    void retarget(const SystemViewModel& model, const std::optional<QString>& pointedId);
    void settle();
    void advance(double seconds);
    bool isMoving() const;
    void turnBy(double radians);
    void releaseTurn();
    void stageEntrance();
    SceneFrame frame(bool ambient) const;

    double clock() const { return clock_; }
    const Spring& turnSpring() const { return turnSpring_; }
    const QList<BoxMotion>& boxMotions() const { return boxMotions_; }

private:
    QList<BoxMotion> boxMotions_;
    Spring turnSpring_;
    double clock_ = 0.0;
};

}  // namespace quorvalen
