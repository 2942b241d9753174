#pragma once

#include "screens/kivo_dj/services/fake_kivo_engine.h"

namespace quorvalen {

// What the engine double's fixed defaults keep out of reach: tracks and positions, jingle files,
// the end of a stopping recording and the readings the double otherwise holds constant.
class FakeEngineControls {
public:
    explicit FakeEngineControls(FakeKivoEngine& engine) : engine_(engine) {}

    // A track of that length on the deck, stopped at frame 0.
    void loadTrack(DeckId deck, std::int64_t lengthFrames);
    void setDeckState(DeckId deck, DeckState state);
    // Below 0 is a lead-in before the track.
    void setPosition(DeckId deck, double frames);
    // Moves every playing deck that is not scratching on by the frames; a deck at its end stops.
    void advance(double frames);

    // What loadJingle answers for a file path (refusedFile when not set).
    void setJingleFile(const QString& path, JingleLoadOutcome outcome);
    // At most that many jingles loaded at once; further loads are refused as refusedMemory.
    void setJingleCapacity(int count);
    // The ids loaded now, in id order.
    QStringList loadedJingles() const;
    // The jingle's sound ends on its own.
    void endJingle(const QString& id);
    void finishSetStopping();

    void setOutput(OutputKind kind, const QString& name, int channels);
    void setOutputDrops(std::int64_t drops);
    void setMeters(double master, double channelA, double channelB);
    void setLimiter(LimiterReading reading);
    void setPanicPhase(PanicPhase phase);
    void setInitialMaster(double position);
    void setTempoTrend(DeckId deck, TempoTrend trend);
    // The transition moves on as the engine would move it; an abort counts as one.
    void setTransition(TransitionState state, TransitionAbortReason reason = TransitionAbortReason::none,
                       double progress = 0);

    // The device refuses every output map (refusedDevice) while set.
    void refuseOutputMaps(bool refuse) { engine_.refusesMaps_ = refuse; }

    // What the double received.
    const QList<EngineNote>& notes() const { return engine_.notes_; }
    const QList<QVector<float>>& liveVoice() const { return engine_.liveVoice_; }
    int cuePresses(DeckId deck) const { return engine_.decks_.at(deck).cuePresses; }
    int cueReleases(DeckId deck) const { return engine_.decks_.at(deck).cueReleases; }
    JogMode jogMode(DeckId deck) const { return engine_.jogRecords_.at(deck); }
    int panicTaps() const { return engine_.panic_.taps; }
    int automationCounter() const { return engine_.mixer_.automationCounter; }
    std::optional<KivoOutputMap> outputMap() const { return engine_.outputMap_; }
    QList<double> scratchRates(DeckId deck) const {
        return engine_.scratchRates_.count(deck) ? engine_.scratchRates_.at(deck) : QList<double>{};
    }
    // The frames seek was called with, in call order.
    QList<std::int64_t> seeks(DeckId deck) const { return engine_.seeks_.count(deck) ? engine_.seeks_.at(deck) : QList<std::int64_t>{}; }

private:
    FakeKivoEngine& engine_;
};

}  // namespace quorvalen
