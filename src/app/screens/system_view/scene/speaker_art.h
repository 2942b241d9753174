#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <functional>
#include <optional>

#include "screens/system_view/model/speaker_stack.h"
#include "screens/system_view/scene/scene_frame.h"
#include "screens/system_view/scene/scene_matrix.h"

class QPainter;

namespace quorvalen {

// Each colour channel times the factor, clamped to 0..1; alpha kept.
QColor scaled(const QColor& colour, double factor);

// The colours and motion values of one box's drivers in one frame.
struct SpeakerLook {
    QColor accent;
    QColor glow;
    QColor cone;
    QColor horn;
    QColor plate;
    QColor surround;
    QColor chrome;
    double bulge = 0.0;
    double excursion = 0.0;

    static SpeakerLook of(const QColor& wayColour, const BoxPose& pose, const QColor& strongInk, double ambientPhase);
};

// How finely the drivers of one box are drawn.
enum class Detail { fine, plain, crowd };

// A point of a driver profile, as fractions of the driver radius (negative depth is into the box).
struct ProfilePoint {
    double radius = 0.0;
    double depth = 0.0;

    bool operator==(const ProfilePoint&) const = default;
};

QList<ProfilePoint> ringsAlong(const QList<ProfilePoint>& profile, int count);
ProfilePoint pointAlong(const QList<ProfilePoint>& profile, double t);

// Draws the drivers of one box front for one frame; keeps nothing.
class SpeakerArt {
public:
    SpeakerArt(QPainter& canvas, Matrix4 front, const QList<SpeakerSpot>& spots, SpeakerLook look);

    void paint(const std::optional<SpeakerKind>& kind, double barHeight);

    double radius() const;
    Detail detail() const;
    static Detail detailFor(qsizetype spots);
    static int ringsOf(Detail detail);
    static int hornRingsOf(Detail detail);
    // Twice the signed area is negative: the wall is seen from inside the horn.
    static bool isSeenFromInside(const QList<QPointF>& points);
    static QList<QPointF> grown(const QList<QPointF>& corners);

private:
    struct Disc {
        double lift = 0.0;
        double reach = 0.0;  // radius of what it paints
        std::function<void(QPainter&)> paint;
    };
    struct RoundSpeaker {
        double clipRadius = 0.0;
        QList<Disc> rim;
        QList<Disc> inside;
    };

    void onFront(const std::function<void()>& drawing);
    void paintEach(const RoundSpeaker& speaker);
    void paintOne(QPainter& canvas, const Matrix4& atSpot, const QTransform& base, const RoundSpeaker& speaker) const;
    RoundSpeaker coneDriver() const;
    RoundSpeaker bulletTweeter() const;
    void paintHorns();
    void paintBlankLight(double barHeight);

    Disc filledDisc(std::function<QBrush(double)> gradient, double lift, double discRadius) const;
    std::function<QBrush(double)> metal(const QColor& colour) const;
    Disc accentRing(double k, double w) const;
    Disc bolts() const;

    QPainter& canvas_;
    Matrix4 front_;
    const QList<SpeakerSpot>& spots_;
    SpeakerLook look_;
};

}  // namespace quorvalen
