/*
 * Measures the system builder in two ways: the complete widget tree rendered into an image, and
 * only the painters that an animation frame needs, called directly. Both first install the same
 * five-class catalogue and use ways that refer to it by id. The catalogue and the animation switch
 * are reached through static calls, so they are shared by the benchmarks in this process.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include "core/motion/motion_settings.h"
#include "core/time/qt_scheduler.h"
#include "screens/ai_alignment/models/transducer_catalog.h"
#include "screens/ai_alignment/widgets/system_builder/coverage_spectrum.h"
#include "screens/ai_alignment/widgets/system_builder/speaker_glyph.h"
#include "screens/ai_alignment/widgets/system_builder/system_builder.h"
#include "theme/always_dark_theme.h"
#include "theme/quorvalen_theme.h"

using namespace quorvalen;

namespace {

// Five classes whose bands leave two holes: 200–500 Hz and 3–5 kHz.
void useBenchCatalogue() {
    using F = TransducerFamily;
    // The bands of b-sub and b-low overlap, as do those of b-driver and b-tweeter, so five bands
    // leave only three covered stretches with two holes between them.
    TransducerCatalog::applyRemote({
        {"b-sub", F::cone, 25, 200, 18, QStringLiteral("subwoofer"), std::nullopt},
        {"b-low", F::cone, 30, 180, 15, QStringLiteral("subwoofer"), std::nullopt},
        {"b-mid", F::cone, 500, 3000, 8, QStringLiteral("seca"), std::nullopt},
        {"b-driver", F::compressionDriver, 5000, 19000, 1, QStringLiteral("titanio"), std::nullopt},
        {"b-tweeter", F::tweeter, 6000, 20000, std::nullopt, QStringLiteral("super_tweeter"), std::nullopt},
    });
}

QList<AiViaConfig> benchWays() {
    // These ids must match the catalogue above, since the animated benchmark dereferences the
    // lookup without a check.
    const char* classes[] = {"b-sub", "b-low", "b-mid", "b-driver", "b-tweeter"};
    const char* roles[] = {"sub", "grave", "medio", "driver", "tweeter"};
    QList<AiViaConfig> ways;
    for (int i = 0; i < 5; ++i)
        ways.push_back({QString::fromLatin1(roles[i]), QString::fromLatin1(roles[i]), ViaTransducer{classes[i], 8}, {i}});
    return ways;
}

// The whole builder, 1280 px wide with the rack beside the picker, rendered into an image.
void BM_BuilderFrame(benchmark::State& state) {
    useBenchCatalogue();
    // With animations off, repeated renders do not depend on how far an animation has run.
    MotionSettings::setAnimationsEnabled(false);
    // Declared before root so that it is destroyed after it.
    QtScheduler scheduler;
    auto* builder = new SystemBuilder(benchWays(), {.scheduler = scheduler, .onChanged = [](QList<AiViaConfig>) {}});
    AlwaysDarkTheme root(builder);
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.resize(1280, 900);
    root.show();
    // Handles the events queued by showing the window before the builder gets its full size; the
    // second call does the same for that resize.
    QCoreApplication::processEvents();
    builder->resize(root.size());
    QCoreApplication::processEvents();
    // Checks the setup: with another number of gaps the picture would be a different workload. The
    // loop is then skipped, but the code still reaches the line that turns animations back on.
    if (gapsBetween(builder->state().bands()).size() != 2) state.SkipWithError("the ways do not leave two gaps");
    QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        root.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    MotionSettings::setAnimationsEnabled(true);
}
BENCHMARK(BM_BuilderFrame)->Unit(benchmark::kMillisecond);

// What an animation frame of the builder repaints: the spectrum of five bands and two gaps, and the 40
// speakers of five rack slots, the selected slot's eight breathing.
void BM_BuilderAnimatedFrame(benchmark::State& state) {
    useBenchCatalogue();
    const QuorvalenTheme theme = QuorvalenTheme::darkColors();
    SystemBuilderState builder;
    builder.ways = benchWays();
    // Bands and gaps stay the same between frames, so they are worked out once and not timed.
    const QList<CoverageBand> bands = builder.bands();
    const QList<CoverageGap> gaps = gapsBetween(bands);
    const SpeakerColors colors = SpeakerColors::of(theme);
    QImage image(1280, 700, QImage::Format_ARGB32_Premultiplied);
    // Phase of the rack's cycle, from 0 to just under 1; a step of 16 / 1400 is about 0.0114, so a
    // cycle takes some 88 frames.
    double pulse = 0;
    for (auto _ : state) {
        // One frame of 16 ms further in the rack's 1.4 s and the spectrum's 1.8 s.
        pulse = std::fmod(pulse + 16.0 / 1400.0, 1.0);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SpectrumPainter(bands, gaps, std::fmod(pulse * 1400.0 / 1800.0, 1.0), SpectrumColors::of(theme), QFont())
            .paintLayered(painter, QSizeF(1200, 188), 1.0);
        for (int slot = 0; slot < 5; ++slot) {
            const TransducerClass transducer = *TransducerCatalog::byId(builder.ways[slot].transducer->classId);
            for (int glyph = 0; glyph < 8; ++glyph) {
                const bool active = slot == 0;
                // Each speaker runs 0.12 ahead of the one before it, wrapped at 1: with pulse 0.8,
                // glyph 3 gets 0.8 + 0.36 = 1.16, so 0.16. The other slots stay at 0.
                const SpeakerPainter speaker{transducer.family, active ? std::fmod(pulse + 0.12 * glyph, 1.0) : 0.0, active, colors};
                // The image is asked for again for each of the 40 speakers in each frame, so that
                // call is timed along with the drawing. Rows start at y 220, below the 188 high
                // spectrum, and the last one is at 220 + 4 * 90 = 580.
                painter.drawImage(QPointF(20 + glyph * 56, 220 + slot * 90), speaker.image(48, 1.0));
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BuilderAnimatedFrame)->Unit(benchmark::kMillisecond);

}  // namespace
