#pragma once

#include <QWidget>
#include <functional>

#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

class KivoLayoutState;
class KivoLevelMeter;
class KivoPressable;
class LineIcon;

// What a hidden deck keeps at its edge of the desk: the way back to both decks, its play state,
// level meter, remaining time and a stop button. The layout state must outlive it.
class KivoHiddenDeckStrip : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        DeckId deck = DeckId::a;
        KivoStageForm form = KivoStageForm::tabletWide;
        KivoDeckView view;
        KivoMeterView meter;
        double yellow = 0;
        double red = 0;
        KivoLayoutState* layout = nullptr;
        std::function<void(DeckId)> onStop;
    };

    static QString bringBackKey(DeckId deck) { return QStringLiteral("kivoHiddenBack-") + deckName(deck); }
    static QString stateKey(DeckId deck) { return QStringLiteral("kivoHiddenState-") + deckName(deck); }
    static QString meterKey(DeckId deck) { return QStringLiteral("kivoHiddenMeter-") + deckName(deck); }
    static QString remainingKey(DeckId deck) { return QStringLiteral("kivoHiddenRemaining-") + deckName(deck); }
    static QString stopKey(DeckId deck) { return QStringLiteral("kivoHiddenStop-") + deckName(deck); }
    // Width, inset and button height of the form.
    static int widthFor(KivoStageForm form) { return form == KivoStageForm::phone ? 56 : 72; }

    explicit KivoHiddenDeckStrip(Inputs inputs, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    QString stateWord() const;
    // The remaining time as shown; empty without a remaining duration.
    QString remainingText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class FitText;
    void refresh();

    Inputs inputs_;
    KivoPressable* back_;
    LineIcon* stateIcon_;
    FitText* stateWord_;
    KivoLevelMeter* meter_;
    FitText* remaining_;
    KivoPressable* stop_;
    FitText* backText_;
    FitText* stopWord_;
};

}  // namespace quorvalen
