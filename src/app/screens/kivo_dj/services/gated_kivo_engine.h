#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <memory>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/services/arm_outcome.h"
#include "screens/kivo_dj/services/engine_sound_gate.h"
#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

// The engine as the desk's controls use it: play, cue, scratch and arming ask the sound gate first,
// and a release or cancel that comes while the gate decides is settled here. Everything else goes
// to engine() directly. UI thread only. A call whose gate answers after this object is gone sends
// nothing and ends with the gate's answer (an arming with refusedCancelled).
class GatedKivoEngine {
public:
    GatedKivoEngine(KivoEngine& engine, EngineSoundGate& gate) : engine_(engine), gate_(gate) {}
    ~GatedKivoEngine() { *alive_ = false; }
    GatedKivoEngine(const GatedKivoEngine&) = delete;
    GatedKivoEngine& operator=(const GatedKivoEngine&) = delete;

    KivoEngine& engine() const { return engine_; }

    QCoro::Task<SoundGateOutcome> play(DeckId deck);
    void cancelPendingPlay(DeckId deck) { ++playGenerations_[deck]; }
    QCoro::Task<SoundGateOutcome> cueDown(DeckId deck);
    void cueUp(DeckId deck);
    QCoro::Task<SoundGateOutcome> scratchBegin(DeckId deck);
    void scratchEnd(DeckId deck);
    QCoro::Task<ArmOutcome> armTransition(DeckId deck, std::function<bool()> stillWanted);
    void cancelTransition();

private:
    // A press waiting on the gate.
    struct HeldStart {
        SharedCompletion<SoundGateOutcome> outcome;
        bool released = false;
        bool refused = false;
    };
    using HeldMap = std::map<DeckId, std::shared_ptr<HeldStart>>;
    using Send = void (*)(KivoEngine&, DeckId);

    QCoro::Task<SoundGateOutcome> askGate(DeckId deck);
    QCoro::Task<SoundGateOutcome> press(DeckId deck, HeldMap& held, Send send, Send release);
    void releasePress(DeckId deck, HeldMap& held, Send release);

    KivoEngine& engine_;
    EngineSoundGate& gate_;
    HeldMap heldCues_;
    HeldMap heldScratches_;
    int armGeneration_ = 0;
    std::map<DeckId, int> playGenerations_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvalen
