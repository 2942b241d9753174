#pragma once

#include <QSizeF>

namespace quorvalen {

// Layout flags of the home stage for the usable size (screen minus safe padding).
struct StageLayout {
    bool flat = false;
    bool narrow = false;
    bool tall = false;
    bool large = false;

    static StageLayout of(const QSizeF& usable);
    bool operator==(const StageLayout&) const = default;
};

// The common size of every card for the carousel area.
struct StageCardSize {
    double width = 0;
    double height = 0;
    bool standing = false;

    static StageCardSize of(const QSizeF& area);
    bool operator==(const StageCardSize&) const = default;
};

// Where one card stands on the turntable.
struct StageCardPose {
    double shift = 0;   // horizontal offset of the card centre, px
    double depth = 0;   // along the view axis, negative is farther
    double turn = 0;    // about the vertical axis, degrees
    double scale = 1;
    double opacity = 1;
    double dim = 0;
    int layer = 0;      // paint order
    bool onLeft = false;
    bool touchable = false;
};

// floor(x + 0.5).
double stageRound(double x);
// ((value mod n) + n) mod n, in [0, n).
double wrap(int n, double value);
// Where entry i stands from the position, in (-n/2, n/2]; half a turn counts as forward.
double signedDistanceTo(int i, int n, double position);
// The whole position nearest to position at which entry i is in front.
double shortestWayTo(int n, int i, double position);
// How far a card at distance d has arrived at intro value t.
double arrivalOf(double d, double t);
StageCardPose poseOf(const StageCardSize& size, int n, int i, double intro, double position);
// Where a released drag settles; velocity in px per ms.
double settleTargetOf(double carouselWidth, double position, double dragStartPosition, double velocity);

}  // namespace quorvalen
