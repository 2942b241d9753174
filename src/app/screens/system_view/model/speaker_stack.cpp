/*
 * Turns a list of declared ways into the geometry of a speaker stack. Each way is first laid out
 * as a grid of drivers around its own centre, and the resulting fronts are then piled up from the
 * bottom. The widest front sets the common width, from which the depth follows.
 */
#include "screens/system_view/model/speaker_stack.h"

#include <algorithm>
#include <cmath>

namespace quorvalen {

namespace {

constexpr double kEmptyFrontHeight = 7.0;
constexpr double kNarrowestStack = 15.0;

// The driver grid of one way as laid out from its declaration.
struct Front {
    QString viaId;
    std::optional<SpeakerKind> kind;
    double width = 0.0;
    double height = kEmptyFrontHeight;
    QList<SpeakerSpot> spots;

    static Front of(const SystemVia& via);
};

SpeakerKind kindOf(TransducerFamily family) {
    switch (family) {
        case TransducerFamily::compressionDriver: return SpeakerKind::horn;
        case TransducerFamily::tweeter: return SpeakerKind::tweeter;
        case TransducerFamily::cone: break;
    }
    return SpeakerKind::cone;
}

// A horn's mouth grows with its driver: 1 inch gives 10, and from 2.5 inches the limit of 13
// applies. Tweeters ignore the declared size.
double diameterOf(SpeakerKind kind, const std::optional<double>& sizeIn) {
    switch (kind) {
        case SpeakerKind::cone: return sizeIn.value_or(8.0);
        case SpeakerKind::horn: return std::min(2.0 * sizeIn.value_or(1.0) + 8.0, 13.0);
        case SpeakerKind::tweeter: return 4.5;
    }
    return 8.0;
}

Front Front::of(const SystemVia& via) {
    Front front;
    front.viaId = via.id;
    // A way without a class or drivers still gets a box, with no spots and the default height.
    if (!via.transducerClass || via.transducerCount < 1) return front;
    const SpeakerKind kind = kindOf(via.transducerClass->family);
    front.kind = kind;
    const int count = std::min(via.transducerCount, SpeakerStack::kMostDriversDrawn);
    const double diameter = diameterOf(kind, via.transducerClass->sizeIn);
    const int rows = rowsFor(count);
    const int columns = (count + rows - 1) / rows;
    // The gap is a fifth of the diameter but at least 1.2: a diameter of 8 gives a pitch of 9.6,
    // and 4.5 gives 5.7.
    const double pitch = diameter + std::max(0.2 * diameter, 1.2);
    front.spots.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int row = i / columns;
        // The last row may be shorter and is centred by its own count. Five drivers make rows of
        // three and two, the second at -0.5 and +0.5 pitch.
        const int inRow = std::min(columns, count - columns * row);
        front.spots.append({(i - columns * row - (inRow - 1) / 2.0) * pitch, ((rows - 1) / 2.0 - row) * pitch, diameter});
    }
    front.width = columns * pitch;
    front.height = rows * pitch;
    return front;
}

}  // namespace

int rowsFor(int count) {
    if (count < 4) return 1;
    // The lower limit matters for 4, where √2 rounds to 1; 18 drivers give 3 rows.
    return std::max(2, static_cast<int>(std::lround(std::sqrt(count / 2.0))));
}

SpeakerStack SpeakerStack::of(const QList<SystemVia>& vias) {
    SpeakerStack stack;
    stack.width = kNarrowestStack;
    double sum = 0.0;
    for (const SystemVia& via : vias) {
        Front front = Front::of(via);
        stack.width = std::max(stack.width, front.width);
        // The sum so far is the box's bottom edge: two empty ways of height 7 get centres 3.5 and
        // 10.5.
        stack.boxes.append({front.viaId, front.kind, sum + front.height / 2.0, front.height, std::move(front.spots)});
        sum += front.height;
    }
    stack.height = sum;
    stack.depth = std::clamp(0.62 * stack.width, 11.0, 18.0);
    return stack;
}

}  // namespace quorvalen
