#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "screens/system_view/model/system_view_model.h"

namespace quorvalen {

// One driver on a box front, in scene units from the front's centre (y up).
struct SpeakerSpot {
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;

    bool operator==(const SpeakerSpot&) const = default;
};

// One box of the stack, one per declared way.
struct StackBox {
    QString viaId;
    std::optional<SpeakerKind> kind;
    double centreY = 0.0;
    double height = 0.0;
    QList<SpeakerSpot> spots;

    bool operator==(const StackBox&) const = default;
};

// The declared ways as a stack of boxes of one width and depth, the first way at the bottom.
struct SpeakerStack {
    // The most drivers drawn on one box; the declared count may be larger.
    static constexpr int kMostDriversDrawn = 256;

    double width = 0.0;
    double height = 0.0;
    double depth = 0.0;
    QList<StackBox> boxes;

    static SpeakerStack of(const QList<SystemVia>& vias);
    bool operator==(const SpeakerStack&) const = default;
};

// Rows of a driver grid: 1 below 4 drivers, else the nearest whole number to √(count / 2), at least 2.
int rowsFor(int count);

}  // namespace quorvalen
