/*
 * Puts a KivoController on top of an engine double, with its readings and music library fed from
 * the jingle rig. Members are built in declaration order and later ones take references to earlier
 * ones, so moving a member can hand out a reference to something not yet built. Tests change the
 * double through its controls and move time on with frames.
 */
#pragma once

#include "jingle_rig.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"
#include "screens/kivo_dj/services/kivo_output_reading.h"
#include "screens/kivo_dj/services/kivo_previous_session_reading.h"
#include "screens/kivo_dj/state/kivo_controller.h"
#include "screens/kivo_dj/state/mixer_controller.h"

namespace quorvalen::testing {

// A desk controller over the engine double, its outputs and an opened jingle library.
struct DeskRig {
    LibraryRig jingles;
    ListenableValue<MixerReading> mixerHolder{jingles.sound.engine.readSnapshot().mixer};
    MixerController mixer{jingles.sound.engine, mixerHolder};
    MixerControllerReading mixerReading{mixer, mixerHolder};
    ListenableValue<HeardPositionReading> heard;
    KivoOutputReadingAdapter output{heard, jingles.sound.service().state()};
    MusicLibrary library{MusicLibrary::Inputs{&jingles.sound.engine, jingles.sound.stream.get(),
                                              jingles.dir.path() + QStringLiteral("/library"),
                                              jingles.dir.path() + QStringLiteral("/library/usb_trees.json")}};
    KivoPreviousSessionReading previous;
    SnapshotSetRecordingReading recording{*jingles.sound.stream};
    std::unique_ptr<KivoController> controller;

    explicit DeskRig(bool withJingles = true, FakeEngineSettings settings = withDeckFeatures())
        : jingles(std::move(settings)) {
        // Without jingles this stays empty, so the controller is given no future at all. With them
        // the future is already complete when it is passed on.
        std::optional<QFuture<std::shared_ptr<JingleLibrary>>> pending;
        if (withJingles) {
            jingles.open();
            SharedCompletion<std::shared_ptr<JingleLibrary>> ready;
            ready.complete(jingles.library);
            pending = ready.future();
        }
        controller = std::make_unique<KivoController>(nullptr, jingles.sound.gated(), pending, library, mixerReading,
                                                      output, previous, recording, jingles.sound.scheduler);
        // Completion of the future still has to reach the controller, hence the wait. Without
        // jingles the condition holds at once.
        jingles.pump([this, withJingles] { return !withJingles || controller->jingleLibrary(); });
    }
    ~DeskRig() {
        // The controller was built on the output adapter, so it is disposed first.
        controller->dispose();
        output.dispose();
    }

    FakeKivoEngine& engine() { return jingles.sound.engine; }
    FakeEngineControls& controls() { return jingles.sound.controls; }
    // One display frame.
    void frame() { jingles.sound.scheduler.advance(KivoController::kFramePeriod); }
};

}  // namespace quorvalen::testing
