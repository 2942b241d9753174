#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include "core/time/scheduler.h"
#include "screens/ai_alignment/widgets/system_builder/coverage_band.h"

class QPainter;

namespace quorvalen {

class FrameAnimation;
struct QuorvalenTheme;

// The colours of the spectrum by role.
struct SpectrumColors {
    QColor grid, rulerText, bandLabel, band, labelOnBand, gap, muted, highlight;
    static SpectrumColors of(const QuorvalenTheme& colors);
};

// Draws the bands on a logarithmic 20 Hz – 20 kHz ruler with the gaps pulsing under them.
class SpectrumPainter {
public:
    static constexpr double kRow = 32;
    static constexpr double kBar = 26;
    static constexpr double kRulerRoom = 28;

    SpectrumPainter(QList<CoverageBand> bands, QList<CoverageGap> gaps, double pulse, SpectrumColors colors, QFont font);
    void paint(QPainter& painter, double width) const;
    // The same drawing with the ruler and the bands kept as images between frames.
    void paintLayered(QPainter& painter, QSizeF size, double pixelRatio) const;
    // One line cut with "…", laid out to the width but never narrower than 12 px; centred moves it left
    // by half its width, though never out of the canvas.
    void text(QPainter& painter, const QString& text, QPointF at, double maxWidth, const QColor& color, double size,
              bool centred, double canvasWidth) const;
    // The gaps' pulsing fill at a pulse value, and the part of a canvas of that width and band count it covers.
    static QColor gapFill(const QColor& gap, double pulse);
    static QRect gapArea(const QList<CoverageGap>& gaps, double width, int bandCount);

private:
    void paintRuler(QPainter& painter, double width) const;
    // The pulsing fills, the hatching and outlines, or both.
    void paintGaps(QPainter& painter, double width, bool fills, bool lines) const;
    void paintBands(QPainter& painter, double width) const;

    QList<CoverageBand> bands_;
    QList<CoverageGap> gaps_;
    double pulse_;
    SpectrumColors colors_;
    QFont font_;
};

// The coverage of the declared ways: 32 px per band plus the ruler. A change of the bands slides the
// drawn edges there over 520 ms; the gaps pulse every 1.8 s (no pulse runs while there are none).
class CoverageSpectrum : public QWidget {
    Q_OBJECT
public:
    static constexpr Millis kSlide{520};
    static constexpr Millis kPulse{1800};

    explicit CoverageSpectrum(Scheduler& scheduler, QList<CoverageBand> bands = {}, QWidget* parent = nullptr);

    void setBands(QList<CoverageBand> bands);
    const QList<CoverageBand>& bands() const { return bands_; }
    // The bands as drawn at this moment of the slide.
    QList<CoverageBand> drawnBands() const;
    bool pulsing() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followGaps();

    QList<CoverageBand> bands_;
    QList<CoverageBand> from_;
    FrameAnimation* slide_;
    FrameAnimation* pulse_;
    // The gaps' fill last painted: a pulse frame that would paint the same is left out.
    QRgb paintedFill_ = 0;
};

}  // namespace quorvalen
