#pragma once

#include <QWidget>
#include <functional>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/layout/kivo_stage_form.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

class KivoCenterMixer;
class KivoHiddenDeckStrip;
class KivoLayoutState;

// The desk body while one deck is hidden: the hidden deck's strip at its edge and, for the shown deck,
// the wave lane, its deck panel, the centre mixer and the bottom row. Holds no state.
class KivoFullDeckBody : public QWidget {
    Q_OBJECT
public:
    using DeckAction = std::function<void(DeckId)>;

    struct Inputs {
        DeckId hiddenDeck = DeckId::a;
        KivoStageForm form = KivoStageForm::tabletWide;
        KivoLayoutState* layout = nullptr;
        KivoDeckView viewA;
        KivoDeckView viewB;
        KivoMixerView mixerView;
        KivoWaveView waveView;
        ListenableValue<KivoWavePositions>* positions = nullptr;
        double yellow = 0;
        double red = 0;
        Scheduler* scheduler = nullptr;  // drives the deck title's roll
        DeckAction onPlay;
        DeckAction onCueDown;
        DeckAction onCueUp;
        DeckAction onSync;
        DeckAction onTrack;
        DeckAction onSettings;
        DeckAction onStopHidden;
        std::function<void(double)> onVolumeA;
        std::function<void(double)> onVolumeB;
        std::function<void(double)> onCrossfader;
        // The wave lane of the shown deck at that span in seconds, and the bottom row; the caller
        // builds and updates them, the body places them.
        std::function<QWidget*(DeckId shown, double span)> buildWave;
        std::function<QWidget*()> buildBottom;
        std::function<QWidget*(DeckId, KivoTrackOverview*)> wrapOverview;
    };

    struct Sizes {
        int stripGap = 12;
        int partGap = 12;
        bool stacked = false;  // deck panel above the mixer, else side by side
        int sideGap = 12;
        int rowHeight = 0;     // the row of deck panel and mixer, 0 when it takes what is left
        int mixerWidth = 340;  // side by side
        int mixerHeight = 0;   // stacked
        int bottomHeight = 96;
        KivoDeckPanelForm panelForm = KivoDeckPanelForm::big;
        KivoDeckPanelSizing sizing = KivoDeckPanelSizing::fullDeck();
        static Sizes of(KivoStageForm form);
    };

    static constexpr double kPhoneSpan = 6.4;
    static constexpr double kSpan = 11;
    static constexpr int kWaveCap = 220;
    static constexpr int kUprightPanelFloor = 260;

    static QString waveKey() { return QStringLiteral("kivoFullDeckWave"); }
    static QString panelKey() { return QStringLiteral("kivoFullDeckPanel"); }
    static QString mixerKey() { return QStringLiteral("kivoFullDeckMixer"); }
    static QString bottomKey() { return QStringLiteral("kivoFullDeckBottom"); }

    static DeckId shownOf(DeckId hiddenDeck) { return hiddenDeck == DeckId::a ? DeckId::b : DeckId::a; }
    // The wave lane's height for an area of that height.
    static int waveHeightOf(KivoStageForm form, int areaHeight);

    explicit KivoFullDeckBody(Inputs inputs, QWidget* parent = nullptr);

    // Shows new inputs; the parts are kept while the hidden deck and the form stay the same.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }
    DeckId shownDeck() const { return shownOf(inputs_.hiddenDeck); }

    // Everything but the strip.
    QWidget* area() const { return area_; }
    KivoDeckPanel* deck() const { return panel_; }
    KivoCenterMixer* mixer() const { return mixer_; }
    KivoHiddenDeckStrip* strip() const { return strip_; }
    QWidget* wave() const { return wave_; }
    QWidget* bottom() const { return bottom_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void place();
    void placeArea();
    KivoDeckPanel::Inputs panelInputs() const;

    Inputs inputs_;
    QWidget* area_ = nullptr;
    KivoHiddenDeckStrip* strip_ = nullptr;
    QWidget* wave_ = nullptr;
    KivoDeckPanel* panel_ = nullptr;
    KivoCenterMixer* mixer_ = nullptr;
    QWidget* bottom_ = nullptr;
};

}  // namespace quorvalen
