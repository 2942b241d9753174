/*
 * Declares the concrete engine that turns the desk's KivoEngine calls into calls on the engine
 * library. Nearly all state lives behind one KdjEngine handle, reached through a shared table of
 * bindings. Plain operations are meant to pass through enter() and then command() or
 * deckCommand(), which carry a command kind, a deck, an index and a value. Work that has to be
 * waited for, such as starting a set recording or changing the output map, returns a task instead.
 */
#pragma once

#include <array>
#include <memory>

#include "screens/kivo_dj/services/kivo_deck_effects.h"
#include "screens/kivo_dj/services/kivo_dj_engine_bindings.h"
#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

// Throws KivoStateError "Kivo engine ABI requires the main isolate" off the application's UI thread.
void assertMainIsolate();

// The engine over the engine library. Every operation checks the thread, then disposal, then its
// arguments, and only then calls the library.
class NativeKivoEngine final : public KivoEngine {
public:
    // Without bindings, the process's engine bindings (which may throw their library's error).
    explicit NativeKivoEngine(std::shared_ptr<const KivoDjEngineBindings> bindings = nullptr);
    // DeckEffects is only declared in this header, so the destructor has to be defined where the
    // full type is visible; unique_ptr cannot delete an incomplete type.
    ~NativeKivoEngine() override;

    KivoSnapshot readSnapshot() override;
    void note(const QString& code, const QString& detail) override;

    void play(DeckId deck) override;
    void pause(DeckId deck) override;
    void cueDown(DeckId deck) override;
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
    // The map comes by value, so it stays valid for the whole task even if the caller's own copy
    // is gone.
    QCoro::Task<OutputMapOutcome> setOutputMap(KivoOutputMap map) override;

    void setLiveVoiceActive(bool active) override;
    void pushLiveVoice(const QVector<float>& samples) override;

    TrackLoadStart loadTrack(DeckId deck, const QString& path) override;
    void setTrackTempo(DeckId deck, double bpm, double firstBeatSeconds) override;

    QList<double> loopBeats(DeckId deck) override;
    void setLoopLength(DeckId deck, int index) override;
    void toggleLoop(DeckId deck) override;
    void setSync(DeckId deck, bool on) override;
    void setTempo(DeckId deck, double tempo) override;

    KivoDeckEffects& effects(DeckId deck) override;

protected:
    // Panic and release are protected hooks: callers use the public calls of KivoEngine, and this
    // class supplies only the part that concerns the library.
    void onPanicTap() override;
    QCoro::Task<void> releaseImplementation() override;

private:
    class DeckEffects;

    // The thread and disposal checks every operation starts with.
    void enter() const;
    // The defaults let a command leave out what it does not need; deck -1 stands for no deck, as
    // the two real decks come from deckIndex.
    std::int32_t command(KdjCommand command, int deck = -1, int index = 0, double value = 0);
    // Maps the deck to its number, so callers cannot mix up a DeckId with the plain index that
    // follows it.
    std::int32_t deckCommand(KdjCommand kind, DeckId deck, int index = 0, double value = 0) {
        return command(kind, deckIndex(deck), index, value);
    }

    std::shared_ptr<const KivoDjEngineBindings> bindings_;
    // Null until an engine has been created.
    KdjEngine* handle_ = nullptr;
    // One slot for each deck, owned here; a reference to a deck's effects must not outlive this
    // engine.
    std::array<std::unique_ptr<DeckEffects>, 2> effects_;
};

}  // namespace quorvalen
