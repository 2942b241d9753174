#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "screens/kivo_dj/deck/kivo_track_overview.h"

using namespace quorvalen;

namespace {

// A ten-minute track at 10 wave columns a second.
KivoDeckWave tenMinuteWave() {
    WaveformData data;
    data.columnsPerSecond = 10;
    for (int i = 0; i < 6000; ++i) data.peaks << float(0.3 + 0.6 * std::abs(std::sin(i * 0.004) * std::sin(i * 0.6)));
    return {data, 6000};
}

// One overview frame at 600 x 30 after a new play position: the recorded track and the position line.
void BM_TrackOverviewFrame(benchmark::State& state) {
    ListenableValue<KivoWavePositions> positions{KivoWavePositions{0, 0}};
    KivoTrackOverview overview({DeckId::a, tenMinuteWave(), &positions});
    overview.resize(600, 30);
    overview.setAttribute(Qt::WA_DontShowOnScreen);
    overview.show();
    QImage image(600, 30, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        positions.setValue({0.1 * (frame++ % 6000), 0});
        image.fill(QColor::fromRgba(0xFF111114));
        overview.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TrackOverviewFrame)->Unit(benchmark::kMicrosecond);

// The first drawing of a new wave at 600 x 30, recording included.
void BM_TrackOverviewFirstRecording(benchmark::State& state) {
    ListenableValue<KivoWavePositions> positions{KivoWavePositions{120, 0}};
    const KivoDeckWave wave = tenMinuteWave();
    QImage image(600, 30, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        TrackOverviewPainter painter(DeckId::a, wave, &positions);
        QPainter target(&image);
        painter.paint(target, image.size());
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TrackOverviewFirstRecording)->Unit(benchmark::kMicrosecond);

}  // namespace
