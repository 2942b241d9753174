#pragma once

#include <memory>

#include "ffi/native_library.h"
#include "screens/kivo_dj/services/kivo_dj_engine_abi.h"

namespace quorvalen {

// The engine exports of an opened engine library, all looked up when the bindings are made.
struct KivoDjEngineBindings {
    KdjEngineCreate create = nullptr;
    KdjEngineDestroy destroy = nullptr;
    KdjEngineCommand command = nullptr;
    KdjEngineSeek seek = nullptr;
    KdjEngineSnapshotRead snapshot = nullptr;
    KdjEngineNote note = nullptr;
    KdjEngineLoadJingle loadJingle = nullptr;
    KdjEngineJingle jingle = nullptr;
    KdjEngineStartRecording startRecording = nullptr;
    KdjEngineSetOutputMap setOutputMap = nullptr;
    KdjEnginePushVoice pushVoice = nullptr;
    KdjEngineLoopBeats loopBeats = nullptr;
    KdjEngineLoadTrack loadTrack = nullptr;

    // Throws KivoLibraryError naming the first missing export.
    static std::shared_ptr<const KivoDjEngineBindings> bind(const NativeSymbolLookup& lookup);
};

// The process's engine bindings over the library at kivoDjEngineLibraryPath, made on first use and
// kept for the life of the process. A failure reaches the caller, and the next call tries again.
std::shared_ptr<const KivoDjEngineBindings> kivoDjEngineBindings();

}  // namespace quorvalen
