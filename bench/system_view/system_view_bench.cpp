/*
 * Times two parts of showing the speaker scene: painting a whole frame into a 1280 x 720 image,
 * and fitting the camera and finding the way under a point. Both benchmarks build their model,
 * stack and motion ahead of the loop, so only the loop body is timed. The painting is measured for
 * a mixed system of five ways and for one crowded way, the hit test for the mixed system.
 */
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "screens/system_view/model/speaker_stack.h"
#include "screens/system_view/scene/scene_camera.h"
#include "screens/system_view/scene/scene_frame.h"
#include "screens/system_view/scene/scene_motion.h"
#include "screens/system_view/scene/system_scene_painter.h"
#include "screens/system_view/system_view_colors.h"
#include "theme/quorvalen_theme.h"
#include "app/system_view/scene_ways.h"

using namespace quorvalen;
using quorvalen::testing::wayOf;

namespace {

// Two 18-inch cones, two 12-inch, four 8-inch, two horns and two tweeters; or one way of 40 cones.
SystemViewModel systemOf(bool crowded) {
    SystemViewModel model;
    if (crowded) {
        model.vias = {wayOf("grave", "grave", TransducerFamily::cone, 6, 40, 0)};
        model.vias[0].delayMs = 1.5;
        return model;
    }
    model.vias = {wayOf("sub", "sub", TransducerFamily::cone, 18, 2, 0), wayOf("grave", "grave", TransducerFamily::cone, 12, 2, 1),
                  wayOf("medio", "medio", TransducerFamily::cone, 8, 4, 2),
                  wayOf("driver", "driver", TransducerFamily::compressionDriver, 2, 2, 3),
                  wayOf("tweeter", "tweeter", TransducerFamily::tweeter, 1, 2, 4)};
    // Delay, inversion and mute sit on three different ways, so the tags built from this model are
    // not all alike.
    model.vias[1].delayMs = 1.5;
    model.vias[2].polarityInverted = true;
    model.vias[3].allMuted = true;
    return model;
}

void BM_SceneFrame(benchmark::State& state) {
    const SystemViewModel model = systemOf(state.range(0) == 1);
    const QString pointed = model.vias.first().id;
    auto stack = std::make_shared<const SpeakerStack>(SpeakerStack::of(model.vias));
    SceneMotion motion(model, pointed, *stack);
    motion.advance(1.3);
    SceneFrameHolder frame(motion.frame(true));
    QList<QColor> colours;
    QList<SceneTag> tags;
    for (const SystemVia& via : model.vias) {
        colours << viaColorOf(via.role);
        tags << SceneTag{via.delayMs ? std::optional(QStringLiteral("1.50 ms")) : std::nullopt,
                         via.polarityInverted.value_or(false), via.allMuted};
    }
    const QuorvalenTheme theme = QuorvalenTheme::darkColors();
    // The painter takes the addresses of the frame holder and the theme, so both are declared
    // before it and destroyed after it.
    const SystemScenePainter painter(stack, colours, tags, QFont(), &frame, &theme);
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The image is reused, so without this each pass would paint over the last one; the
        // clearing counts in the measured time.
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(p, QSizeF(image.size()));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_SceneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FittingAndHitTest(benchmark::State& state) {
    const SystemViewModel model = systemOf(false);
    const SpeakerStack stack = SpeakerStack::of(model.vias);
    const SceneMotion motion(model, std::nullopt, stack);
    const SceneFrame frame = motion.frame(false);
    for (auto _ : state) {
        // Camera and geometry are built anew in each pass, so their cost is measured with the
        // lookup at the centre of the view.
        const SceneGeometry geometry(SceneCamera::fitting(stack, 1280, 720), frame, stack);
        benchmark::DoNotOptimize(geometry.viaAt(QPointF(640, 360)));
    }
}
BENCHMARK(BM_FittingAndHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace
