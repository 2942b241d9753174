/*
 * Times two kinds of painting into off-screen images, the neon logo and the live chart. The art,
 * the frame data and the colours are prepared before the timed loops. An iteration clears its
 * image, paints over it and ends the painter before the pixels are handed on. For the chart,
 * turning the frame into chart data is timed as well.
 */
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "screens/ai_alignment/models/alignment_frames.h"
#include "screens/ai_alignment/widgets/measure/ai_live_chart.h"
#include "screens/ai_alignment/widgets/neon_logo.h"
#include "theme/quorvalen_theme.h"
#include "widgets/line_chart_painter.h"

using namespace quorvalen;

namespace {

// One frame of the neon logo at 360 x 79, its colour-filtered art made and sized once before, as the logo does.
void BM_NeonLogoFrame(benchmark::State& state) {
    const QImage art(QStringLiteral(":/assets/images/tolvar_neon.webp"));
    if (art.isNull()) {
        state.SkipWithError("the neon art did not load");
        return;
    }
    QImage frame(360, 79, QImage::Format_ARGB32_Premultiplied);
    const NeonArt neon = NeonArt::from(art).scaledTo(frame.size());
    // The argument picks the logo's state: 0 is not hot, 1 is hot.
    const bool hot = state.range(0) != 0;
    double level = 0.3;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        NeonLogo::paintFrame(painter, QRectF(frame.rect()), neon, level, hot, 1.0);
        painter.end();
        // The level climbs in steps of 0.01 and drops back to 0.3 once past 0.9, so successive
        // frames differ.
        level = level > 0.9 ? 0.3 : level + 0.01;
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_NeonLogoFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One live-chart frame: 1200 log-spaced bins smoothed over third octaves, then painted.
void BM_LiveChartFrame(benchmark::State& state) {
    AlignmentTfFrame frame;
    for (int i = 0; i < 1200; ++i) {
        const double f = 20.0 * std::pow(1000.0, i / 1199.0);
        frame.frequenciesHz << f;
        // A slow wave of 6 dB around -12 with a ripple of 1.5 dB that changes from bin to bin,
        // which gives the smoothing something to even out.
        frame.magnitudeDb << -12 + 6 * std::sin(std::log(f) * 2.3) + 1.5 * std::sin(i * 1.7);
        frame.phaseDeg << 0;
        // Stays between 0.25 and 0.95.
        frame.coherence << 0.6 + 0.35 * std::sin(i * 0.01);
    }
    const QuorvalenTheme colors = QuorvalenTheme::darkColors();
    QImage image(900, 420, QImage::Format_ARGB32_Premultiplied);
    LineChartPainter painter;
    for (auto _ : state) {
        const LineChartData data = AiLiveChart::chartData(frame, colors);
        image.fill(Qt::black);
        QPainter p(&image);
        painter.paint(p, QSizeF(image.size()), data);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LiveChartFrame)->Unit(benchmark::kMillisecond);

}  // namespace
