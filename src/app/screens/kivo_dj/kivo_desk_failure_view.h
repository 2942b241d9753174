#pragma once

#include <QWidget>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

class QLabel;

namespace quorvalen {

class KivoDeckPanel;
class KivoLayoutState;
class Scheduler;

// Why the desk could not open, as text above two empty deck panels that are greyed, take no
// touches and no focus.
class KivoDeskFailureView : public QWidget {
    Q_OBJECT
public:
    static QString textKey() { return QStringLiteral("kivoDjFailure"); }
    static QString decksKey() { return QStringLiteral("kivoDjFailureDecks"); }

    // The layout state and the scheduler must outlive the view.
    KivoDeskFailureView(const QString& failure, KivoStageForm form, KivoLayoutState& layout, Scheduler& scheduler,
                        QWidget* parent = nullptr);
    ~KivoDeskFailureView() override;

    QLabel* text() const { return text_; }
    QWidget* decks() const { return decks_; }
    KivoDeckPanel* deckPanel(DeckId deck) const { return deck == DeckId::a ? deckA_ : deckB_; }

private:
    KivoDeckPanel* emptyDeck(DeckId deck, KivoStageForm form, KivoLayoutState& layout, Scheduler& scheduler);

    ListenableValue<KivoWavePositions> positions_{KivoWavePositions{0, 0}};
    QLabel* text_;
    QWidget* decks_;
    KivoDeckPanel* deckA_;
    KivoDeckPanel* deckB_;
};

}  // namespace quorvalen
