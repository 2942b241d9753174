#pragma once

#include <atomic>
#include <mutex>

#include "channel_strip.h"
#include "deck_player.h"
#include "effects.h"
#include "limiter.h"
#include "mixer_command.h"
#include "mixer_state.h"
#include "sample_fifo.h"
#include "spsc_queue.h"
#include "transition.h"
#include "triple_buffer.h"

namespace kivo_engine {

// The whole signal path, run by the audio callback or the offline render: commands in, two decks
// through their channel strips and effects, the crossfader, jingles and the live voice, the master fader, the
// panic and the limiter; the headphone cue beside it. render() never allocates, locks or waits.
class Mixer {
public:
    static constexpr int kMaxBlock = 4096;
    static constexpr double kPanicFadeSeconds = 1.5;
    // Sync: a beat further apart than this is jumped to, a nearer one is caught up within the settle time.
    static constexpr double kSyncJumpFrames = 0.010 * kSampleRate;
    static constexpr double kSyncSettleSeconds = 0.5;
    static constexpr double kSyncLargestNudge = 0.02;

    Mixer();
    ~Mixer();

    // Control side (any thread; producers take turns on a mutex the audio thread never touches).
    // False when the queue is full.
    bool send(const MixerCommand& command);
    // Buffers the audio thread let go of, to be freed by the caller.
    const AudioBuffer* takeRetired();
    const MixerState& latest() { return state_.latest(); }

    // The live voice's samples (mono) and the recorder's frames (stereo) leave and enter here.
    SampleFifo& voice() { return voice_; }
    // Where rendered master frames go while recording is on.
    void setRecordFifo(SampleFifo* fifo) { recordFifo_.store(fifo, std::memory_order_release); }

    // Audio side: count frames of master (interleaved stereo) and of the headphone mix (stereo, may be
    // null), count at most kMaxBlock.
    void render(float* master, float* cue, int count);

    // The laws, for the tests and the views.
    static double faderGain(double position) { return position * position; }
    static double crossfaderGainA(double position);
    static double crossfaderGainB(double position);

private:
    struct Jingle {
        const AudioBuffer* buffer = nullptr;
        std::int64_t position = 0;
        std::int64_t end = 0;
        bool sounding = false;
    };

    void apply(const MixerCommand& command);
    // A synced deck takes the other deck's playing tempo and moves onto its beats.
    void follow(int deck);
    void retire(const AudioBuffer* buffer);
    bool admitsSound() const { return panicPhase_ == 0; }

    std::mutex producers_;
    SpscQueue<MixerCommand, 1024> commands_;
    SpscQueue<const AudioBuffer*, 256> retired_;
    TripleBuffer<MixerState> state_;
    SampleFifo voice_;
    std::atomic<SampleFifo*> recordFifo_{nullptr};

    DeckPlayer decks_[2];
    ChannelStrip strips_[2];
    DeckEffects effects_[2];
    double volume_[2] = {1, 1};
    bool cueOn_[2] = {false, false};
    double crossfader_ = 0.5;
    double master_ = 0.8;
    double cueMix_ = 0.5;
    double jingleFader_ = 1;
    bool voiceActive_ = false;
    int panicPhase_ = 0;
    double panicGain_ = 1;
    bool recording_ = false;
    double deckLevel_[2] = {0, 0};
    double masterLevel_ = 0;
    std::int64_t blocks_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t recordDropped_ = 0;
    Limiter limiter_;
    Jingle jingles_[kJingleSlots];
    Transition transition_;
    bool synced_[2] = {false, false};
    double effectsBpm_[2] = {0, 0};
    std::int64_t volumeStamp_[2] = {0, 0};
    std::int64_t crossfaderStamp_ = 0;

    // Scratch space for one block.
    float deck_[2][2 * kMaxBlock];
    float bus_[2 * kMaxBlock];
    float voiceBlock_[kMaxBlock];
};

}  // namespace kivo_engine
