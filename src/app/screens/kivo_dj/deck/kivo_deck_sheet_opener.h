#pragma once

#include <QSize>
#include <functional>
#include <optional>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/modules/kivo_module.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

class KivoModuleCatalog;
class KivoPanelController;

// Opens a deck's sheet of module tabs as a small panel on the deck's side.
class KivoDeckSheetOpener {
public:
    struct Inputs {
        KivoPanelController* panels = nullptr;
        const KivoModuleCatalog* catalog = nullptr;
        std::function<KivoStageForm()> formOf;
        std::function<QSize(DeckId)> sheetSize;
        std::function<ListenableValue<KivoDeckView>&(DeckId)> deckViewOf;
    };

    explicit KivoDeckSheetOpener(Inputs inputs) : inputs_(std::move(inputs)) {}

    // A new sheet on the tab (the equalizer when none); the effects and record-set tabs open nothing.
    void openDeckSheet(DeckId deck, std::optional<KivoModule> tab = std::nullopt) const;

private:
    Inputs inputs_;
};

}  // namespace quorvalen
