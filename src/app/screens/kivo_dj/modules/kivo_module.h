#pragma once

#include <QSet>
#include <QSizeF>
#include <QString>
#include <optional>

#include "widgets/line_icon.h"

namespace quorvalen {

// The desk's optional modules, in module order.
enum class KivoModule { equalizer, gain, filter, effects, hotCues, loop, tempoAndKey, headphones, recordSet };

inline constexpr KivoModule kKivoModules[] = {KivoModule::equalizer, KivoModule::gain,        KivoModule::filter,
                                             KivoModule::effects,   KivoModule::hotCues,     KivoModule::loop,
                                             KivoModule::tempoAndKey, KivoModule::headphones, KivoModule::recordSet};

inline size_t qHash(KivoModule module, size_t seed = 0) { return ::qHash(int(module), seed); }

// "equalizer", "tempoAndKey" and so on.
QString kivoModuleName(KivoModule module);

// The stored name of a module ("tempoKey" for tempoAndKey), and back.
QString kivoModuleStoredName(KivoModule module);
std::optional<KivoModule> kivoModuleFromStoredName(const QString& name);

// The desk's module regions: above each deck, above the centre mixer, beside the jingle pads and
// the top bar's module item.
enum class KivoModuleSlot { aboveDeckA, aboveDeckB, aboveMiddle, besideVinhetas, topBar };

inline size_t qHash(KivoModuleSlot slot, size_t seed = 0) { return ::qHash(int(slot), seed); }

// "aboveDeckA" and so on.
QString kivoModuleSlotName(KivoModuleSlot slot);

// Once per deck, or one for the whole desk.
enum class KivoModuleScope { perDeck, shared };

// Where a module may stand and how big it is there.
struct KivoModulePlacement {
    LineIconKind icon;
    KivoModuleScope scope;
    QSet<KivoModuleSlot> slotSet;  // the slots it may stand in ("slots" is taken by Qt)
    QSizeF size;
};

// Every module has one.
const KivoModulePlacement& kivoModulePlacement(KivoModule module);

}  // namespace quorvalen
