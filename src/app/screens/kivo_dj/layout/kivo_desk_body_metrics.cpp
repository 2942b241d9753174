/*
 * Turns a chosen arrangement, the module footprint and the available size into row heights and
 * column widths. Base heights come first; upright then hands its spare height to the decks and the
 * mixer and returns early, while the other forms split the width into three columns.
 */
#include "screens/kivo_dj/layout/kivo_desk_body_metrics.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr double kUprightFixedHeight = 572;
constexpr double kDecksRowMost = 360;
constexpr double kMiddleGrowthMost = 134;

}  // namespace

double KivoDeskBodyMetrics::gapFor(const KivoArrangementChoice& choice) {
    if (choice.form() == KivoStageForm::phone) return 6;
    return choice.modulesOnScreen == KivoModulesOnScreen::none ? 16 : 12;
}

KivoDeskBodyMetrics KivoDeskBodyMetrics::of(const KivoArrangementChoice& choice, const KivoModuleFootprint& footprint,
                                            QSizeF available) {
    KivoDeskBodyMetrics m;
    const bool phone = choice.form() == KivoStageForm::phone;
    const bool upright = choice.arrangement == KivoArrangement::upright;
    const bool modules = choice.modulesOnScreen != KivoModulesOnScreen::none;
    const double gap = gapFor(choice);
    if (modules) {
        m.deckRegion = footprint.aboveDeckA.height();
        m.middleRegion = footprint.aboveMiddle.height();
        if (choice.modulesOnScreen == KivoModulesOnScreen::all) m.effectsRegion = footprint.besideVinhetas.height();
    }
    // Serves the forms with regions side by side; upright adds the regions up instead.
    m.modulesRow = std::max(m.deckRegion, m.middleRegion);
    m.bottomRow = phone ? 54 : 96;
    m.decksRow = phone ? 166 : (!modules && !upright ? 360 : 238);
    m.middle = 166;

    if (upright) {
        double taken = kUprightFixedHeight + m.bottomRow + 3 * gap;
        for (double region : {m.deckRegion, m.middleRegion, m.effectsRegion})
            if (region > 0) taken += region + gap;
        double spare = std::max(0.0, available.height() - taken);
        // The decks grow before the mixer. At 1000 high without modules, taken is 572 + 96 + 48 =
        // 716 and spare 284: the decks gain 122, the mixer 134, and 28 stay unused.
        const double decksGrowth = std::clamp(kDecksRowMost - m.decksRow, 0.0, spare);
        m.decksRow += decksGrowth;
        spare -= decksGrowth;
        m.middle += std::min(spare, kMiddleGrowthMost);
        m.deckColumn = (available.width() - 12) / 2;
        return m;
    }
    const double rest = available.width() - 2 * (phone ? 8 : 12);
    if (phone)
        m.middleColumn = rest * 206 / 734;
    else
        m.middleColumn = std::max({232.0, modules ? footprint.aboveMiddle.width() : 0.0, rest * 340 / 1232});
    // Wide at 760 has a rest of 736, whose share of 203 is raised to 232, leaving 252 per deck.
    m.deckColumn = (rest - m.middleColumn) / 2;
    return m;
}

}  // namespace quorvalen
