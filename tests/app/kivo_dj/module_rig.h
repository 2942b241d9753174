/*
 * Builds a full module catalogue from real mixer, deck, tempo, effects and recorder parts, so that
 * tests can show modules without a real engine. One engine double inside the sound rig feeds the
 * mixer, deck features, library and recorder, while the effects read a second one. Members depend
 * on those above them, so their order is also the build order, with the catalogue after its
 * owners. On destruction the parts are disposed while the engines and the stream still exist.
 */
#pragma once

#include <QLabel>
#include <QTemporaryDir>

#include "screens/kivo_dj/fx/effects_controller.h"
#include "screens/kivo_dj/library/music_library.h"
#include "screens/kivo_dj/modules/kivo_module_catalog.h"
#include "screens/kivo_dj/recording/kivo_set_recorder.h"
#include "screens/kivo_dj/services/music_analyzer.h"
#include "screens/kivo_dj/state/kivo_desk_parts.h"
#include "screens/kivo_dj/state/kivo_layout_state.h"
#include "screens/kivo_dj/state/kivo_touch_lock.h"
#include "sound_path_rig.h"

namespace quorvalen::testing {

class StillAnalyzer final : public MusicAnalyzer {
public:
    std::uint32_t analysisVersion() const override { return 1; }
    ManualBpmLimits manualBpmLimits() const override { return {60, 200}; }
    double waveColumnsPerSecond() const override { return 50; }
    double matchBpmPercent() const override { return 4; }
    // Every analysis ends as stopped, so the tracks keep what they had.
    QFuture<MusicTrackAnalysis> analyzeTrack(QString, QObject*, std::function<void(double)>, AnalysisCancel) override {
        // The future is already finished when returned, so no worker runs and the progress
        // callback is never called.
        MusicTrackAnalysis stopped;
        stopped.cancelled = true;
        return QtFuture::makeReadyFuture(stopped);
    }
    QCoro::Task<void> dispose() override { co_return; }
};

// The desk's catalogue from its real owners over the engine double; the effects run on a second
// engine double that has them.
struct ModuleRig {
    SoundPathRig sound;
    QTemporaryDir dir;
    StillAnalyzer analyzer;
    KivoMixerPart mixer{sound.engine, *sound.stream};
    KivoDeckFeaturesPart features{[this](auto listener) { return sound.routes.watchActiveOutput(std::move(listener)); },
                                  sound.engine, sound.gated(), *sound.stream};
    // Library files stay in the temporary folder, which is declared earlier and so outlives the
    // library.
    MusicLibrary library{MusicLibrary::Inputs{&sound.engine, sound.stream.get(), dir.path() + QStringLiteral("/library"),
                                              dir.path() + QStringLiteral("/library/usb_trees.json")}};
    KivoTempoPart tempo{features, library, analyzer};
    FakeKivoEngine fxEngine{FakeEngineSettings{FakeEffectsSettings{true}, std::nullopt}};
    // Read once here and not refreshed by the rig; a test that changes the effects engine must set
    // a new snapshot itself.
    ListenableValue<KivoSnapshot> fxHolder{fxEngine.readSnapshot()};
    EffectsController effects{fxEngine, fxHolder};
    KivoTouchLock lock{[] {}};
    int effectsOpened = 0;
    KivoSetRecorder recorder{sound.engine, *sound.stream, [this]() -> QCoro::Task<QString> { co_return dir.path(); }};
    KivoModuleCatalog catalog = KivoModuleCatalog::fromOwners(
        {mixer, lock, [this] { ++effectsOpened; }, features, tempo, sound.service(), effects, recorder});
    KivoLayoutState layout;

    ModuleRig() {
        sound.controls.setOutput(OutputKind::cable, "Line", 2);
        sound.snapshot();
    }
    ~ModuleRig() {
        // The recorder goes first, ahead of the parts sharing its engine and stream. settle()
        // follows the disposals and still runs before any member is destroyed.
        recorder.dispose();
        features.dispose();
        mixer.dispose();
        settle();
    }
    // The output as a splitter cable, which carries the headphone cue.
    void splitCable() {
        sound.controls.setOutput(OutputKind::cable, "Line", 2);
        sound.snapshot();
        // Edits a copy and sets it back whole, so listeners do not meet a split mode with the
        // split still disabled.
        KivoOutputState split = sound.service().state().value();
        split.mode = OutputMode::split;
        split.splitEnabled = true;
        sound.service().state().setValue(split);
        sound.snapshot();
    }
};

// Three pads standing for the bottom row's jingles.
inline QWidget* jinglePadsStandIn() {
    // Created without a parent, so the caller must place it under a widget or delete it.
    auto* pads = new QLabel(QStringLiteral("SIREN    HORN    CALL"));
    pads->setAlignment(Qt::AlignCenter);
    pads->setStyleSheet(QStringLiteral("color: #9A9AA2; background: #1A1A1E; border-radius: 12px;"));
    return pads;
}

}  // namespace quorvalen::testing
