/*
 * Draws a deck's scrolling wave so that the play position stays in the middle while the track
 * moves beneath it. Paint turns the position and span into a scale and a start second, then asks
 * recordingFor for a drawing of the whole track, which is made by paintWaveColumns and kept in the
 * pictures store. Normally a frame only copies its window out of that image. With no store or no
 * image, paintWaveColumns draws the visible window directly, so both routes share the same column
 * rules.
 */
#include "screens/kivo_dj/deck/kivo_wave_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "screens/kivo_dj/deck/kivo_wave_pictures.h"
#include "screens/kivo_dj/theme/kivo_palette.h"
#include "screens/kivo_dj/theme/kivo_text_styles.h"

namespace quorvalen {

double waveSeconds(const WaveformData& wave) {
    if (wave.columnsPerSecond <= 0 || wave.peaks.isEmpty()) return 0;
    return wave.peaks.size() / wave.columnsPerSecond;
}

void paintWaveColumns(QPainter& painter, const WaveformData& wave, const QRectF& box, double fromSecond,
                      double secondsPerUnit) {
    if (waveSeconds(wave) <= 0 || secondsPerUnit <= 0) return;
    const qsizetype count = wave.peaks.size();
    const float* peaks = wave.peaks.constData();
    const double cps = wave.columnsPerSecond;
    const QColor colours[] = {KivoPalette::waveLow(), KivoPalette::waveMid(), KivoPalette::waveHigh()};
    constexpr double shares[] = {1.0, 0.66, 0.33};
    const double middle = box.center().y();
    const int units = int(std::ceil(box.width()));
    for (int x = 0; x < units; ++x) {
        const double t0 = fromSecond + x * secondsPerUnit;
        const qsizetype first = qsizetype(std::floor(t0 * cps));
        // At 10 columns a second and 0.25 seconds a unit, x = 1 takes columns 2 to 4. At closer
        // scales first + 1 still leaves one column to read.
        const qsizetype last = std::max(first + 1, qsizetype(std::floor((t0 + secondsPerUnit) * cps)));
        // The window may reach before the start or past the end of the track; those units stay
        // empty.
        if (last <= 0 || first >= count) continue;
        float peak = 0;
        for (qsizetype c = std::max<qsizetype>(first, 0); c < std::min(last, count); ++c) peak = std::max(peak, peaks[c]);
        peak = std::clamp(peak, 0.0f, 1.0f);
        if (peak <= 0) continue;
        for (int band = 0; band < 3; ++band) {
            // Quiet columns keep a bar at least one unit high, while a zero peak was skipped above
            // and leaves a gap.
            const double h = std::max(1.0, peak * shares[band] * box.height());
            painter.fillRect(QRectF(box.left() + x, middle - h / 2, 1, h), colours[band]);
        }
    }
}

const RecordedWave& KivoWavePainter::recordingFor(KivoWavePictures& pictures, DeckId deck, const WaveformData& wave,
                                                  double pixelsPerSecond, int height, qreal pixelRatio) {
    // The returned reference points into the store: the next keep for this deck overwrites it, and
    // dispose ends it.
    if (const RecordedWave* kept = pictures.find(deck); kept && kept->matches(wave, pixelsPerSecond, height, pixelRatio))
        return *kept;
    RecordedWave recorded{wave, pixelsPerSecond, height, pixelRatio, {}};
    const qint64 width = qint64(std::ceil(waveSeconds(wave) * pixelsPerSecond * pixelRatio));
    const qint64 rows = qint64(std::ceil(height * pixelRatio));
    // At 100 rows a column takes 400 bytes, so the limit allows 167772 columns, about 70 minutes
    // at 40 device pixels a second.
    if (width > 0 && rows > 0 && width <= std::numeric_limits<int>::max() && width * rows * 4 <= kMostRecordedBytes) {
        QImage image(int(width), int(rows), QImage::Format_ARGB32_Premultiplied);
        // An image too large to allocate leaves the recording empty; frames then draw afresh.
        if (!image.isNull()) {
            image.fill(Qt::transparent);
            QPainter p(&image);
            // Drawn in device pixels, one unit each; the pixel ratio is set on the image only
            // afterwards, or the painter would scale the drawing again.
            paintWaveColumns(p, wave, QRectF(0, 0, width, rows), 0, 1.0 / (pixelsPerSecond * pixelRatio));
            p.end();
            image.setDevicePixelRatio(pixelRatio);
            recorded.image = std::move(image);
        }
    }
    // Kept even when the image is empty, so the next frame finds a match and doesn't try the same
    // recording again.
    pictures.keep(deck, std::move(recorded));
    return *pictures.find(deck);
}

void KivoWavePainter::paintStraightLine(QPainter& painter, const QSizeF& size) {
    painter.fillRect(QRectF(12, size.height() / 2 - 1, std::max(0.0, size.width() - 24), 2), flatLine());
}

void KivoWavePainter::paint(QPainter& painter, const QSizeF& size, qreal pixelRatio) const {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), size), kRadius, kRadius);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(QPointF(0, 0), size), background());
    const std::optional<WaveformData>& wave = inputs_.wave.waveform;
    if (!wave || waveSeconds(*wave) <= 0 || size.width() <= 0 || inputs_.span <= 0) {
        paintStraightLine(painter, size);
        painter.restore();
        return;
    }
    double position = inputs_.positions ? inputs_.positions->value().of(inputs_.deck) : 0;
    if (!std::isfinite(position)) position = 0;
    // The width shows 2 x span seconds: 880 pixels at span 11 give 40 pixels a second.
    const double pps = size.width() / (2 * inputs_.span);
    const double fromSecond = position - inputs_.span;
    const RecordedWave* recorded =
        inputs_.pictures ? &recordingFor(*inputs_.pictures, inputs_.deck, *wave, pps, int(std::ceil(size.height())), pixelRatio)
                         : nullptr;
    if (recorded && !recorded->image.isNull()) {
        const QImage& image = recorded->image;
        // Rounding to whole device pixels keeps the copy aligned with the recorded columns. At
        // position 5, span 11, 40 pixels a second and ratio 1, start is -240: the copy begins at
        // image column 0 and lands 240 pixels into the lane.
        const double start = std::round(fromSecond * pps * pixelRatio);
        const double left = std::max(0.0, start);
        const double right = std::min(double(image.width()), start + size.width() * pixelRatio);
        if (right > left) {
            painter.drawImage(QRectF((left - start) / pixelRatio, 0, (right - left) / pixelRatio, image.height() / pixelRatio),
                              image, QRectF(left, 0, right - left, image.height()));
        }
    } else {
        paintWaveColumns(painter, *wave, QRectF(QPointF(0, 0), size), fromSecond, 1 / pps);
    }
    painter.fillRect(QRectF(size.width() / 2 - 1, 0, 2, size.height()), KivoTextStyles::light());
    painter.restore();
}

bool KivoWavePainter::shouldRepaint(const KivoWavePainter& old) const {
    // Positions are compared by pointer only; changes of their value reach the screen through the
    // owner's listener.
    const Inputs& o = old.inputs_;
    return inputs_.deck != o.deck || inputs_.positions != o.positions || inputs_.pictures != o.pictures ||
           inputs_.span != o.span || !(inputs_.wave == o.wave);
}

}  // namespace quorvalen
