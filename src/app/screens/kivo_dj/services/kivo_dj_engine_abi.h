#pragma once

// The C interface of the Kivo DJ engine library. Plain C types only, so that any compiler can build
// the library. Strings are UTF-8 and end with a zero byte. Decks are 0 (A) and 1 (B).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KdjEngine KdjEngine;

// The commands of kdj_engine_command. deck, index and value carry the arguments the command names.
enum KdjCommand {
    KDJ_PLAY = 1,           // deck
    KDJ_PAUSE,              // deck
    KDJ_CUE_DOWN,           // deck
    KDJ_CUE_UP,             // deck; answers 1 when the deck returned to its cue point
    KDJ_SCRATCH_BEGIN,      // deck
    KDJ_SCRATCH_END,        // deck
    KDJ_SCRATCH_RATE,       // deck, value
    KDJ_JOG_MODE,           // deck, index: 0 nudge, 1 scratch
    KDJ_VOLUME,             // deck, value 0..1
    KDJ_CROSSFADER,         // value 0..1
    KDJ_GAIN,               // deck, value -1..1
    KDJ_EQ_BAND,            // deck, index: band, value -1..1
    KDJ_FILTER,             // deck, value -1..1
    KDJ_EQ_KILL,            // deck, index: band * 2 + (1 when on)
    KDJ_MASTER_FADER,       // value 0..1
    KDJ_CUE_MIX,            // value 0..1
    KDJ_CUE,                // deck, index: 1 on, 0 off
    KDJ_JINGLE_FADER,       // value 0..1
    KDJ_STOP_RECORDING,
    KDJ_ARM_TRANSITION,     // deck; answers the arm status (ArmStatus order)
    KDJ_CANCEL_TRANSITION,
    KDJ_START_OUTPUT,
    KDJ_STOP_OUTPUT,
    KDJ_LIVE_VOICE_ACTIVE,  // index: 1 on, 0 off
    KDJ_LOOP_LENGTH,        // deck, index into the deck's loop lengths (kdj_engine_loop_beats)
    KDJ_TOGGLE_LOOP,        // deck; on: from the grid's beat the position is in, for the chosen length
    KDJ_SYNC,               // deck, index: 1 on (the other deck's tempo and beats; needs both grids), 0 off
    KDJ_PANIC_TAP,
    KDJ_EFFECT,             // deck, index: kind * 2 + (1 when on)
    KDJ_HOLD_REPEAT,        // deck
    KDJ_RELEASE_REPEAT,     // deck
    KDJ_CLEAN_EFFECTS,      // deck
    KDJ_FOLLOW_UP_EFFECTS,  // deck
    KDJ_EFFECT_DIVISION,    // deck, index: slot * 8 + division (slots: EffectKind order, then 4 the repeat)
    KDJ_TRACK_TEMPO,        // deck, value: BPM of the track the deck's latest load brings (0 not known, else
                            // 40..240); the effects' beats follow it, and each load starts without one
    KDJ_TRACK_FIRST_BEAT,   // deck, value: seconds from the start of that track to its first beat (0 or more);
                            // with KDJ_TRACK_TEMPO the track's beat grid, on which loops and sync stand
    KDJ_TEMPO,              // deck, value: the playing tempo as a factor of the track's own (1), 0.5..2, the
                            // pitch kept; switches the deck's sync off
};

// The playing tempos KDJ_TEMPO takes, as factors of the track's own.
#define KDJ_SLOWEST_TEMPO 0.5
#define KDJ_FASTEST_TEMPO 2.0

// The effect divisions in beats, shortest first.
#define KDJ_EFFECT_DIVISIONS 6
static const double kdjEffectDivisionBeats[KDJ_EFFECT_DIVISIONS] = {0.25, 0.5, 0.75, 1, 2, 4};

// The commands of kdj_engine_jingle.
enum KdjJingleCommand { KDJ_JINGLE_TRIGGER = 1, KDJ_JINGLE_STOP, KDJ_JINGLE_UNLOAD };

// The answers of kdj_engine_load_track.
enum KdjTrackLoadStart { KDJ_LOAD_STARTED = 0, KDJ_LOAD_BUSY, KDJ_LOAD_REFUSED };

// How a deck's last track load ended.
enum KdjTrackLoadStatus {
    KDJ_TRACK_NONE = 0,     // nothing loaded yet, or still loading
    KDJ_TRACK_LOADED,
    KDJ_TRACK_UNREADABLE,   // cannot be opened or read
    KDJ_TRACK_UNSUPPORTED,  // opens, but holds no audio this engine decodes
    KDJ_TRACK_TOO_LONG,
    KDJ_TRACK_NO_MEMORY,
};

// Answered by a command that refuses its argument; the binding checks first, so it signals a fault.
#define KDJ_REFUSED (-1)

typedef struct KdjOutputMapUpdate {
    int32_t mode;        // OutputMode order
    int32_t splitSide;   // SplitSide order
    int32_t masterPair;  // a pair is named by its first channel, counted from 1 (1, 3, 5...)
    int32_t cuePair;
} KdjOutputMapUpdate;

