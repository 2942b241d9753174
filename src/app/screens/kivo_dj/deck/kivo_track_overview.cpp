/*
 * Paints a deck's whole track into a pixmap and lays the play position over it as a 2-pixel line.
 * The widget listens to the positions source and asks for a repaint on each change; paint then
 * reuses the recording and redraws only the line, so frequent position updates don't walk the
 * peaks again. A new wave, size or pixel ratio forces a new recording. The positions source is
 * held by bare pointer and is used again on destruction, so it must outlive the widget.
 */
#include "screens/kivo_dj/deck/kivo_track_overview.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "screens/kivo_dj/theme/kivo_palette.h"

namespace quorvalen {

TrackOverviewPainter::TrackOverviewPainter(DeckId deck, KivoDeckWave wave, ListenableValue<KivoWavePositions>* positions)
    : deck_(deck), wave_(std::move(wave)), positions_(positions) {}

void TrackOverviewPainter::setWave(KivoDeckWave wave) {
    if (wave == wave_) return;
    wave_ = std::move(wave);
    // Paint compares only size and pixel ratio, so a new wave must drop the recording here or the
    // old track would stay on screen.
    recording_ = QPixmap();
}

bool TrackOverviewPainter::hasColumns() const {
    return wave_.waveform && !wave_.waveform->peaks.isEmpty() && wave_.waveform->columnsPerSecond > 0;
}

std::optional<double> TrackOverviewPainter::positionFraction() const {
    if (!hasColumns() || !positions_) return std::nullopt;
    const double seconds = wave_.waveform->peaks.size() / wave_.waveform->columnsPerSecond;
    const double at = positions_->value().of(deck_) / seconds;
    // Clamp would let NaN through; without a finite position no line is drawn.
    if (!std::isfinite(at)) return std::nullopt;
    return std::clamp(at, 0.0, 1.0);
}

void TrackOverviewPainter::record(const QSize& size, qreal pixelRatio) {
    ++recordings_;
    recording_ = QPixmap(size * pixelRatio);
    recording_.setDevicePixelRatio(pixelRatio);
    recording_.fill(Qt::transparent);
    QPainter painter(&recording_);
    const QVector<float>& peaks = wave_.waveform->peaks;
    const int w = size.width();
    const double mid = size.height() / 2.0;
    const QColor bands[] = {KivoPalette::waveLow(), KivoPalette::waveMid(), KivoPalette::waveHigh()};
    const double shares[] = {1.0, 0.62, 0.3};
    // Each pixel column shows the loudest of the wave columns under it, as three nested bands.
    for (int x = 0; x < w; ++x) {
        // With 1000 peaks on 300 pixels, x = 1 covers columns 3 to 5. With fewer peaks than
        // pixels, from + 1 still gives each pixel one column.
        const qsizetype from = qsizetype(double(x) * peaks.size() / w);
        const qsizetype to = std::max(from + 1, qsizetype(double(x + 1) * peaks.size() / w));
        float peak = 0;
        for (qsizetype i = from; i < std::min(to, peaks.size()); ++i) peak = std::max(peak, peaks[i]);
        const double half = std::clamp(double(peak), 0.0, 1.0) * mid;
        for (int band = 0; band < 3; ++band) {
            // The half-pixel minimum keeps a thin line through silent parts.
            const double h = std::max(0.5, half * shares[band]);
            painter.fillRect(QRectF(x, mid - h, 1, 2 * h), bands[band]);
        }
    }
}

void TrackOverviewPainter::paint(QPainter& painter, const QSize& size, qreal pixelRatio) {
    if (size.isEmpty()) return;
    if (!hasColumns()) {
        painter.fillRect(QRectF(0, size.height() / 2.0 - 1, size.width(), 2), flatLine());
        return;
    }
    // The size is compared after rounding: 101 pixels at ratio 1.25 are stored as 126, which reads
    // back as 100.8.
    if (recording_.isNull() || recording_.deviceIndependentSize().toSize() != size ||
        recording_.devicePixelRatio() != pixelRatio)
        record(size, pixelRatio);
    painter.drawPixmap(0, 0, recording_);
    // The cap keeps the line's full width visible at the end: 298 on a strip 300 wide.
    if (const auto at = positionFraction())
        painter.fillRect(QRectF(std::min(*at * size.width(), size.width() - 2.0), 0, 2, size.height()), positionLine());
}

KivoTrackOverview::KivoTrackOverview(Inputs inputs, QWidget* parent)
    : QWidget(parent), painter_(std::make_unique<TrackOverviewPainter>(inputs.deck, std::move(inputs.wave), inputs.positions)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    listen();
}

KivoTrackOverview::~KivoTrackOverview() { unlisten(); }

void KivoTrackOverview::setInputs(Inputs inputs) {
    if (inputs.deck != painter_->deck() || inputs.positions != painter_->positions()) {
        // Must come before the painter is replaced, since unlisten finds the old source through
        // it.
        unlisten();
        painter_ = std::make_unique<TrackOverviewPainter>(inputs.deck, std::move(inputs.wave), inputs.positions);
        listen();
    } else {
        painter_->setWave(std::move(inputs.wave));
    }
    update();
}

void KivoTrackOverview::listen() {
    if (auto* positions = painter_->positions()) listenKey_ = positions->addListener([this] { update(); });
}

void KivoTrackOverview::unlisten() {
    if (auto* positions = painter_->positions(); positions && listenKey_) positions->removeListener(listenKey_);
    listenKey_ = 0;
}

void KivoTrackOverview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter_->paint(painter, size(), devicePixelRatioF());
}

}  // namespace quorvalen
