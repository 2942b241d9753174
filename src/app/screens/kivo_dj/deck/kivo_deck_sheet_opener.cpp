/*
 * Turns a request for a deck's tab into a new sheet, sized for the current form and shown on that
 * deck's side.
 */
#include "screens/kivo_dj/deck/kivo_deck_sheet_opener.h"

#include "screens/kivo_dj/deck/kivo_deck_sheet.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"

namespace quorvalen {

void KivoDeckSheetOpener::openDeckSheet(DeckId deck, std::optional<KivoModule> tab) const {
    if (tab == KivoModule::effects || tab == KivoModule::recordSet) return;
    const KivoStageForm form = inputs_.formOf();
    // The sheet ignores its size on the phone form, so sheetSize is not called there.
    const QSize size = form == KivoStageForm::phone ? QSize() : inputs_.sheetSize(deck);
    auto* sheet = new KivoDeckSheet(deck, *inputs_.catalog, form, size, inputs_.deckViewOf(deck),
                                    tab.value_or(KivoModule::equalizer));
    inputs_.panels->showSmall(sheet, deck == DeckId::a ? KivoPanelSide::deckA : KivoPanelSide::deckB);
}

}  // namespace quorvalen
