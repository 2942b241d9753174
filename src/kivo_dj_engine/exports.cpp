// The C interface of the engine library: each export passes to the engine behind the handle.

#include <new>

#include "effects.h"
#include "engine.h"

// extern "C" keeps the names unmangled for C callers, and default visibility exports them even if
// the library is built with hidden symbols.
#define KDJ_EXPORT extern "C" __attribute__((visibility("default")))

// The engine is held by value, so creating or deleting the handle also runs the engine's
// constructor or destructor.
struct KdjEngine {
    kivo_engine::Engine engine;
};

namespace {
// The analysis figures the desk reads once.
constexpr uint32_t kAnalysisVersion = 2;
constexpr double kMatchBpmPercent = 8;
constexpr int32_t kWaveColumnsPerSecond = 100;
}  // namespace

KDJ_EXPORT uint32_t kdj_analysis_version(void) { return kAnalysisVersion; }
// Either pointer may be null; that limit is then left out.
KDJ_EXPORT void kdj_analysis_manual_bpm_limits(double* lowest, double* highest) {
    if (lowest) *lowest = kivo_engine::kSlowestBpm;
    if (highest) *highest = kivo_engine::kFastestBpm;
}
KDJ_EXPORT double kdj_analysis_match_bpm_percent(void) { return kMatchBpmPercent; }
KDJ_EXPORT int32_t kdj_analysis_wave_columns_per_second(void) { return kWaveColumnsPerSecond; }

// Gives null instead of throwing when there is no memory for the handle, so the caller must test
// the result.
KDJ_EXPORT KdjEngine* kdj_engine_create(void) { return new (std::nothrow) KdjEngine; }
// A null handle does nothing. No other call may be running on the handle or use it afterwards.
KDJ_EXPORT void kdj_engine_destroy(KdjEngine* engine) { delete engine; }
KDJ_EXPORT int32_t kdj_engine_command(KdjEngine* engine, int32_t command, int32_t deck, int32_t index, double value) {
    return engine ? engine->engine.command(command, deck, index, value) : KDJ_REFUSED;
}
KDJ_EXPORT void kdj_engine_seek(KdjEngine* engine, int32_t deck, int64_t frame) {
    if (engine) engine->engine.seek(deck, frame);
}
// With a null handle, out keeps whatever it held, so a caller cannot tell from it that no reading
// was made.
KDJ_EXPORT void kdj_engine_snapshot(KdjEngine* engine, KdjSnapshot* out) {
    if (engine && out) engine->engine.snapshot(*out);
}
KDJ_EXPORT void kdj_engine_note(KdjEngine* engine, const char* code, const char* detail) {
    if (engine) engine->engine.note(code, detail);
}
// A null handle gives 1 and leaves frames unwritten.
KDJ_EXPORT int32_t kdj_engine_load_jingle(KdjEngine* engine, const char* id, const char* path, int64_t* frames) {
    return engine ? engine->engine.loadJingle(id, path, frames) : 1;
}
KDJ_EXPORT void kdj_engine_jingle(KdjEngine* engine, int32_t command, const char* id, int64_t startFrame,
                                  int64_t endFrame) {
    if (engine) engine->engine.jingle(command, id, startFrame, endFrame);
}
KDJ_EXPORT int32_t kdj_engine_start_recording(KdjEngine* engine, const char* folder, const char* baseName) {
    return engine ? engine->engine.startRecording(folder, baseName) : 1;
}
// The update is tested as well as the handle, because it is dereferenced here to pass a reference.
KDJ_EXPORT int32_t kdj_engine_set_output_map(KdjEngine* engine, const KdjOutputMapUpdate* update) {
    return engine && update ? engine->engine.setOutputMap(*update) : 1;
}
KDJ_EXPORT void kdj_engine_push_voice(KdjEngine* engine, const float* samples, int32_t count) {
    if (engine) engine->engine.pushVoice(samples, count);
}
KDJ_EXPORT int32_t kdj_engine_loop_beats(KdjEngine* engine, int32_t deck, double* out, int32_t capacity) {
    return engine ? engine->engine.loopBeats(deck, out, capacity) : 0;
}
// A null handle answers with the load's own refusal code, not the KDJ_REFUSED that command and
// render give.
KDJ_EXPORT int32_t kdj_engine_load_track(KdjEngine* engine, int32_t deck, const char* path) {
    return engine ? engine->engine.loadTrack(deck, path) : KDJ_LOAD_REFUSED;
}
// With a null handle neither buffer is written, so the caller must not play them without checking
// the result.
KDJ_EXPORT int32_t kdj_engine_render(KdjEngine* engine, float* master, float* cue, int32_t frames) {
    return engine ? engine->engine.render(master, cue, frames) : KDJ_REFUSED;
}
