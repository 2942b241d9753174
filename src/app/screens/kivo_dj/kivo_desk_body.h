#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "core/time/scheduler.h"
#include "screens/kivo_dj/deck/kivo_deck_panel.h"
#include "screens/kivo_dj/layout/kivo_arrangement.h"
#include "screens/kivo_dj/layout/kivo_desk_body_metrics.h"
#include "screens/kivo_dj/modules/kivo_module.h"
#include "screens/kivo_dj/state/kivo_holder_listeners.h"
#include "screens/kivo_dj/widgets/kivo_bottom_row.h"

namespace quorvalen {

class KivoCenterMixer;
class KivoController;
class KivoLayoutState;
class KivoModularSlots;
class KivoTrackOverview;
class KivoWaveStrip;
class LiveVoice;

// The main area of the desk below the top bar while both decks show: the wave strip, the module
// slots, both deck panels with the mixer between them (below them when upright) and the bottom row.
// Each region follows its own holders of the controller and updates in place.
class KivoDeskBody : public QWidget {
    Q_OBJECT
public:
    using DeckAction = std::function<void(DeckId)>;
    // Wraps one part of the body in the desk's touch-lock gate.
    using Gate = std::function<QWidget*(QWidget* child)>;

    struct Inputs {
        KivoArrangementChoice choice;
        KivoModuleFootprint footprint;
        KivoStageForm form = KivoStageForm::tabletWide;  // the choice's form
        double gap = 16;
        KivoController* controller = nullptr;  // required; must outlive the body
        KivoLayoutState* layout = nullptr;     // required
        Scheduler* scheduler = nullptr;        // required: the bottom row's countdowns and titles' roll
        Gate gate;                             // when absent the parts sit bare
        const KivoModularSlots* moduleSlots = nullptr;  // "slots" is a Qt keyword
        std::function<QWidget*(DeckId, QWidget* lane)> scratchLane;
        std::function<QWidget*(DeckId, KivoTrackOverview*)> overviewTouch;
        DeckAction openTrack;  // when absent openMusic
        KivoBottomRow::PanelBuilder jinglesScreen;
        LiveVoice* liveVoice = nullptr;
        std::function<QWidget*(QWidget* context)> passage;
        DeckAction togglePlay;
        std::function<void(int pad)> triggerJingle;
        DeckAction openDeckSheet;
        DeckAction openMusic;
    };

    // "kivoDjSlot-" followed by the slot's name.
    static QString slotKey(KivoModuleSlot slot);
    static QString wavesKey() { return QStringLiteral("kivoDjWaves"); }
    static QString decksKey() { return QStringLiteral("kivoDjDecks"); }
    static QString middleKey() { return QStringLiteral("kivoDjMiddle"); }
    static QString bottomRowKey() { return QStringLiteral("kivoDjBottomRow"); }

    // phone on the phone form, else compact with modules on screen or upright, else big.
    static KivoDeckPanelForm panelFormOf(KivoStageForm form, const KivoArrangementChoice& choice);

    // Give it its parent here: the parts find their language through it as they are built.
    explicit KivoDeskBody(Inputs inputs, QWidget* parent = nullptr);
    ~KivoDeskBody() override;

    const Inputs& inputs() const { return inputs_; }
    const KivoDeskBodyMetrics& metrics() const { return metrics_; }
    KivoWaveStrip* waves() const { return waves_; }
    KivoDeckPanel* deckPanel(DeckId deck) const { return deck == DeckId::a ? deckA_ : deckB_; }
    // None while the controller has no meter zones.
    KivoCenterMixer* mixer() const { return mixer_; }
    KivoBottomRow* bottomRow() const { return bottomRow_; }
    // None unless both decks hold a track.
    QWidget* passage() const { return passage_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool upright() const;
    bool phone() const;
    double rowSpacing() const { return phone() ? 8 : 12; }
    // The part inside the gate; what is placed is the gate.
    QWidget* gated(QWidget* part);
    static QWidget* outerOf(QWidget* part);
    QWidget* slotBox(KivoModuleSlot slot, double regionHeight);
    const KivoModularSlots* modulePages() const;
    bool bothHoldTracks() const;
    KivoDeckPanel::Inputs panelInputs(DeckId deck) const;
    void buildBottomRow();
    void refreshMiddle();
    void place();

    Inputs inputs_;
    KivoDeskBodyMetrics metrics_;
    KivoHolderListeners listeners_;
    KivoWaveStrip* waves_ = nullptr;
    QWidget* decks_ = nullptr;
    KivoDeckPanel* deckA_ = nullptr;
    KivoDeckPanel* deckB_ = nullptr;
    QWidget* middle_ = nullptr;
    KivoCenterMixer* mixer_ = nullptr;
    KivoBottomRow* bottomRow_ = nullptr;
    QPointer<QWidget> passage_;
    bool passageShown_ = false;
    std::map<KivoModuleSlot, QWidget*> slotBoxes_;
};

}  // namespace quorvalen
