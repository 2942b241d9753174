/*
 * Passes the voice composer's jingle calls on, with saving, loading, unloading and triggering
 * awaited from the shared library so that results and exceptions reach the caller, and the playing
 * state and the stop going straight to the engine.
 */
#include "screens/kivo_dj/voice/voice_jingles.h"

#include "screens/kivo_dj/jingles/jingle_library.h"
#include "screens/kivo_dj/services/kivo_engine.h"

namespace quorvalen {

LibraryVoiceJingles::LibraryVoiceJingles(std::shared_ptr<JingleLibrary> library, KivoEngine& engine)
    : library_(std::move(library)), engine_(engine) {}

QCoro::Task<void> LibraryVoiceJingles::saveVoice(QString name, QString path) {
    auto saving = library_->saveVoice(std::move(name), std::move(path));
    co_await std::move(saving);
}

QCoro::Task<JingleLoadOutcome> LibraryVoiceJingles::loadProvisional(QString tag, QString path) {
    // The origin is fixed here, so a phrase loaded under a temporary tag counts as voice without
    // the caller saying so.
    auto loading = library_->loadProvisional(std::move(tag), std::move(path), JingleOrigin::voice);
    co_return co_await std::move(loading);
}

QCoro::Task<void> LibraryVoiceJingles::unloadProvisional(QString tag) {
    auto unloading = library_->unloadProvisional(std::move(tag));
    co_await std::move(unloading);
}

QCoro::Task<JingleTriggerOutcome> LibraryVoiceJingles::triggerJingle(QString tag) {
    auto triggering = library_->triggerJingle(std::move(tag));
    co_return co_await std::move(triggering);
}

bool LibraryVoiceJingles::isPlaying(const QString& tag) { return engine_.readSnapshot().jingles.playing.contains(tag); }

void LibraryVoiceJingles::stop(const QString& tag) { engine_.stopJingle(tag); }

}  // namespace quorvalen
