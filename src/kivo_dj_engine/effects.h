#pragma once

#include <cstdint>
#include <memory>

#include "audio_buffer.h"
#include "biquad.h"
#include "kivo_dj_engine_abi.h"

namespace kivo_engine {

// The effects of one deck (the desk's EffectKind order) and the beat repeat.
inline constexpr int kEffectCount = 4;
enum class Effect : int { filter, echo, reverb, brake };
// The slots that have a division: the four effects (the reverb's is never used) and the repeat.
inline constexpr int kRepeatSlot = 4;
inline constexpr int kDivisionSlots = 5;
inline constexpr int kDivisionCount = KDJ_EFFECT_DIVISIONS;
// Filter sweep 4 beats, echo 1/2, brake 1, repeat 1/2.
inline constexpr int kDefaultDivision[kDivisionSlots] = {5, 1, 3, 3, 1};
// The beat length while the deck's tempo is not known; the lines are sized for the slowest manual tempo.
inline constexpr double kNeutralBpm = 120;
// The tempos a track may have (the manual range): the deck takes nothing outside it.
inline constexpr double kSlowestBpm = 40;
inline constexpr double kFastestBpm = 240;

inline bool usesBeats(int slot) { return slot != int(Effect::reverb); }

// One deck's effect chain after its channel strip: beat repeat, filter sweep, echo, reverb, brake.
// Every line is allocated at construction; process() never allocates, locks or waits.
class DeckEffects {
public:
    // The longest division at the slowest tempo: 4 beats at 40 BPM.
    static constexpr int kLongestFrames = int(kSampleRate * 60 / kSlowestBpm * 4);
    // Switching an effect, a clean and the end of a cut tail cross over this many frames.
    static constexpr int kRampFrames = 256;
    static constexpr double kFilterHighHz = 18000;
    static constexpr double kFilterLowHz = 250;
    static constexpr double kFilterQ = 0.7071067811865476;
    static constexpr float kEchoFeedback = 0.5f;
    static constexpr float kEchoLevel = 0.6f;
    // Below this a tail no longer counts as sounding.
    static constexpr float kTailFloor = 1e-5f;

    DeckEffects();

    std::int64_t divisionFrames(int slot) const;

    // The beats follow the deck's track; 0 (not known) gives the neutral tempo.
    void setTempo(double bpm);

    void setOn(Effect effect, bool on);
    void setDivision(int slot, int index);
    // Captures one repeat division from now and plays it over and over until the release.
    void holdRepeat();
    // Back to the live sound at the deck's present position.
    void releaseRepeat();
    // Every effect off and every tail gone (after a short crossover).
    void clean();
    // The tails of effects switched off before the latest change end (after a short crossover).
    void followUp();

    // In place over interleaved stereo frames.
    void process(float* frames, int count);

    bool on(Effect effect) const { return on_[int(effect)]; }
    bool repeatHeld() const { return repeatHeld_; }
    int division(int slot) const { return division_[slot]; }
    // An effect switched off still sounding (echo repeats, reverb decay), or a crossover still running.
    bool tailsSounding() const;

private:
    struct Line {
        std::unique_ptr<float[]> samples;
        int size = 0;
    };
    static Line makeLine(int frames);
    struct Comb {
        float* buffer;
        int size;
        int index = 0;
        float store = 0;
    };
    struct AllPass {
        float* buffer;
        int size;
        int index = 0;
    };

    void processFrame(float& left, float& right);
    float filterSweep(int channel, float in);
    void echo(float& left, float& right);
    void reverb(float& left, float& right);
    void brake(float& left, float& right);
    void updateSweep();
    void resetChain();
    void endTail(Effect effect);

    double beatFrames_;
    bool on_[kEffectCount] = {};
    int division_[kDivisionSlots];
    // Wet share of each effect, ramping toward its target.
    float mix_[kEffectCount] = {};
    std::uint32_t offSerial_[kEffectCount] = {};
    std::uint32_t changeSerial_ = 0;

    // Beat repeat.
    Line repeat_;
    bool repeatHeld_ = false;
    std::int64_t repeatLength_ = 0;
    std::int64_t repeatAt_ = 0;

    // Filter sweep.
    StereoBiquad sweep_;
    std::int64_t sweepAt_ = 0;

    // Echo: one stereo line; reads before clearedAt are silence, so a clear costs nothing.
    Line echo_;
    std::int64_t echoAt_ = 0;
    std::int64_t echoClearedAt_ = 0;
    std::int64_t echoQuiet_ = 0;
    bool echoActive_ = false;
    float echoWet_ = 1;      // the tail's own level, lowered when a follow-up cuts it
    bool echoCut_ = false;

    // Reverb: four combs and two all-passes per channel.
    static constexpr int kCombs = 4;
    static constexpr int kAllPasses = 2;
    std::unique_ptr<float[]> reverbMemory_;
    int reverbMemorySize_ = 0;
    Comb combs_[2][kCombs];
    AllPass allPasses_[2][kAllPasses];
    std::int64_t reverbQuiet_ = 0;
    bool reverbActive_ = false;
    float reverbWet_ = 1;
    bool reverbCut_ = false;

    // Brake: what came in since it was switched on, read at a falling rate.
    Line brake_;
    std::int64_t brakeAt_ = 0;
    std::int64_t brakeLength_ = 0;
    double brakeRead_ = 0;

    // Clean: the chain's output crosses back to the dry sound, then everything resets.
    int cleanLeft_ = 0;
};

}  // namespace kivo_engine
