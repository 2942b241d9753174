// A file loaded by the DJ engine as a jingle and onto a deck, then played through the offline
// render. A file that loads has frames within the limits, and what plays is finite.
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine.h"
#include "fuzz_support.h"
#include "kivo_dj_engine_abi.h"

using namespace quorvalen;
using kivo_engine::Engine;

namespace {

// Every input goes to disk as track.mp3 and through one engine twice, first as a jingle and then
// on deck 0, with each rendered block checked for NaN and infinity. The engine is static, so its
// state lasts from one input to the next. That is why the jingle is unloaded after its part and a
// played deck is paused at the end: the next input expects deck 0 to accept its load.
void renderFinite(Engine& engine, const char* what) {
    // Two floats a frame, so 4096 frames fill 8192 values in each buffer; the frame count passed
    // to render must stay in step with this size.
    static std::vector<float> master(2 * 4096), cue(2 * 4096);
    fuzz::check(engine.render(master.data(), cue.data(), 4096) == 0, "the offline render refused");
    for (std::size_t i = 0; i < master.size(); ++i)
        fuzz::check(std::isfinite(master[i]) && std::isfinite(cue[i]), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    static Engine engine;
    const QByteArray path =
        (fuzz::folderWithInput(QStringLiteral("track.mp3"), data, size) + QStringLiteral("/track.mp3")).toUtf8();

    std::int64_t frames = 0;
    if (engine.loadJingle("fuzz", path.constData(), &frames) == 0) {
        fuzz::check(frames > 0 && frames <= Engine::kMaxJingleFrames, "a jingle loaded with frames out of bounds");
        engine.jingle(KDJ_JINGLE_TRIGGER, "fuzz", 0, frames);
        renderFinite(engine, "a jingle that plays values that are not finite");
        engine.jingle(KDJ_JINGLE_UNLOAD, "fuzz", 0, 0);
        renderFinite(engine, "silence that is not finite");
    }

    fuzz::check(engine.loadTrack(0, path.constData()) == KDJ_LOAD_STARTED, "a stopped deck refused a load");
    KdjSnapshot snapshot;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The load only reports that it started, so the snapshot is polled until the status leaves
    // KDJ_TRACK_NONE, for at most 20 seconds. Rendering between polls also covers blocks played
    // while the load is under way.
    for (engine.snapshot(snapshot); snapshot.decks[0].loadStatus == KDJ_TRACK_NONE; engine.snapshot(snapshot)) {
        fuzz::check(std::chrono::steady_clock::now() < give_up, "a load that does not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        renderFinite(engine, "a deck that plays values that are not finite");
    }
    if (snapshot.decks[0].loadStatus == KDJ_TRACK_LOADED) {
        fuzz::check(snapshot.decks[0].lengthFrames > 0 && snapshot.decks[0].lengthFrames <= Engine::kMaxTrackFrames,
                    "a track loaded with frames out of bounds");
        engine.command(KDJ_PLAY, 0, 0, 0);
        renderFinite(engine, "a deck that plays values that are not finite");
        engine.command(KDJ_PAUSE, 0, 0, 0);
        renderFinite(engine, "a deck that plays values that are not finite");
    }
    return 0;
}
