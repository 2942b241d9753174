#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string_view>

#include "widgets/line_chart_painter.h"

using namespace quorvalen;

namespace {

// Nine curves of 1200 log-spaced bands over 20 Hz..20 kHz, each smoothed with area and shadow.
LineChartData nineSeries() {
    LineChartData data;
    data.minX = std::log10(20.0);
    data.maxX = std::log10(20000.0);
    data.minY = -20.0;
    data.maxY = 20.0;
    data.background = QColor::fromRgba(0xFF0A0A0C);
    const LineChartLineStyle grid{QColor::fromRgba(0xFF1F1F1F), 0.5};
    data.grid.vertical.styleFor = [grid](double) { return grid; };
    data.grid.horizontal.styleFor = [grid](double) { return grid; };
    for (int s = 0; s < 9; ++s) {
        LineChartSeries series;
        series.color = QColor::fromHsv(s * 40, 200, 255);
        series.width = 2.5;
        series.area = LineChartArea{QColor::fromHsv(s * 40, 200, 255, 70), QColor::fromHsv(s * 40, 200, 255, 0)};
        series.shadow = LineChartShadow{QColor::fromHsv(s * 40, 200, 255, 90), 4.0};
        for (int i = 0; i < 1200; ++i) {
            const double x = data.minX + (data.maxX - data.minX) * i / 1199.0;
            series.points.emplace_back(x, 6.0 * std::sin(x * 3.0 + s) + 0.3 * std::sin(i * 2.1 + s) - 2.0 * (s - 4));
        }
        data.series.push_back(std::move(series));
    }
    return data;
}

// Two frames in turn whose first curve (every curve is drawn again) or last curve (the live one over
// saved graphs that stay) differs. Painted whole, or as the lab's chart shows a frame: drawn, compared with the
// one before, and only what changed blitted.
void paintInTurn(benchmark::State& state, bool liveOnly, bool changedOnly = false) {
    LineChartData frames[2] = {nineSeries(), nineSeries()};
    LineChartSeries& changed = liveOnly ? frames[1].series.back() : frames[1].series.front();
    for (QPointF& p : changed.points) p.ry() += 0.5;
    QImage image(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), QImage::Format_ARGB32_Premultiplied);
    LineChartPainter painter;
    int turn = 0;
    for (auto _ : state) {
        if (changedOnly) {
            const QRegion changedPart = painter.render(QSizeF(image.size()), 1.0, frames[turn ^= 1]);
            QPainter p(&image);
            for (const QRect& r : changedPart) p.drawImage(r, painter.frame(), r);
        } else {
            QPainter p(&image);
            painter.paint(p, QSizeF(image.size()), frames[turn ^= 1]);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_ChartFrame(benchmark::State& state) { paintInTurn(state, false); }
BENCHMARK(BM_ChartFrame)->Args({1200, 500})->Args({1920, 720})->Unit(benchmark::kMillisecond);

// The running lab: eight saved graphs and the live curve.
void BM_LiveChartFrame(benchmark::State& state) { paintInTurn(state, true); }
BENCHMARK(BM_LiveChartFrame)->Args({1200, 500})->Args({1920, 720})->Unit(benchmark::kMillisecond);

void BM_ChartFrameShown(benchmark::State& state) { paintInTurn(state, false, true); }
BENCHMARK(BM_ChartFrameShown)->Args({1200, 500})->Args({1920, 720})->Unit(benchmark::kMillisecond);
void BM_LiveChartFrameShown(benchmark::State& state) { paintInTurn(state, true, true); }
BENCHMARK(BM_LiveChartFrameShown)->Args({1200, 500})->Args({1920, 720})->Unit(benchmark::kMillisecond);

}  // namespace

// --raster_path=baseline|avx2|avx512 caps the instruction set the charts blend with (default: the widest the
// processor has).
int main(int argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--raster_path=baseline") LineChartRaster::limitPath(LineChartRasterPath::baseline);
        else if (arg == "--raster_path=avx2") LineChartRaster::limitPath(LineChartRasterPath::avx2);
        else if (arg == "--raster_path=avx512") LineChartRaster::limitPath(LineChartRasterPath::avx512);
        else argv[kept++] = argv[i];
    }
    argc = kept;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
