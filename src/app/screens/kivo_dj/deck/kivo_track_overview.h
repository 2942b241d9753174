#pragma once

#include <QPixmap>
#include <QWidget>

#include "core/async/listenable_value.h"
#include "screens/kivo_dj/state/kivo_region_views.h"

namespace quorvalen {

// Draws a deck's whole track across the given size with a light line at the play position. The track
// is recorded once per wave and size; each paint copies the recording and draws the line.
class TrackOverviewPainter {
public:
    static QColor flatLine() { return QColor::fromRgba(0xFF3D3D3D); }
    static QColor positionLine() { return QColor::fromRgba(0xFFDEDEDE); }

    TrackOverviewPainter(DeckId deck, KivoDeckWave wave, ListenableValue<KivoWavePositions>* positions);

    DeckId deck() const { return deck_; }
    const KivoDeckWave& wave() const { return wave_; }
    ListenableValue<KivoWavePositions>* positions() const { return positions_; }
    // Keeps the recording when the wave is the same.
    void setWave(KivoDeckWave wave);
    bool hasColumns() const;
    // The play position as a part of the track, none without columns.
    std::optional<double> positionFraction() const;

    void paint(QPainter& painter, const QSize& size, qreal pixelRatio = 1);
    int recordings() const { return recordings_; }

private:
    void record(const QSize& size, qreal pixelRatio);

    DeckId deck_;
    KivoDeckWave wave_;
    ListenableValue<KivoWavePositions>* positions_;
    QPixmap recording_;
    int recordings_ = 0;
};

// The deck's overview strip; repaints on every change of the positions without being rebuilt.
class KivoTrackOverview : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        DeckId deck = DeckId::a;
        KivoDeckWave wave;
        ListenableValue<KivoWavePositions>* positions = nullptr;
    };

    explicit KivoTrackOverview(Inputs inputs, QWidget* parent = nullptr);
    ~KivoTrackOverview() override;

    // A new deck or positions source gets a new painter; otherwise the painter keeps its recording.
    void setInputs(Inputs inputs);
    TrackOverviewPainter& painter() { return *painter_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void listen();
    void unlisten();

    std::unique_ptr<TrackOverviewPainter> painter_;
    int listenKey_ = 0;
};

}  // namespace quorvalen
