#pragma once

#include <QWidget>
#include <functional>

#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

class KivoLayoutState;
class KivoLevelMeter;
class KivoPressable;

// The hidden deck's column at its edge of the desk: the way back to both decks, its play state,
// its level, its remaining time and a stop button. Holds no state.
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

    struct Sizes {
        int width = 72;
        int inset = 8;
        int buttonHeight = 56;
        static Sizes of(KivoStageForm form);
    };

    static constexpr int kGap = 12;
    static constexpr int kRemainingHeight = 22;

    static QString bringBackKey(DeckId deck) { return QStringLiteral("kivoHiddenBack-") + deckName(deck); }
    static QString stateKey(DeckId deck) { return QStringLiteral("kivoHiddenState-") + deckName(deck); }
    static QString meterKey(DeckId deck) { return QStringLiteral("kivoHiddenMeter-") + deckName(deck); }
    static QString remainingKey(DeckId deck) { return QStringLiteral("kivoHiddenRemaining-") + deckName(deck); }
    static QString stopKey(DeckId deck) { return QStringLiteral("kivoHiddenStop-") + deckName(deck); }

    explicit KivoHiddenDeckStrip(Inputs inputs, QWidget* parent = nullptr);

    // Shows new inputs in place.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

    KivoPressable* bringBack() const { return back_; }
    QString bringBackText() const;
    // The play state's icon and word; its accessible name is the word.
    QWidget* state() const;
    bool showsPlaying() const;
    QColor stateColour() const;
    KivoLevelMeter* meter() const { return meter_; }
    QWidget* remaining() const;
    // The remaining time as shown, empty when the view has none.
    QString remainingText() const;
    KivoPressable* stop() const { return stop_; }
    QString stopText() const;

    QSize sizeHint() const override { return {Sizes::of(inputs_.form).width, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Face;
    void refresh();
    void place();

    Inputs inputs_;
    KivoPressable* back_ = nullptr;
    Face* backFace_ = nullptr;
    Face* state_ = nullptr;
    KivoLevelMeter* meter_ = nullptr;
    Face* remaining_ = nullptr;
    KivoPressable* stop_ = nullptr;
    Face* stopFace_ = nullptr;
};

}  // namespace quorvalen
