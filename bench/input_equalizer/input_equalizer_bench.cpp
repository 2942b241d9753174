/*
 * Times two painters on their own, each drawing the same 31-band chart state into an in-memory
 * 1200 x 400 image. The state, theme and format are built before the timed loop, so an iteration
 * covers clearing the image, painting and closing the painter. The pixel pointer then goes to
 * DoNotOptimize so the drawing counts as used.
 */
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "screens/device_control/input_equalizer/input_equalizer_chart_painter.h"
#include "screens/device_control/input_equalizer/input_equalizer_chart_state.h"
#include "screens/device_control/models/input_equalizer_layout.h"
#include "screens/system_view/system_view_format.h"
#include "theme/quorvalen_theme.h"

using namespace quorvalen;

namespace {

// 31 bands with a wavy curve, three bands on their way, one not confirmed and one stray.
InputEqualizerChartState busyChart(const InputEqualizerLayout& bandLayout) {
    InputEqualizerChartInputs in;
    in.bandLayout = &bandLayout;
    // The curve stays within -80 to 80 and is rounded to whole numbers: band 0 gets 0, band 3 gets
    // 80 * sin(1.35), about 78.
    for (int i = 0; i < bandLayout.bandCount(); ++i) in.gains.push_back(int(std::lround(80 * std::sin(i * 0.45))));
    in.onTheWay = {{4, 60}, {12, -40}, {20, 0}};
    in.notConfirmed = {7};
    in.strayBands = {25};
    in.chosenBand = 17;
    InputEqualizerChartState state;
    state.setInputs(std::move(in));
    return state;
}

const InputEqualizerLayout& thirtyOneBands() {
    // Static because the chart inputs hold the layout's address, so it must outlive each state
    // built from it.
    static const InputEqualizerLayout bandLayout = *InputEqualizerLayout::standard().forBandCount(31);
    return bandLayout;
}

void BM_ChartLayer(benchmark::State& state) {
    const InputEqualizerChartState chart = busyChart(thirtyOneBands());
    const QuorvalenTheme theme = QuorvalenTheme::darkColors();
    const SystemViewFormat format("en");
    QImage image(1200, 400, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Clearing first keeps translucent pixels from building up over the previous frame.
        image.fill(Qt::transparent);
        QPainter p(&image);
        InputEqualizerChartPainter::paint(p, QSizeF(image.size()), chart, theme, format);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ChartLayer)->Unit(benchmark::kMillisecond);

void BM_PendingLayer(benchmark::State& state) {
    const InputEqualizerChartState chart = busyChart(thirtyOneBands());
    QImage image(1200, 400, QImage::Format_ARGB32_Premultiplied);
    double spin = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        PendingPainter::paint(p, QSizeF(image.size()), chart, spin, QColor::fromRgba(0xFF00D4FF));
        p.end();
        // The phase wraps below 1, about 50 frames to a turn.
        spin = std::fmod(spin + 0.02, 1.0);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PendingLayer)->Unit(benchmark::kMillisecond);

}  // namespace
