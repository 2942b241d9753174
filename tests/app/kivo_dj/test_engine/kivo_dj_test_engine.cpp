// A stand-in engine library: it keeps a log of the calls it gets and answers fixed readings.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "screens/kivo_dj/services/kivo_dj_engine_abi.h"

#if defined(_WIN32)
// C linkage keeps the names unmangled, so the functions can be found by their plain names.
#define KDJ_EXPORT extern "C" __declspec(dllexport)
#else
#define KDJ_EXPORT extern "C" __attribute__((visibility("default")))
#endif

struct KdjEngine {
    int id;
};

namespace {

// Shared by all engines in the process; only kdj_test_take_log empties it.
std::string callLog;
int liveEngines = 0;

// The attribute lets the compiler check arguments against the format. It stands on a separate
// declaration because GCC does not accept it after the declarator of a definition.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...) {
    // A longer entry is cut to 511 characters, as vsnprintf keeps room for the terminator.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    callLog += line;
    callLog += '\n';
}

// The size is deduced from the array, so a text that is too long is cut to N - 1 characters and
// stays terminated.
template <std::size_t N>
void copyText(char (&target)[N], const char* text) {
    std::snprintf(target, N, "%s", text);
}

}  // namespace

KDJ_EXPORT uint32_t kdj_analysis_version(void) { return 7; }
KDJ_EXPORT void kdj_analysis_manual_bpm_limits(double* lowest, double* highest) {
    *lowest = 60.5;
    *highest = 200.25;
}
#ifndef KIVO_TEST_ENGINE_WITHOUT_MATCH
// Defining KIVO_TEST_ENGINE_WITHOUT_MATCH builds a library that lacks just this symbol.
KDJ_EXPORT double kdj_analysis_match_bpm_percent(void) { return 6.5; }
#endif
KDJ_EXPORT int32_t kdj_analysis_wave_columns_per_second(void) { return 150; }

// Test side: the calls so far (clearing the log) and the engines not yet destroyed.
KDJ_EXPORT const char* kdj_test_take_log(void) {
    // The static copy keeps the returned pointer valid after the log is cleared, but only until
    // the next call.
    static std::string taken;
    taken = callLog;
    callLog.clear();
    return taken.c_str();
}
KDJ_EXPORT int32_t kdj_test_live_engines(void) { return liveEngines; }

KDJ_EXPORT KdjEngine* kdj_engine_create(void) {
    ++liveEngines;
    logLine("create");
    // The id is the number of live engines, so it can repeat: after creating two and destroying
    // one, the next is 2 again.
    return new KdjEngine{liveEngines};
}
KDJ_EXPORT void kdj_engine_destroy(KdjEngine* engine) {
    --liveEngines;
    logLine("destroy");
    delete engine;
}
KDJ_EXPORT int32_t kdj_engine_command(KdjEngine*, int32_t command, int32_t deck, int32_t index, double value) {
    // Logged before the answer is chosen, so refused commands appear too. %g drops trailing zeros:
    // 1.0 is logged as 1.
    logLine("command %d deck %d index %d value %g", command, deck, index, value);
    if (command == KDJ_CUE_UP) return 1;
    if (command == KDJ_ARM_TRANSITION) return 5;  // refusedNotPlaying
    return 0;
}
KDJ_EXPORT void kdj_engine_seek(KdjEngine*, int32_t deck, int64_t frame) {
    logLine("seek deck %d frame %lld", deck, static_cast<long long>(frame));
}
// Writes only the fields listed here and leaves the others as the caller passed them. It adds
// nothing to the log, so repeated reads do not disturb a test's expected calls.
KDJ_EXPORT void kdj_engine_snapshot(KdjEngine*, KdjSnapshot* out) {
    out->sampleRate = 48000;
    out->decks[0].state = 3;
    out->decks[0].positionFrames = 48000;
    out->decks[0].lengthFrames = 96000;
    out->decks[0].hasEffects = 1;
    out->decks[0].effectsOn[1] = 1;
    out->decks[0].hasFeatures = 1;
    out->decks[0].bpm = 124.5;
    copyText(out->decks[0].key, "8A");
    out->decks[1].state = 99;  // out of range: reads as empty
    // The position lies beyond the length of 100, so a reader has to cope with that as well as
    // with the odd state.
    out->decks[1].positionFrames = 500;
    out->decks[1].lengthFrames = 100;
    out->outputGeneration = 4;
    out->outputKind = 1;  // bluetoothCall
    copyText(out->outputName, "Caixa JBL");
    out->outputChannels = 2;
    out->latencyMs = -1;
    out->channels[1].level = 0.95;
    out->cueOn[1] = 1;
    copyText(out->recordingPath, "");
    // Each name ends with a newline, the last one included.
    copyText(out->jinglesPlaying, "horn\nsiren\n");
    out->hasTransition = 1;
    out->transitionState = 1;
    out->transitionOutgoing = 0;
    out->transitionIncoming = 1;
}
KDJ_EXPORT void kdj_engine_note(KdjEngine*, const char* code, const char* detail) { logLine("note %s %s", code, detail); }
KDJ_EXPORT int32_t kdj_engine_load_jingle(KdjEngine*, const char* id, const char* path, int64_t* frames) {
    logLine("load %s %s", id, path);
    // A refusal leaves frames unwritten.
    if (std::strcmp(id, "missing") == 0) return 1;  // refusedFile
    *frames = 24000;
    return 0;
}
KDJ_EXPORT void kdj_engine_jingle(KdjEngine*, int32_t command, const char* id, int64_t startFrame, int64_t endFrame) {
    logLine("jingle %d %s %lld %lld", command, id, static_cast<long long>(startFrame), static_cast<long long>(endFrame));
}
KDJ_EXPORT int32_t kdj_engine_start_recording(KdjEngine*, const char* folder, const char* baseName) {
    logLine("record %s %s", folder, baseName);
    return 2;  // nameTaken
}
KDJ_EXPORT int32_t kdj_engine_set_output_map(KdjEngine*, const KdjOutputMapUpdate* update) {
    logLine("map %d %d %d %d", update->mode, update->splitSide, update->masterPair, update->cuePair);
    return 0;
}
KDJ_EXPORT void kdj_engine_push_voice(KdjEngine*, const float* samples, int32_t count) {
    // The first sample is read only when there is one; an empty push logs 0.
    logLine("voice %d first %g", count, count > 0 ? samples[0] : 0.0f);
}
KDJ_EXPORT int32_t kdj_engine_load_track(KdjEngine*, int32_t deck, const char* path) {
    logLine("track deck %d %s", deck, path);
    // The word may stand anywhere in the path, so a test picks the answer through the file name.
    return std::strstr(path, "busy") ? KDJ_LOAD_BUSY : KDJ_LOAD_STARTED;
}
KDJ_EXPORT int32_t kdj_engine_loop_beats(KdjEngine*, int32_t deck, double* out, int32_t capacity) {
    logLine("loops deck %d", deck);
    const double beats[] = {1, 2, 4, 8};
    // Writes no more than capacity values but returns 4 regardless. With a capacity of 2 the
    // caller gets 1 and 2, and can tell from the result that there are more.
    for (int32_t i = 0; i < capacity && i < 4; ++i) out[i] = beats[i];
    return 4;
}
