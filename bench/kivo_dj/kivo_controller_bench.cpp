/*
 * Measures the controller's work for one frame while two decks play on a fake engine. Desk wires
 * the controller to its outputs, mixer, library and recording readings, then loads and starts both
 * decks. Each iteration advances the engine's audio first and calls onFrame after it, so the
 * controller has new positions to work on. The file has its own main because the Qt application
 * object has to exist before a Desk is built.
 */
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "core/time/qt_scheduler.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"
#include "screens/kivo_dj/services/fake_engine_controls.h"
#include "screens/kivo_dj/services/fake_kivo_engine.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/services/kivo_previous_session_reading.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/kivo_outputs.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"
#include "screens/kivo_dj/state/mixer_controller.h"

namespace quorvalen {
namespace {

// The controller's inputs over the engine double, both decks playing with tracks and features.
struct Desk {
    // Order matters from here on: later members take references or pointers to earlier ones. C++
    // builds them in this order and destroys them in reverse, so moving one above something it
    // uses would hand out an object not yet built.
    QtScheduler scheduler;
    FakeKivoEngine engine{FakeEngineSettings{FakeEffectsSettings{}, FakeDeckFeaturesSettings{}}};
    FakeEngineControls controls{engine};
    std::shared_ptr<KivoSnapshotStream> stream = std::make_shared<KivoSnapshotStream>();
    // The device list is empty, and the subscribe function drops its callback and returns an
    // unsubscribe that does nothing, so no audio device of the machine takes part.
    AudioRouteService routes{[] { return QList<AudioSessionDevice>{}; },
                             [](std::function<void()>) { return std::function<void()>([] {}); }};
    ListenableValue<bool> lock{false};
    std::shared_ptr<KivoOutputs> outputs = KivoOutputs::create(
        engine, lock, [](KivoOutputMap) -> QCoro::Task<void> { co_return; }, stream, routes, scheduler);
    ListenableValue<MixerReading> mixerHolder{engine.readSnapshot().mixer};
    MixerController mixer{engine, mixerHolder};
    MixerControllerReading mixerReading{mixer, mixerHolder};
    ListenableValue<HeardPositionReading> heard;
    KivoOutputReadingAdapter output{heard, outputs->outputService().state()};
    MusicLibrary library{MusicLibrary::Inputs{&engine, stream.get()}};
    KivoPreviousSessionReading previous;
    SnapshotSetRecordingReading recording{*stream};
    KivoController controller{nullptr, outputs->gatedEngine(), std::nullopt, library, mixerReading,
                              output, previous, recording, scheduler};

    // Runs after the members are built, so the controller is already in place when the tracks load
    // and start.
    Desk() {
        for (DeckId deck : kBothDecks) {
            // One hour at 48,000 frames a second, 172,800,000 frames.
            controls.loadTrack(deck, std::int64_t(48000) * 3600);
            controls.setDeckState(deck, DeckState::playing);
        }
    }
    // Users go before what they use: the controller was given output and the gated engine of
    // outputs, and output reads the state of outputs. The members themselves are destroyed only
    // after this body.
    ~Desk() {
        controller.dispose();
        output.dispose();
        outputs->dispose();
    }
};

void BM_ControllerFrame(benchmark::State& state) {
    Desk desk;
    // At the 100,000th iteration about 100,000 * 800 = 80,000,000 audio frames have passed, under
    // half of the track, and both decks are set back to 0.
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Both decks keep playing: back to the start well before the end of the track.
        if (++frames % 100000 == 0)
            for (DeckId deck : kBothDecks) desk.controls.setPosition(deck, 0);
        desk.controls.advance(800);  // one 16 ms frame of audio
        desk.controller.onFrame();
        benchmark::DoNotOptimize(desk.controller.wavePositions.value());
    }
    // Read once after the loop, so it adds nothing to the measured time.
    state.counters["decksPlaying"] = double(desk.controller.decksToResume().size());
}
BENCHMARK(BM_ControllerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvalen

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
