#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>
#include <optional>

#include "screens/kivo_dj/jingles/jingle_load_outcome.h"
#include "screens/kivo_dj/models/kivo_output_map.h"
#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/services/arm_outcome.h"
#include "screens/kivo_dj/services/kivo_tap_count.h"

namespace quorvalen {

class KivoDeckEffects;

// The one interface through which the desk drives sound. Commands go in as operations; state comes
// back only through readSnapshot. Every operation fails with "KivoEngine used after dispose" once
// the engine is disposed. UI thread only.
class KivoEngine {
public:
    KivoEngine();
    virtual ~KivoEngine();
    KivoEngine(const KivoEngine&) = delete;
    KivoEngine& operator=(const KivoEngine&) = delete;

    void throwIfDisposed() const;
    bool isDisposed() const { return disposed_; }
    // Fails on a second call; releases the implementation.
    QCoro::Task<void> dispose();

    // Raised before the tap reaches the engine.
    KivoTapCount& panicTapCount() { return *panicTapCount_; }
    void panicTap();

    virtual KivoSnapshot readSnapshot() = 0;
    virtual void note(const QString& code, const QString& detail) = 0;

    // Deck transport.
    virtual void play(DeckId deck) = 0;
    virtual void pause(DeckId deck) = 0;
    virtual void cueDown(DeckId deck) = 0;
    virtual bool cueUp(DeckId deck) = 0;
    virtual void scratchBegin(DeckId deck) = 0;
    virtual void scratchEnd(DeckId deck) = 0;
    // rate must be finite ("rate").
    virtual void scratchRate(DeckId deck, double rate) = 0;
    virtual void setJogMode(DeckId deck, JogMode mode) = 0;
    virtual void seek(DeckId deck, std::int64_t frame) = 0;

    // Mixer: volume and crossfader 0..1, gain ("offsetPosition"), EQ and filter -1..1.
    virtual void setVolume(DeckId deck, double position) = 0;
    virtual void setCrossfader(double position) = 0;
    virtual void setGain(DeckId deck, double offsetPosition) = 0;
    virtual void setEqBand(DeckId deck, EqBand band, double position) = 0;
    virtual void setFilter(DeckId deck, double position) = 0;
    virtual void setEqKill(DeckId deck, EqBand band, KillState state) = 0;

    // Master and headphones: not a number is refused, anything else clamped to 0..1.
    virtual void setMasterFader(double position) = 0;
    virtual void setCueMix(double position) = 0;
    virtual void setCue(DeckId deck, CueSwitch cueSwitch) = 0;

    // Jingles, addressed by id.
    virtual JingleLoadOutcome loadJingle(const QString& id, const QString& path) = 0;
    virtual void unloadJingle(const QString& id) = 0;
    virtual void triggerJingle(const QString& id, std::optional<std::int64_t> startFrame = std::nullopt,
                               std::optional<std::int64_t> endFrame = std::nullopt) = 0;
    virtual void stopJingle(const QString& id) = 0;
    virtual void setJingleFader(double position) = 0;

    // Set recording to folder + "/" + baseName + ".wav".
    virtual QCoro::Task<SetRecordingStart> startSetRecording(const QString& folder, const QString& baseName) = 0;
    virtual void stopSetRecording() = 0;

    // Automatic transition.
    virtual ArmOutcome armTransition(DeckId deck) = 0;
    virtual void cancelTransition() = 0;

    // Outputs.
    virtual void startOutput() = 0;
    virtual void stopOutput() = 0;
    virtual QCoro::Task<OutputMapOutcome> setOutputMap(KivoOutputMap map) = 0;

    // Live voice: 32-bit float mono blocks at 48000 Hz.
    virtual void setLiveVoiceActive(bool active) = 0;
    virtual void pushLiveVoice(const QVector<float>& samples) = 0;

    // Loads a file onto a deck; the snapshot shows the deck loading, then the track (or, for a file it
    // cannot play, the deck as it was). An engine that takes no tracks refuses.
    virtual TrackLoadStart loadTrack(DeckId deck, const QString& path);
    // The beat grid of the track the deck's latest load brings: its tempo (0 when not known) and the
    // seconds to its first beat, for the beats the deck's effects count, its loops and sync. A value the
    // engine does not take leaves the deck at its neutral tempo; an engine that takes no tracks ignores it.
    virtual void setTrackTempo(DeckId deck, double bpm, double firstBeatSeconds);

    // Deck features: the loop lengths in beats offered for a deck, the chosen one, sync.
    virtual QList<double> loopBeats(DeckId deck) = 0;
    virtual void setLoopLength(DeckId deck, int index) = 0;
    virtual void toggleLoop(DeckId deck) = 0;
    virtual void setSync(DeckId deck, bool on) = 0;
    // The deck's playing tempo as a factor of its track's own (1), the pitch kept; the deck's sync goes off.
    virtual void setTempo(DeckId deck, double tempo) = 0;

    // The deck's effects; an engine without them fails here.
    virtual KivoDeckEffects& effects(DeckId deck) = 0;

protected:
    virtual void onPanicTap() = 0;
    virtual QCoro::Task<void> releaseImplementation() = 0;

private:
    bool disposed_ = false;
    std::unique_ptr<KivoTapCount> panicTapCount_;
};

}  // namespace quorvalen
