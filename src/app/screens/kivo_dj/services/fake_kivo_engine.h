/*
 * Defines an engine that stands in for the audio engine in tests. Operations change the members
 * below, most of them small doubles for one area each, and readSnapshot turns them into a reading
 * on request. The test controls are a friend and write the same members, so a snapshot can mix the
 * effects of operations with values a test has set. Because there are no timers, playback advances
 * and a stopping recording ends only when the test controls say so.
 */
#pragma once

#include <QList>
#include <QVector>
#include <array>
#include <map>
#include <memory>

#include "screens/kivo_dj/services/engine_note.h"
#include "screens/kivo_dj/services/fake_deck.h"
#include "screens/kivo_dj/services/fake_deck_effects.h"
#include "screens/kivo_dj/services/fake_engine_settings.h"
#include "screens/kivo_dj/services/fake_jingles.h"
#include "screens/kivo_dj/services/fake_mixer.h"
#include "screens/kivo_dj/services/fake_panic.h"
#include "screens/kivo_dj/services/fake_set_recorder.h"
#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

class FakeEngineControls;

// The engine without audio: it keeps what the operations change and reports it through
// readSnapshot as the native engine would. It has no timers; every operation leaves it settled.
// Effects, deck features and the transition exist only with their test settings.
class FakeKivoEngine final : public KivoEngine {
public:
    explicit FakeKivoEngine(FakeEngineSettings settings = {});
    ~FakeKivoEngine() override;

    KivoSnapshot readSnapshot() override;
    void note(const QString& code, const QString& detail) override;

    void play(DeckId deck) override;
    void pause(DeckId deck) override;
    void cueDown(DeckId deck) override;
    // Returns false on each call, as the double does not act on a release.
    bool cueUp(DeckId deck) override;
    void scratchBegin(DeckId deck) override;
    void scratchEnd(DeckId deck) override;
    void scratchRate(DeckId deck, double rate) override;
    void setJogMode(DeckId deck, JogMode mode) override;
    void seek(DeckId deck, std::int64_t frame) override;

    void setVolume(DeckId deck, double position) override;
    void setCrossfader(double position) override;
    void setGain(DeckId deck, double offsetPosition) override;
    void setEqBand(DeckId deck, EqBand band, double position) override;
    void setFilter(DeckId deck, double position) override;
    void setEqKill(DeckId deck, EqBand band, KillState state) override;

    void setMasterFader(double position) override;
    void setCueMix(double position) override;
    void setCue(DeckId deck, CueSwitch cueSwitch) override;

    JingleLoadOutcome loadJingle(const QString& id, const QString& path) override;
    void unloadJingle(const QString& id) override;
    // Both frames are accepted for the interface and have no effect here.
    void triggerJingle(const QString& id, std::optional<std::int64_t> startFrame,
                       std::optional<std::int64_t> endFrame) override;
    void stopJingle(const QString& id) override;
    void setJingleFader(double position) override;

    QCoro::Task<SetRecordingStart> startSetRecording(const QString& folder, const QString& baseName) override;
    void stopSetRecording() override;

    ArmOutcome armTransition(DeckId deck) override;
    void cancelTransition() override;

    void startOutput() override;
    void stopOutput() override;
    // Taken by value, so the coroutine holds its own copy and does not depend on the caller's
    // object.
    QCoro::Task<OutputMapOutcome> setOutputMap(KivoOutputMap map) override;

    void setLiveVoiceActive(bool active) override;
    void pushLiveVoice(const QVector<float>& samples) override;

    QList<double> loopBeats(DeckId deck) override;
    void setLoopLength(DeckId deck, int index) override;
    void toggleLoop(DeckId deck) override;
    void setSync(DeckId deck, bool on) override;
    void setTempo(DeckId deck, double tempo) override;

    // Throws KivoStateError when the engine was made without effects settings.
    KivoDeckEffects& effects(DeckId deck) override;

protected:
    void onPanicTap() override;
    QCoro::Task<void> releaseImplementation() override;

private:
    // Gives the test controls direct access to the private state, past the checks in the public
    // operations.
    friend class FakeEngineControls;

    struct Transition {
        TransitionState state = TransitionState::idle;
        TransitionAbortReason abortReason = TransitionAbortReason::none;
        // Counts aborts over the engine's life; arming and cancelling leave it unchanged.
        int generation = 0;
        // Set by arming and kept after a cancel or an abort, so it alone does not mean that a
        // transition is active.
        std::optional<DeckId> incoming;
    };

    FakeDeck& deck(DeckId id);
    void ordinaryTransport(DeckId id);
    void abortTransition();
    void requireDeckFeatures() const;
    bool onAir(DeckId id) const;
    const OutputReading& output();
    DeckSnapshot deckSnapshot(DeckId id);

    // Must stay above recorder_, whose constructor argument is read from it; members are
    // initialised in the order of declaration.
    FakeEngineSettings settings_;
    // Filled for both decks in the constructor. References from deck() stay valid, since map
    // entries do not move.
    std::map<DeckId, FakeDeck> decks_;
    std::map<DeckId, JogMode> jogRecords_;
    Transition transition_;
    QList<EngineNote> notes_;
    FakePanic panic_;
    FakeJingles jingles_;
    // Reported beside the fader position as a separate value; setMasterFader does not change it.
    double initialMasterPosition_ = 0.8;
    double masterFaderPosition_ = 0.8;
    FakeSetRecorder recorder_;
    FakeMixer mixer_;
    bool outputOpen_ = false;
    // Empty until output() is first called, which then stores the default.
    std::optional<OutputReading> output_;
    bool cueOnA_ = false;
    bool cueOnB_ = false;
    double cueMix_ = 0.5;
    QList<QVector<float>> liveVoice_;

    // Readings the double keeps fixed unless the test controls set them.
    std::int64_t outputDrops_ = 0;
    // Operations leave this untouched and readSnapshot reports it as it stands.
    LimiterReading limiter_;
    PanicPhase panicPhase_ = PanicPhase::idle;
    // The last map that was applied; a refused one does not replace it.
    std::optional<KivoOutputMap> outputMap_;
    bool refusesMaps_ = false;
    // Indexed by deckIndex, with A at 0 and B at 1. Readings appear in the snapshot only with deck
    // feature settings.
    std::array<DeckFeaturesReading, 2> features_;
    // Both pointers are null without effects settings, so test them before use as deckSnapshot
    // does.
    std::array<std::unique_ptr<FakeDeckEffects>, 2> effects_;
    // A deck has no entry before its first seek, so a read must allow for that; the same holds for
    // scratchRates_.
    std::map<DeckId, QList<std::int64_t>> seeks_;
    std::map<DeckId, QList<double>> scratchRates_;
    // Written by the test controls only, since nothing in the double makes a transition progress.
    double transitionProgress_ = 0;
};

}  // namespace quorvalen
