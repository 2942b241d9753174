/*
 * Draws each band as a bar in its own row over a logarithmic ruler and marks the gaps between
 * bands with a pulsing fill. CoverageSpectrum holds the bands and two animations, one for the
 * slide to new bands and one for the pulse. Each paint builds a short-lived SpectrumPainter from
 * the bands as they stand in the slide and the gaps of the target bands. The painter keeps its
 * slow layers as images and draws the pulsing fill between them. The paint also records the fill
 * colour it used, which the pulse handler compares to skip frames that would look the same.
 */
#include "screens/ai_alignment/widgets/system_builder/coverage_spectrum.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "screens/ai_alignment/widgets/motion_for.h"
#include "theme/quorvalen_theme.h"
#include "widgets/animated_drawing.h"
#include "widgets/frame_animation.h"

namespace quorvalen {

namespace {

constexpr double kRulerHz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

// 500 gives "500" and 2000 gives "2k".
QString rulerText(double hz) {
    return hz < 1000 ? QString::number(int(hz)) : QString::number(int(hz / 1000)) + QLatin1Char('k');
}


}  // namespace

// The values are matched by position to the fields in SpectrumColors, so both orders must change
// together. All fields are QColor, and a swap would still compile.
SpectrumColors SpectrumColors::of(const QuorvalenTheme& colors) {
    return {colors.borderStrong, colors.textSecondary, colors.textPrimary, colors.accent,
            colors.onButtonFill, colors.warning,       colors.bandInactive, colors.highlight};
}

SpectrumPainter::SpectrumPainter(QList<CoverageBand> bands, QList<CoverageGap> gaps, double pulse, SpectrumColors colors,
                                 QFont font)
    : bands_(std::move(bands)), gaps_(std::move(gaps)), pulse_(pulse), colors_(std::move(colors)), font_(std::move(font)) {}

void SpectrumPainter::text(QPainter& painter, const QString& text, QPointF at, double maxWidth, const QColor& color,
                           double size, bool centred, double canvasWidth) const {
    QFont font = font_;
    font.setPixelSize(int(size));
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double room = std::max(maxWidth, 12.0);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    const double width = metrics.horizontalAdvance(shown);
    // Keeps end labels whole: a label 16 px wide centred at 400 on a canvas of 400 would start at
    // 392 and is moved to 384. The inner max keeps the upper bound from falling below zero on a
    // narrow canvas, since std::clamp needs ordered bounds.
    if (centred) at.rx() = std::clamp(at.x() - width / 2, 0.0, std::max(0.0, canvasWidth - width));
    painter.setFont(font);
    painter.setPen(color);
    // drawText expects the baseline, while the given point is the top of the line, so the ascent
    // is added.
    painter.drawText(QPointF(at.x(), at.y() + metrics.ascent()), shown);
}

// The order matters: the bars must cover the gap outlines and the ruler lines.
void SpectrumPainter::paint(QPainter& painter, double w) const {
    paintRuler(painter, w);
    paintGaps(painter, w, true, true);
    paintBands(painter, w);
}

void SpectrumPainter::paintLayered(QPainter& painter, QSizeF size, double pixelRatio) const {
    // The ruler and the bands change only with the bands, the width or the colours; the gaps pulse.
    QString key = QStringLiteral("%1/%2/").arg(size.width()).arg(size.height()) + QString::number(pixelRatio);
    for (const QColor& color : {colors_.grid, colors_.rulerText, colors_.bandLabel, colors_.band, colors_.labelOnBand,
                                colors_.muted, colors_.highlight})
        key += QLatin1Char('/') + QString::number(color.rgba(), 16);
    key += QLatin1Char('/') + font_.key();
    // 17 significant digits tell any two different doubles apart, so frames of a slide with nearly
    // equal edges do not share an image.
    for (const CoverageBand& band : bands_)
        key += QStringLiteral("/%1,%2,%3,").arg(band.fromHz, 0, 'g', 17).arg(band.toHz, 0, 'g', 17).arg(band.selected) + band.label;
    struct Layers {
        QImage ruler, bands;
    };
    // Shared by all painters, since a painter lives for one paint only and could not keep images
    // itself.
    static QHash<QString, Layers> kept;
    auto found = kept.constFind(key);
    if (found == kept.constEnd()) {
        // Each frame of a slide has its own edges and adds an entry, so the store is emptied once
        // it holds more than 16. This happens before the insert, which then sets the iterator
        // anew; the cleared entries are no longer referred to.
        if (kept.size() > 16) kept.clear();
        const auto layer = [&](auto draw) {
            // The image is sized in device pixels and told its ratio, so the layers are drawn in
            // the widget's own coordinates: a width of 200 at ratio 2 makes 400 pixels. The ratio
            // must be set before the painter opens on the image.
            QImage image((size * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(pixelRatio);
            // A new QImage has undefined pixels, and the layers below must show through where
            // nothing is drawn.
            image.fill(Qt::transparent);
            QPainter layerPainter(&image);
            draw(layerPainter);
            return image;
        };
        Layers layers{layer([&](QPainter& p) { paintRuler(p, size.width()); }),
                      layer([&](QPainter& p) {
                          // The hatching and outlines belong to the upper image because they do
                          // not pulse and must lie over the fill, which is painted between the two
                          // images.
                          paintGaps(p, size.width(), false, true);
                          paintBands(p, size.width());
                      })};
        found = kept.insert(key, layers);
    }
    painter.drawImage(QPointF(0, 0), found->ruler);
    paintGaps(painter, size.width(), true, false);
    painter.drawImage(QPointF(0, 0), found->bands);
}

void SpectrumPainter::paintRuler(QPainter& painter, double w) const {
    painter.setRenderHint(QPainter::Antialiasing);
    // The height of all rows; the grid lines end there and the labels stand 6 px below.
    const double area = kRow * double(bands_.size());
    const auto x = [w](double hz) { return logPosition(hz) * w; };
    for (double hz : kRulerHz) {
        const double at = x(hz);
        painter.setPen(QPen(withAlphaF(colors_.grid, 0.45), 1));
        painter.drawLine(QPointF(at, 0), QPointF(at, area));
        text(painter, rulerText(hz), QPointF(at, area + 6), 48, colors_.rulerText, 9, true, w);
    }
}

QColor SpectrumPainter::gapFill(const QColor& gap, double pulse) {
    // The opacity swings between 0.16 and 0.28: a pulse of 0 gives 0.22, 0.25 gives 0.28 and 0.75
    // gives 0.16. The values at 0 and 1 are equal, so the repeat shows no jump.
    return withAlphaF(gap, 0.16 + 0.12 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * pulse)));
}

QRect SpectrumPainter::gapArea(const QList<CoverageGap>& gaps, double w, int bandCount) {
    const double area = kRow * double(bandCount);
    QRectF all;
    for (const CoverageGap& gap : gaps) {
        const double x0 = logPosition(gap.fromHz) * w;
        const double x1 = logPosition(gap.toHz) * w;
        // The same half-pixel limit as in paintGaps. The two must agree, or a pulse frame would
        // repaint too little or too much. The result is one rectangle around all drawn gaps,
        // including any bands between them.
        if (x1 - x0 >= 0.5) all |= QRectF(x0, 0, x1 - x0, area);
    }
    // A pixel more on each side for the antialiased edges.
    return all.isEmpty() ? QRect() : all.toAlignedRect().adjusted(-1, -1, 1, 1);
}

void SpectrumPainter::paintGaps(QPainter& painter, double w, bool fills, bool lines) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const double area = kRow * double(bands_.size());
    const auto x = [w](double hz) { return logPosition(hz) * w; };
    const QColor fill = gapFill(colors_.gap, pulse_);
    for (const CoverageGap& gap : gaps_) {
        const double x0 = x(gap.fromHz);
        const double x1 = x(gap.toHz);
        if (x1 - x0 < 0.5) continue;
        const QRectF box(x0, 0, x1 - x0, area);
        if (fills) painter.fillRect(box, fill);
        if (!lines) continue;
        // The clip is undone by the restore before the outline is drawn, as it would cut off the
        // outer half of that line.
        painter.save();
        painter.setClipRect(box);
        painter.setPen(QPen(withAlphaF(colors_.gap, 0.3), 1));
        QList<QLineF> hatching;
        // Each line climbs to the right by the full height, so the first starts that far left of
        // the box. Starting at the box's left edge would leave its upper left corner without
        // hatching; the clip removes what sticks out.
        for (double a = box.left() - area; a < box.right(); a += 7) hatching.push_back(QLineF(a, area, a + area, 0));
        painter.drawLines(hatching);
        painter.restore();
        painter.setPen(QPen(withAlphaF(colors_.gap, 0.55), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    }
}

void SpectrumPainter::paintBands(QPainter& painter, double w) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const auto x = [w](double hz) { return logPosition(hz) * w; };
    for (qsizetype j = 0; j < bands_.size(); ++j) {
        const CoverageBand& band = bands_[j];
        const double top = kRow * double(j);
        const double x0 = x(band.fromHz);
        const double toX = x(band.toHz);
        // At least 3 px wide, so a very narrow band can still be seen.
        const double x1 = std::max(toX, x0 + 3);
        const QColor color = band.selected ? colors_.band : lerpColor(colors_.band, colors_.muted, 0.5);
        QLinearGradient gradient(x0, 0, x1, 0);
        gradient.setColorAt(0, withAlphaF(color, band.selected ? 0.9 : 0.72));
        gradient.setColorAt(1, withAlphaF(color, band.selected ? 0.48 : 0.38));
        const QRectF bar(x0, top, x1 - x0, kBar);
        painter.setBrush(gradient);
        painter.setPen(band.selected ? QPen(withAlphaF(colors_.highlight, 0.85), 1.4) : QPen(withAlphaF(color, 0.55), 1));
        painter.drawRoundedRect(bar, 5, 5);

        // The label goes inside a bar wider than 96 px, otherwise to its right, but starts no
        // later than 40 px before the canvas edge. On a canvas of 400 a bar from 330 to 390 would
        // put it at 398, so it moves back to 360.
        double labelX = x1 - x0 > 96 ? x0 + 8 : x1 + 8;
        labelX = std::min(labelX, std::max(w - 40, 0.0));
        // The limit can push a label back onto its bar, so the colour is chosen from the final
        // position. In that example 360 lies between 330 and 390, and a selected band gets the
        // colour meant for text on a bar.
        const bool onBar = band.selected && x0 <= labelX && labelX < toX;
        text(painter, band.label, QPointF(labelX, top + 6), w - labelX, onBar ? colors_.labelOnBand : colors_.bandLabel, 11,
             false, w);
    }
}

// from_ copies the member bands_, not the moved-from argument, which relies on bands_ being
// declared before it.
CoverageSpectrum::CoverageSpectrum(Scheduler& scheduler, QList<CoverageBand> bands, QWidget* parent)
    : QWidget(parent), bands_(std::move(bands)), from_(bands_), slide_(new FrameAnimation(scheduler, kSlide, this)),
      pulse_(new FrameAnimation(scheduler, kPulse, this)) {
    setObjectName("ai_coverage_spectrum");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
    // A slide value of 1 means at rest, so the first bands appear in place without a slide.
    slide_->setValue(1.0);
    followGaps();
    connect(slide_, &FrameAnimation::ticked, this, qOverload<>(&QWidget::update));
    // The pulse moves only the gaps.
    connect(pulse_, &FrameAnimation::ticked, this, [this] {
        const QList<CoverageGap> gaps = gapsBetween(bands_);
        if (gaps.isEmpty()) return;
        // A frame changes only the gaps' fill, and only when its 8-bit colour changes.
        if (SpectrumPainter::gapFill(SpectrumColors::of(QuorvalenTheme::of(this)).gap, pulse_->value()).rgba() == paintedFill_)
            return;
        // The area comes from the same target gaps that paintEvent draws, so the repaint covers
        // what the pulse changes.
        update(SpectrumPainter::gapArea(gaps, width(), int(bands_.size())));
    });
}

// Without gaps the pulse shows nothing, so it does not run.
void CoverageSpectrum::followGaps() {
    if (gapsBetween(bands_).isEmpty())
        pulse_->stop();
    else
        pulse_->repeat();
}

void CoverageSpectrum::setBands(QList<CoverageBand> bands) {
    if (sameBands(bands, bands_)) {
        // The ids may differ even when the drawing does not, so the list is still replaced. A
        // slide already running goes on undisturbed.
        bands_ = std::move(bands);
        followGaps();
        return;
    }
    // Must be read before bands_ and the slide value change: a new list in the middle of a slide
    // then starts from where the edges stand, not from the old target.
    from_ = drawnBands();
    bands_ = std::move(bands);
    followGaps();
    // The height changes at once; only the edges glide.
    setFixedHeight(sizeHint().height());
    slide_->stop();
    slide_->setValue(0.0);
    // With a duration of zero the slide jumps to its end, otherwise the bars would stay at their
    // old edges.
    if (motionFor(this, kSlide).count() > 0)
        slide_->animateTo(1.0);
    else
        slide_->setValue(1.0);
    update();
}

QList<CoverageBand> CoverageSpectrum::drawnBands() const { return lerpBands(from_, bands_, easeOutCubic(slide_->value())); }

bool CoverageSpectrum::pulsing() const { return pulse_->isRunning(); }

QSize CoverageSpectrum::sizeHint() const {
    // Three bands give 32 * 3 + 28 = 124 px; without bands only the ruler's 28 px remain.
    return {200, int(SpectrumPainter::kRow * double(bands_.size()) + SpectrumPainter::kRulerRoom)};
}

void CoverageSpectrum::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SpectrumColors colors = SpectrumColors::of(QuorvalenTheme::of(this));
    // Taken from the same pulse value as the painter below, so the pulse handler compares against
    // what is really on screen.
    paintedFill_ = SpectrumPainter::gapFill(colors.gap, pulse_->value()).rgba();
    // The bars follow the slide while the gaps are those of the target, so the gaps stand at their
    // new place from the first frame.
    const SpectrumPainter spectrum(drawnBands(), gapsBetween(bands_), pulse_->value(), colors, font());
    spectrum.paintLayered(painter, size(), devicePixelRatioF());
}

}  // namespace quorvalen
