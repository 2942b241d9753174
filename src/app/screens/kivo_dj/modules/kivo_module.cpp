/*
 * Maps each module to its names and its placement, and each slot to its name. The stored names and
 * the placements are tables indexed by the enum's integer value, so their rows must follow the
 * order of KivoModule. Adding or moving a module means changing the enum, kKivoModules and both
 * tables together.
 */
#include "screens/kivo_dj/modules/kivo_module.h"

namespace quorvalen {

namespace {
// Index 6 is "tempoKey", the one stored name that differs from the enumerator's own.
constexpr const char* kStoredNames[] = {"equalizer", "gain",     "filter",     "effects",  "hotCues",
                                        "loop",      "tempoKey", "headphones", "recordSet"};
}

QString kivoModuleName(KivoModule module) {
    return module == KivoModule::tempoAndKey ? QStringLiteral("tempoAndKey") : kivoModuleStoredName(module);
}

QString kivoModuleStoredName(KivoModule module) { return QLatin1String(kStoredNames[int(module)]); }

// The match is exact and case-sensitive. "tempoKey" gives tempoAndKey, while "tempoAndKey" and
// other unknown names give nullopt.
std::optional<KivoModule> kivoModuleFromStoredName(const QString& name) {
    for (KivoModule module : kKivoModules)
        if (name == QLatin1String(kStoredNames[int(module)])) return module;
    return std::nullopt;
}

QString kivoModuleSlotName(KivoModuleSlot slot) {
    switch (slot) {
        case KivoModuleSlot::aboveDeckA: return QStringLiteral("aboveDeckA");
        case KivoModuleSlot::aboveDeckB: return QStringLiteral("aboveDeckB");
        case KivoModuleSlot::aboveMiddle: return QStringLiteral("aboveMiddle");
        case KivoModuleSlot::besideVinhetas: return QStringLiteral("besideVinhetas");
        case KivoModuleSlot::topBar: return QStringLiteral("topBar");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new slot is not handled.
    return {};
}

const KivoModulePlacement& kivoModulePlacement(KivoModule module) {
    using S = KivoModuleSlot;
    static const QSet<S> decks{S::aboveDeckA, S::aboveDeckB};
    // Static, so the returned reference stays valid after the call. Each row holds the icon, the
    // scope, the allowed slots and the size, one row per module in enum order.
    static const KivoModulePlacement table[] = {
        {LineIconKind::equalizer, KivoModuleScope::perDeck, {S::aboveMiddle}, {340, 170}},
        {LineIconKind::signalBars, KivoModuleScope::perDeck, decks, {372, 214}},
        {LineIconKind::funnel, KivoModuleScope::perDeck, decks, {372, 214}},
        {LineIconKind::magicWand, KivoModuleScope::shared, {S::besideVinhetas}, {640, 96}},
        {LineIconKind::flag, KivoModuleScope::perDeck, decks, {240, 170}},
        {LineIconKind::repeat, KivoModuleScope::perDeck, decks, {372, 214}},
        {LineIconKind::speedometer, KivoModuleScope::perDeck, decks, {372, 214}},
        {LineIconKind::headphones, KivoModuleScope::perDeck, {S::aboveMiddle}, {340, 214}},
        {LineIconKind::recordDot, KivoModuleScope::shared, {S::topBar}, {112, 48}},
    };
    return table[int(module)];
}

}  // namespace quorvalen
