#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include "screens/kivo_dj/layout/kivo_stage_form.h"

namespace quorvalen {

// How the desk is laid out for the room it has.
enum class KivoArrangement { upright, wide, compact, tooSmall };

// Which module regions an arrangement shows.
enum class KivoModulesOnScreen { all, allButEffects, none };

// wide: tabletWide, upright: tabletUpright, compact and tooSmall: phone.
KivoStageForm kivoStageFormOf(KivoArrangement arrangement);

// The room the chosen modules need, one size per region (zero when the region is empty).
struct KivoModuleFootprint {
    QSizeF aboveDeckA{0, 0};
    QSizeF aboveMiddle{0, 0};
    QSizeF besideVinhetas{0, 0};
    QSizeF topBar{0, 0};

    bool hasModules() const;
    friend bool operator==(const KivoModuleFootprint&, const KivoModuleFootprint&) = default;
};

// The arrangement, the module regions it shows and the scale of a shrunk compact desk.
struct KivoArrangementChoice {
    KivoArrangement arrangement = KivoArrangement::tooSmall;
    KivoModulesOnScreen modulesOnScreen = KivoModulesOnScreen::none;
    double scale = 1.0;

    KivoStageForm form() const { return kivoStageFormOf(arrangement); }
    // "KivoArrangementChoice(KivoArrangement.wide, modulesOnScreen: KivoModulesOnScreen.all, scale: 1.0)"
    QString toString() const;
    friend bool operator==(const KivoArrangementChoice&, const KivoArrangementChoice&) = default;

    static const KivoArrangementChoice uprightWithAll;
    static const KivoArrangementChoice uprightWithoutEffects;
    static const KivoArrangementChoice uprightWithNone;
    static const KivoArrangementChoice wideWithAll;
    static const KivoArrangementChoice wideWithNone;
    static const KivoArrangementChoice compactAtFullSize;
    static const KivoArrangementChoice tooSmall;
};

// The steps of the choice, each a pure function of its arguments.
struct KivoArrangementRule {
    static constexpr QSizeF kWideWithoutModules{760, 752};
    static constexpr QSizeF kUprightWithoutModules{516, 812};
    static constexpr QSizeF kCompactDesignSize{6782.0 / 11.0, 346};
    static constexpr double kSmallestCompactScale = 0.8;

    static bool isLyingDown(const QSizeF& size);
    static bool fits(const QSizeF& size, const QSizeF& minimum);
    static bool isOccupied(const QSizeF& region);
    static double deckColumnMinWidth(const KivoModuleFootprint& footprint);
    static double wideColumnsMinWidth(const KivoModuleFootprint& footprint);
    static double bottomRowMinWidth(const KivoModuleFootprint& footprint);
    static QSizeF wideWithModulesMinSize(const KivoModuleFootprint& footprint);
    static double uprightColumnsMinWidth(const KivoModuleFootprint& footprint);
    static double regionHeightWithGap(const QSizeF& region);
    static QSizeF uprightWithModulesMinSize(const KivoModuleFootprint& footprint);
    static bool fitsWithoutTheEffects(const QSizeF& size, const KivoModuleFootprint& footprint);
    static KivoArrangementChoice chooseLyingDown(const QSizeF& size, const KivoModuleFootprint& footprint,
                                                 const QSizeF& safeSize);
    static KivoArrangementChoice chooseStandingUp(const QSizeF& size, const KivoModuleFootprint& footprint);
    static KivoArrangementChoice chooseCompactOrTooSmall(const QSizeF& safeSize);
};

// The arrangement for the size the desk may take, its modules' footprint (all zero without module
// slots) and the screen's safe-area insets; the insets count only for a lying screen's phone form.
KivoArrangementChoice chooseKivoArrangement(const QSizeF& size, const KivoModuleFootprint& footprint,
                                            const QMarginsF& safeArea = {});

}  // namespace quorvalen
