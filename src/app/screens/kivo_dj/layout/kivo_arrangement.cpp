/*
 * Chooses how the desk is laid out for a given size, module footprint and safe area. The choice
 * first splits on orientation, then tries candidates from the richest to the poorest and returns
 * the first whose minimum size fits. A lying screen can fall back to a shrunk compact desk, while
 * a standing one goes straight to too small. The minimum sizes grow with the footprint, and the
 * helpers share no mutable state, so they can be called in any order.
 */
#include "screens/kivo_dj/layout/kivo_arrangement.h"

#include <algorithm>

namespace quorvalen {

namespace {

QString nameOf(KivoArrangement arrangement) {
    switch (arrangement) {
        case KivoArrangement::upright: return QStringLiteral("upright");
        case KivoArrangement::wide: return QStringLiteral("wide");
        case KivoArrangement::compact: return QStringLiteral("compact");
        case KivoArrangement::tooSmall: return QStringLiteral("tooSmall");
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new enumerator is not handled here.
    return {};
}

QString nameOf(KivoModulesOnScreen modules) {
    switch (modules) {
        case KivoModulesOnScreen::all: return QStringLiteral("all");
        case KivoModulesOnScreen::allButEffects: return QStringLiteral("allButEffects");
        case KivoModulesOnScreen::none: return QStringLiteral("none");
    }
    return {};
}

// Shortest text that reads back as the same number, with ".0" on whole numbers.
QString numberText(double value) {
    // Seventeen significant digits read back exactly but can look long: 0.8 gives
    // 0.80000000000000004. The loop already finds 0.8 at precision 1.
    QString text = QString::number(value, 'g', 17);
    for (int precision = 1; precision <= 17; ++precision) {
        const QString shorter = QString::number(value, 'g', precision);
        if (shorter.toDouble() == value) {
            text = shorter;
            break;
        }
    }
    // Turns 1 into 1.0, while 1e+20 already reads as a floating-point number and stays as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

}  // namespace

KivoStageForm kivoStageFormOf(KivoArrangement arrangement) {
    switch (arrangement) {
        case KivoArrangement::wide: return KivoStageForm::tabletWide;
        case KivoArrangement::upright: return KivoStageForm::tabletUpright;
        case KivoArrangement::compact:
        case KivoArrangement::tooSmall: break;
    }
    return KivoStageForm::phone;
}

bool KivoModuleFootprint::hasModules() const {
    return KivoArrangementRule::isOccupied(aboveDeckA) || KivoArrangementRule::isOccupied(aboveMiddle) ||
           KivoArrangementRule::isOccupied(besideVinhetas) || KivoArrangementRule::isOccupied(topBar);
}

QString KivoArrangementChoice::toString() const {
    return QStringLiteral("KivoArrangementChoice(KivoArrangement.%1, modulesOnScreen: KivoModulesOnScreen.%2, scale: %3)")
        .arg(nameOf(arrangement), nameOf(modulesOnScreen), numberText(scale));
}

// The ready-made choices all carry scale 1.0; a shrunk desk is built in chooseCompactOrTooSmall
// instead.
const KivoArrangementChoice KivoArrangementChoice::uprightWithAll{KivoArrangement::upright, KivoModulesOnScreen::all, 1.0};
const KivoArrangementChoice KivoArrangementChoice::uprightWithoutEffects{KivoArrangement::upright,
                                                                        KivoModulesOnScreen::allButEffects, 1.0};
const KivoArrangementChoice KivoArrangementChoice::uprightWithNone{KivoArrangement::upright, KivoModulesOnScreen::none,
                                                                  1.0};
const KivoArrangementChoice KivoArrangementChoice::wideWithAll{KivoArrangement::wide, KivoModulesOnScreen::all, 1.0};
const KivoArrangementChoice KivoArrangementChoice::wideWithNone{KivoArrangement::wide, KivoModulesOnScreen::none, 1.0};
const KivoArrangementChoice KivoArrangementChoice::compactAtFullSize{KivoArrangement::compact,
                                                                    KivoModulesOnScreen::none, 1.0};
const KivoArrangementChoice KivoArrangementChoice::tooSmall{KivoArrangement::tooSmall, KivoModulesOnScreen::none, 1.0};

// A square counts as lying down.
bool KivoArrangementRule::isLyingDown(const QSizeF& size) { return size.width() >= size.height(); }

bool KivoArrangementRule::fits(const QSizeF& size, const QSizeF& minimum) {
    return size.width() >= minimum.width() && size.height() >= minimum.height();
}

// Zero by zero marks an empty region. A default-constructed QSizeF is (-1, -1) and would count as
// occupied, so empty regions must be set to zero explicitly.
bool KivoArrangementRule::isOccupied(const QSizeF& region) { return region.width() != 0 || region.height() != 0; }

double KivoArrangementRule::deckColumnMinWidth(const KivoModuleFootprint& footprint) {
    // The callers double this width, so a wide region above deck A widens both columns: 300 makes
    // the upright columns 2 * 300 + 36 = 636.
    return std::max(240.0, footprint.aboveDeckA.width());
}

double KivoArrangementRule::wideColumnsMinWidth(const KivoModuleFootprint& footprint) {
    // An empty footprint gives 2 * 240 + 48 + 232 = 760, the width of kWideWithoutModules, so the
    // two must change together.
    return 2 * deckColumnMinWidth(footprint) + 48 + std::max(232.0, footprint.aboveMiddle.width());
}

double KivoArrangementRule::bottomRowMinWidth(const KivoModuleFootprint& footprint) {
    // Adds 392 to the region's width, so this row outgrows the narrowest columns of 760 once the
    // region is wider than 368.
    return isOccupied(footprint.besideVinhetas) ? footprint.besideVinhetas.width() + 24 + 12 + 356 : 0;
}

QSizeF KivoArrangementRule::wideWithModulesMinSize(const KivoModuleFootprint& footprint) {
    return {std::max(wideColumnsMinWidth(footprint), bottomRowMinWidth(footprint)), 800};
}

double KivoArrangementRule::uprightColumnsMinWidth(const KivoModuleFootprint& footprint) {
    return 2 * deckColumnMinWidth(footprint) + 36;
}

double KivoArrangementRule::regionHeightWithGap(const QSizeF& region) {
    return isOccupied(region) ? region.height() + 16 : 0;
}

QSizeF KivoArrangementRule::uprightWithModulesMinSize(const KivoModuleFootprint& footprint) {
    // The regions stack here, so their heights add up: 100 and 80 with the third empty give 812 +
    // 116 + 96 = 1024. The topBar region adds nothing.
    return {uprightColumnsMinWidth(footprint), 812 + regionHeightWithGap(footprint.aboveDeckA) +
                                                   regionHeightWithGap(footprint.aboveMiddle) +
                                                   regionHeightWithGap(footprint.besideVinhetas)};
}

bool KivoArrangementRule::fitsWithoutTheEffects(const QSizeF& size, const KivoModuleFootprint& footprint) {
    // Without effects there is nothing to leave out, and chooseStandingUp has already tested the
    // same minimum.
    if (!isOccupied(footprint.besideVinhetas)) return false;
    KivoModuleFootprint withoutEffects = footprint;
    withoutEffects.besideVinhetas = QSizeF(0, 0);
    // If the effects were the only modules, nothing is left to show and the choice falls through
    // to the desk without modules.
    return withoutEffects.hasModules() && fits(size, uprightWithModulesMinSize(withoutEffects));
}

KivoArrangementChoice KivoArrangementRule::chooseLyingDown(const QSizeF& size, const KivoModuleFootprint& footprint,
                                                           const QSizeF& safeSize) {
    // An empty footprint would also pass at 760 by 800, so hasModules keeps it from reporting
    // modules. With modules, a height from 752 to just under 800 falls to wideWithNone.
    if (footprint.hasModules() && fits(size, wideWithModulesMinSize(footprint)))
        return KivoArrangementChoice::wideWithAll;
    if (fits(size, kWideWithoutModules)) return KivoArrangementChoice::wideWithNone;
    return chooseCompactOrTooSmall(safeSize);
}

KivoArrangementChoice KivoArrangementRule::chooseCompactOrTooSmall(const QSizeF& safeSize) {
    if (fits(safeSize, kCompactDesignSize)) return KivoArrangementChoice::compactAtFullSize;
    // The tighter side decides, so the whole design fits: a safe size of 600 by 300 gives ratios
    // of about 0.973 and 0.867, and the scale is 0.867.
    const double scale = std::min(safeSize.width() / kCompactDesignSize.width(),
                                  safeSize.height() / kCompactDesignSize.height());
    // Rounding error alone keeps the smallest scale.
    if (scale < kSmallestCompactScale - 1e-9) return KivoArrangementChoice::tooSmall;
    return {KivoArrangement::compact, KivoModulesOnScreen::none, scale};
}

KivoArrangementChoice KivoArrangementRule::chooseStandingUp(const QSizeF& size, const KivoModuleFootprint& footprint) {
    if (footprint.hasModules() && fits(size, uprightWithModulesMinSize(footprint)))
        return KivoArrangementChoice::uprightWithAll;
    if (fitsWithoutTheEffects(size, footprint)) return KivoArrangementChoice::uprightWithoutEffects;
    if (fits(size, kUprightWithoutModules)) return KivoArrangementChoice::uprightWithNone;
    // A standing screen is never offered the compact desk, so 400 by 800 ends here.
    return KivoArrangementChoice::tooSmall;
}

KivoArrangementChoice chooseKivoArrangement(const QSizeF& size, const KivoModuleFootprint& footprint,
                                            const QMarginsF& safeArea) {
    if (!KivoArrangementRule::isLyingDown(size)) return KivoArrangementRule::chooseStandingUp(size, footprint);
    const QSizeF safeSize(size.width() - safeArea.left() - safeArea.right(),
                          size.height() - safeArea.top() - safeArea.bottom());
    return KivoArrangementRule::chooseLyingDown(size, footprint, safeSize);
}

}  // namespace quorvalen
