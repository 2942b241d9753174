#pragma once

#include <QSizeF>

#include "screens/kivo_dj/layout/kivo_arrangement.h"

namespace quorvalen {

// The heights and column widths of the desk body below the top bar while both decks show, in
// logical pixels.
struct KivoDeskBodyMetrics {
    // Module regions; all 0 when no modules are on screen, the effects one unless all are.
    double deckRegion = 0;
    double middleRegion = 0;
    double effectsRegion = 0;
    // The larger of the deck and middle regions.
    double modulesRow = 0;
    double bottomRow = 0;
    double decksRow = 0;
    // The center mixer's height in the upright arrangement.
    double middle = 0;
    double deckColumn = 0;
    // 0 in the upright arrangement, where the mixer sits below the decks.
    double middleColumn = 0;

    // 6 on the phone form; otherwise 16 without modules on screen and 12 with them.
    static double gapFor(const KivoArrangementChoice& choice);
    static KivoDeskBodyMetrics of(const KivoArrangementChoice& choice, const KivoModuleFootprint& footprint,
                                  QSizeF available);
};

}  // namespace quorvalen
