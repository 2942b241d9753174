#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QWidget>

#include "core/time/qt_scheduler.h"
#include "screens/kivo_dj/kivo_dj_screen.h"
#include "screens/kivo_dj/layout/kivo_panel_controller.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "support/kivo_double_host.h"

using namespace quorvalen;

namespace {

// One frame of the whole desk screen at 1280 x 800 over the application's host parts on the engine
// double, both decks playing: 16 ms of audio, the controller's frame, then the regions it changed
// painted by the offscreen window.
void BM_DeskScreenFrame(benchmark::State& state) {
    QtScheduler scheduler;
    testing::KivoDoubleHost parts;
    QStringList routes;
    const KivoHostParts hooks = parts.appHooks(scheduler, AppLocale::english(), routes);
    std::shared_ptr<KivoEngineHost> host = parts.build(scheduler, hooks);
    KivoPanelController panels;
    KivoTouchLock lock{[&] { panels.close(); }};
    QWidget window;
    window.resize(1280, 800);
    KivoDjScreen::Inputs inputs;
    inputs.host = host;
    inputs.scheduler = &scheduler;
    inputs.panels = &panels;
    inputs.lock = &lock;
    auto* screen = new KivoDjScreen(std::move(inputs), &window);
    screen->resize(window.size());
    window.show();
    for (int i = 0; i < 10000 && !screen->controller() && !screen->failure(); ++i) QCoreApplication::processEvents();
    if (!screen->controller()) {
        state.SkipWithError("the desk did not open");
        return;
    }
    FakeEngineControls controls(*parts.engine);
    controls.setOutput(OutputKind::cable, QStringLiteral("Line"), 2);
    for (DeckId deck : kBothDecks) {
        controls.loadTrack(deck, std::int64_t(48000) * 3600);
        controls.setDeckState(deck, DeckState::playing);
    }
    KivoController& controller = *screen->controller();
    controller.onFrame();
    QCoreApplication::processEvents();
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Back to the start well before the end of the track.
        if (++frames % 100000 == 0)
            for (DeckId deck : kBothDecks) controls.setPosition(deck, 0);
        controls.advance(800);
        controller.onFrame();
        QCoreApplication::processEvents();
    }
    state.counters["decksPlaying"] = double(controller.decksToResume().size());
    delete screen;
    host->dispose();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_DeskScreenFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