typedef struct KdjDeckSnapshot {
    int32_t state;  // DeckState order
    int32_t onAir;
    int64_t positionFrames;
    int64_t lengthFrames;
    int64_t cuePointFrames;
    int64_t trackGeneration;
    int32_t hasEffects;
    uint8_t effectsOn[4];  // EffectKind order
    int32_t repeatHeld;
    int32_t tailsSounding;
    // Per slot (EffectKind order, then the repeat) the index into kdjEffectDivisionBeats.
    uint8_t effectDivisions[5];
    int32_t hasFeatures;
    double bpm;  // the playing tempo in BPM, 0 while the track's is not known
    char key[16];
    int32_t trend;  // TempoTrend order: the playing tempo against the track's own
    int32_t synced;
    int32_t selectedLoopIndex;  // into the deck's loop lengths
    int32_t loopActive;
    int32_t loadStatus;  // KdjTrackLoadStatus of the last load
} KdjDeckSnapshot;

typedef struct KdjChannelSnapshot {
    double gain;
    double volume;
    double eq[3];
    uint8_t kills[3];
    double filter;
    double level;
} KdjChannelSnapshot;

typedef struct KdjSnapshot {
    int32_t sampleRate;
    KdjDeckSnapshot decks[2];
    int32_t degraded;
    int32_t outputOpen;
    int64_t callbacks;
    int64_t outputDrops;
    int64_t outputGeneration;
    int32_t overloaded;
    int64_t lastError;
    double limiterGainReductionDb;
    double limiterPeakDb;
    double limiterCeilingDb;
    double masterFader;
    double masterInitial;
    double masterLevel;
    int32_t panicPhase;  // PanicPhase order
    int64_t engineCounter;
    KdjChannelSnapshot channels[2];
    double crossfader;
    int32_t automation;  // AutomationState order
    int32_t outputKind;  // OutputKind order
    char outputName[128];
    int32_t outputChannels;  // the output's own channels (the device's or sound server sink's)
    int32_t deviceChannels;  // the channels the open stream uses
    double latencyMs;  // below 0 when unknown
    int32_t deviceSampleRate;
    int64_t bufferFrames;
    int32_t cueOn[2];
    double cueMix;
    int32_t recordingState;  // SetRecordingState order
    int64_t recordedFrames;
    char recordingPath[1024];  // empty when none
    int64_t roomLeftFrames;
    int32_t recordingStopReason;  // SetRecordingStopReason order
    int64_t droppedFrames;
    char jinglesPlaying[2048];  // ids, one per line
    double jingleFader;
    int32_t hasTransition;
    int32_t transitionState;        // TransitionState order
    int32_t transitionAbortReason;  // TransitionAbortReason order
    int32_t transitionGeneration;
    double transitionProgress;
    int32_t transitionOutgoing;  // deck, -1 when none
    int32_t transitionIncoming;  // deck, -1 when none
} KdjSnapshot;

// The engine exports, as the binding looks them up.
typedef KdjEngine* (*KdjEngineCreate)(void);
typedef void (*KdjEngineDestroy)(KdjEngine* engine);
typedef int32_t (*KdjEngineCommand)(KdjEngine* engine, int32_t command, int32_t deck, int32_t index, double value);
typedef void (*KdjEngineSeek)(KdjEngine* engine, int32_t deck, int64_t frame);
typedef void (*KdjEngineSnapshotRead)(KdjEngine* engine, KdjSnapshot* out);
typedef void (*KdjEngineNote)(KdjEngine* engine, const char* code, const char* detail);
// Answers the JingleLoadStatus; frames is set when loaded.
typedef int32_t (*KdjEngineLoadJingle)(KdjEngine* engine, const char* id, const char* path, int64_t* frames);
// startFrame and endFrame below 0 mean none.
typedef void (*KdjEngineJingle)(KdjEngine* engine, int32_t command, const char* id, int64_t startFrame,
                                int64_t endFrame);
// Answers the SetRecordingStart.
typedef int32_t (*KdjEngineStartRecording)(KdjEngine* engine, const char* folder, const char* baseName);
// Answers the OutputMapOutcome.
typedef int32_t (*KdjEngineSetOutputMap)(KdjEngine* engine, const KdjOutputMapUpdate* update);
typedef void (*KdjEnginePushVoice)(KdjEngine* engine, const float* samples, int32_t count);
// Fills up to capacity loop lengths in beats and answers how many the deck offers.
typedef int32_t (*KdjEngineLoopBeats)(KdjEngine* engine, int32_t deck, double* out, int32_t capacity);
// Loads a file onto a deck on the engine's decoder: the deck shows loading, then stopped at 0 with its
// length and a new track generation, or (bad file) its former state and the load status. A deck that
// plays or loads answers KDJ_LOAD_BUSY.
typedef int32_t (*KdjEngineLoadTrack)(KdjEngine* engine, int32_t deck, const char* path);
// Renders frames of the master (interleaved stereo) and, when cue is not null, the headphone mix,
// without a device. Answers KDJ_REFUSED while the output is open.
typedef int32_t (*KdjEngineRender)(KdjEngine* engine, float* master, float* cue, int32_t frames);

// The analysis exports.
typedef uint32_t (*KdjAnalysisVersion)(void);
typedef void (*KdjAnalysisManualBpmLimits)(double* lowest, double* highest);
typedef double (*KdjAnalysisMatchBpmPercent)(void);
typedef int32_t (*KdjAnalysisWaveColumnsPerSecond)(void);

#ifdef __cplusplus
}
#endif
