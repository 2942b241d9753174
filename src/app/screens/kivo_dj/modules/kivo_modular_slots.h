#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "screens/kivo_dj/layout/kivo_arrangement.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"

namespace quorvalen {

class KivoLayoutState;

// The chosen modules as desk components: one per slot, the phone pages, and the body shown while a
// deck is hidden. The caller places every widget built.
class KivoModularSlots {
public:
    using HiddenDeckBuilder = std::function<QWidget*(QWidget* context, DeckId hidden)>;
    using PhonePagesBuilder = std::function<QWidget*(QWidget* context)>;

    // The catalogue and the layout state must outlive the slots.
    KivoModularSlots(const KivoModuleCatalog& catalog, KivoLayoutState& layout, HiddenDeckBuilder buildHiddenDeck,
                     PhonePagesBuilder buildPhonePages);

    const KivoModuleCatalog& catalog() const { return catalog_; }
    KivoLayoutState& layout() const { return layout_; }

    KivoModuleFootprint footprint(const QSet<KivoModule>& chosen) const { return catalog_.footprint(chosen); }
    // None when no chosen module may stand in the slot.
    QWidget* buildSlot(QWidget* context, KivoModuleSlot slot) const;
    QWidget* buildHiddenDeckBody(QWidget* context, DeckId hidden) const { return buildHiddenDeck_(context, hidden); }
    // None unless the catalogue holds a chosen module.
    QWidget* buildPhoneBottomPages(QWidget* context) const;
    QList<const KivoModuleSpec*> enabledIn(KivoModuleSlot slot) const;

private:
    QWidget* deckPanel(QWidget* context, DeckId deck, const QList<const KivoModuleSpec*>& enabled) const;
    QWidget* middle(QWidget* context, const QList<const KivoModuleSpec*>& enabled) const;

    const KivoModuleCatalog& catalog_;
    KivoLayoutState& layout_;
    HiddenDeckBuilder buildHiddenDeck_;
    PhonePagesBuilder buildPhonePages_;
};

}  // namespace quorvalen
