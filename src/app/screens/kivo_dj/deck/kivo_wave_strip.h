#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/deck/kivo_wave_painter.h"
#include "screens/kivo_dj/deck/kivo_wave_pictures.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

// The scrolling wave lanes of the decks, deck A above deck B, or one deck's lane alone. Each lane
// is the deck's letter tab, 8 pixels, then its painter, which repaints on every change of the
// positions without the strip being rebuilt. The positions must outlive the strip.
class KivoWaveStrip : public QWidget {
    Q_OBJECT
public:
    // Given a deck and its lane, the widget to show in the lane's place.
    using LaneWrapper = std::function<QWidget*(DeckId, QWidget* lane)>;

    struct Inputs {
        LaneWrapper wrapLane;
        std::optional<DeckId> deck;
        KivoWaveView view;
        ListenableValue<KivoWavePositions>* positions = nullptr;
        double span = 11;
        double laneGap = 8;
    };

    static constexpr int kTabGap = 8;

    explicit KivoWaveStrip(Inputs inputs, QWidget* parent = nullptr);
    ~KivoWaveStrip() override;

    // New waves for the painters; the lanes stay.
    void setView(const KivoWaveView& view);
    KivoWavePictures& pictures() { return ownPictures_; }
    // The painter's widget of a deck; none when the strip shows only the other deck.
    QWidget* painterOf(DeckId deck) const;

private:
    class Canvas;
    QWidget* lane(DeckId deck);
    QWidget* laneRow(DeckId deck);
    KivoWavePainter painterFor(DeckId deck) const;

    Inputs inputs_;
    KivoWavePictures ownPictures_;
    std::map<DeckId, Canvas*> canvases_;
};

}  // namespace quorvalen
