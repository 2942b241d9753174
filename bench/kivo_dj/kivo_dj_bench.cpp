#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "screens/kivo_dj/widgets/kivo_center_mixer.h"
#include "screens/kivo_dj/widgets/kivo_eq_chart.h"

using namespace quorvalen;

namespace {

// One frame of the centre mixer at 340 x 300: four meters, two volume faders and the crossfader, with
// the meters moved as each engine reading moves them.
void BM_CenterMixerFrame(benchmark::State& state) {
    KivoMixerView view{0.8, 0.6, 0.5, {0.7, KivoMeterZone::green}, {0.82, KivoMeterZone::yellow},
                       {0.95, KivoMeterZone::red}, {0.95, KivoMeterZone::red}};
    KivoCenterMixer mixer(view, 0.75, 0.9, {});
    mixer.resize(340, 300);
    mixer.setAttribute(Qt::WA_DontShowOnScreen);
    mixer.show();
    QImage image(340, 300, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        view.meterA.level = 0.5 + 0.01 * (frame % 40);
        view.meterB.level = 0.9 - 0.01 * (frame % 40);
        view.masterLeft.level = view.masterRight.level = 0.6 + 0.005 * (frame % 40);
        ++frame;
        mixer.setView(view, 0.75, 0.9);
        image.fill(QColor::fromRgba(0xFF0A0A0C));
        mixer.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CenterMixerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// One equalizer-chart frame at 416 x 266 with the treble knob selected.
void BM_EqChartFrame(benchmark::State& state) {
    KivoEqChart chart(MixerScale(9, 9), {0.4, -0.2, 0.6}, EqBand::treble, {}, "Equalizer", {"Bass", "Mid", "Treble"});
    chart.resize(416, 266);
    chart.setAttribute(Qt::WA_DontShowOnScreen);
    chart.show();
    QImage image(416, 266, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        chart.setValues({0.4, -0.2, 0.01 * (frame++ % 100)}, EqBand::treble);
        image.fill(QColor::fromRgba(0xFF0A0A0C));
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_EqChartFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
