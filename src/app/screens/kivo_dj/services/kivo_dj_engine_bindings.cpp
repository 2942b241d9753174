/*
 * Fills a table of function pointers from the engine library and shares one such table across the
 * process. Binding is all or nothing: a table reaches callers only when each lookup in bind() has
 * succeeded.
 */
#include "screens/kivo_dj/services/kivo_dj_engine_bindings.h"

#include "screens/kivo_dj/services/kivo_dj_library.h"

namespace quorvalen {

// A missing export throws out of here and the half-filled table is dropped with its shared
// pointer, so holders of a bound table can call its entries without null checks.
std::shared_ptr<const KivoDjEngineBindings> KivoDjEngineBindings::bind(const NativeSymbolLookup& lookup) {
    auto b = std::make_shared<KivoDjEngineBindings>();
    requireKivoExport(b->create, lookup, "kdj_engine_create");
    requireKivoExport(b->destroy, lookup, "kdj_engine_destroy");
    requireKivoExport(b->command, lookup, "kdj_engine_command");
    requireKivoExport(b->seek, lookup, "kdj_engine_seek");
    requireKivoExport(b->snapshot, lookup, "kdj_engine_snapshot");
    requireKivoExport(b->note, lookup, "kdj_engine_note");
    requireKivoExport(b->loadJingle, lookup, "kdj_engine_load_jingle");
    requireKivoExport(b->jingle, lookup, "kdj_engine_jingle");
    requireKivoExport(b->startRecording, lookup, "kdj_engine_start_recording");
    requireKivoExport(b->setOutputMap, lookup, "kdj_engine_set_output_map");
    requireKivoExport(b->pushVoice, lookup, "kdj_engine_push_voice");
    requireKivoExport(b->loopBeats, lookup, "kdj_engine_loop_beats");
    requireKivoExport(b->loadTrack, lookup, "kdj_engine_load_track");
    return b;
}

std::shared_ptr<const KivoDjEngineBindings> kivoDjEngineBindings() {
    static std::shared_ptr<const KivoDjEngineBindings> bindings;
    // The assignment happens only after opening and binding both succeed; a throw leaves the
    // pointer null.
    if (!bindings) bindings = KivoDjEngineBindings::bind(openKivoDjLibrary(kivoDjEngineLibraryPath()));
    return bindings;
}

}  // namespace quorvalen
