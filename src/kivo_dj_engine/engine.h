#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio_output.h"
#include "kivo_dj_engine_abi.h"
#include "mixer.h"
#include "output_device.h"
#include "set_recorder.h"
#include "transition_control.h"

namespace kivo_engine {

// The engine behind one handle of the C interface. Its operations come from one control thread;
// tracks decode on a worker thread; the mixer runs on the device's callback or in render().
class Engine {
public:
    // Tracks and jingles longer than these are refused.
    static constexpr std::int64_t kMaxTrackFrames = std::int64_t(kSampleRate) * 60 * 30;
    static constexpr std::int64_t kMaxJingleFrames = std::int64_t(kSampleRate) * 60;
    static constexpr double kMasterInitial = 0.8;
    // The loop lengths in beats every deck offers, and the one chosen at start.
    static constexpr double kLoopBeats[] = {1, 2, 4, 8, 16};
    static constexpr int kLoopCount = 5;
    static constexpr int kDefaultLoop = 2;

    Engine();
    ~Engine();

    std::int32_t command(std::int32_t command, std::int32_t deck, std::int32_t index, double value);
    void seek(std::int32_t deck, std::int64_t frame);
    void snapshot(KdjSnapshot& out);
    void note(const char* code, const char* detail);
    std::int32_t loadJingle(const char* id, const char* path, std::int64_t* frames);
    void jingle(std::int32_t command, const char* id, std::int64_t startFrame, std::int64_t endFrame);
    std::int32_t startRecording(const char* folder, const char* baseName);
    std::int32_t setOutputMap(const KdjOutputMapUpdate& update);
    void pushVoice(const float* samples, std::int32_t count);
    std::int32_t loopBeats(std::int32_t deck, double* out, std::int32_t capacity);
    std::int32_t loadTrack(std::int32_t deck, const char* path);
    std::int32_t render(float* master, float* cue, std::int32_t frames);

private:
    struct DeckInfo {
        bool loading = false;
        bool hasTrack = false;
        std::int64_t lengthFrames = 0;
        std::int64_t generation = 0;
        std::int32_t loadStatus = KDJ_TRACK_NONE;
        bool cueHeld = false;
        bool playAsked = false;
        // The latest load is loading or brought the deck's track, and the tempo given for it.
        bool takesTempo = false;
        double loadBpm = 0;
        double loadFirstBeat = 0;  // seconds
    };
    struct LoadJob {
        int deck;
        std::string path;
    };

    // The beat grid the deck's latest load brings, to the audio side.
    void sendGrid(int deck, const DeckInfo& info);
    void send(MixerOp op, int deck = 0, int index = 0, double value = 0, std::int64_t start = -1,
              std::int64_t end = -1, const AudioBuffer* buffer = nullptr);
    void freeRetired();
    void decodeLoop();
    void checkOutput();
    bool deckPlaying(int deck);
    bool onAir(int deck, const MixerState& state);
    // Ends an armed or running transition and tells the audio side.
    void abortTransition(Transition::Abort reason, bool userMove = false);

    Mixer mixer_;
    SetRecorder recorder_;
    AudioOutput output_;
    OutputRouting routing_;
    OutputDevice device_;  // the sink behind the default output, asked when the output opens
    bool outputWanted_ = false;
    bool degraded_ = false;
    std::int64_t lastError_ = 0;
    std::int64_t outputGeneration_ = 0;
    std::int64_t dropsBefore_ = 0;
    std::int64_t callbacksBefore_ = 0;
    bool recordingOn_ = false;

    double volume_[2] = {1, 1};
    double gain_[2] = {0, 0};
    double eq_[2][3] = {{0, 0, 0}, {0, 0, 0}};
    bool kills_[2][3] = {{false, false, false}, {false, false, false}};
    double filter_[2] = {0, 0};
    bool cueOn_[2] = {false, false};
    double crossfader_ = 0.5;
    double master_ = kMasterInitial;
    double cueMix_ = 0.5;
    double jingleFader_ = 1;
    std::int64_t counter_ = 0;
    bool effectOn_[2][kEffectCount] = {};
    bool repeatHeld_[2] = {false, false};
    int effectDivision_[2][kDivisionSlots];
    std::int64_t volumeStamp_[2] = {0, 0};
    std::int64_t crossfaderStamp_ = 0;
    int loopIndex_[2] = {kDefaultLoop, kDefaultLoop};
    TransitionControl transition_;

    std::map<std::string, int> jingleSlots_;
    std::deque<std::string> notes_;

    std::mutex decks_;  // guards deckInfo_ and jobs_ between the control thread and the decoder
    DeckInfo deckInfo_[2];
    std::deque<LoadJob> jobs_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> cancel_{false};
    std::thread decoder_;
};

}  // namespace kivo_engine
