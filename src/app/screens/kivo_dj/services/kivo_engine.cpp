/*
 * Holds what the engine implementations share: the disposed flag, the panic tap count and defaults
 * for engines that take no tracks. Its operations check the flag before anything else, then hand
 * over to the implementation's hooks.
 */
#include "screens/kivo_dj/services/kivo_engine.h"

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

KivoEngine::KivoEngine() : panicTapCount_(std::make_unique<KivoTapCount>()) {}

KivoEngine::~KivoEngine() = default;

void KivoEngine::throwIfDisposed() const {
    if (disposed_) throw KivoStateError(QStringLiteral("KivoEngine used after dispose"));
}

QCoro::Task<void> KivoEngine::dispose() {
    throwIfDisposed();
    // Set before the release is awaited, so a call made while it is still running, a second
    // dispose included, already throws.
    disposed_ = true;
    panicTapCount_->dispose();
    co_await releaseImplementation();
}

TrackLoadStart KivoEngine::loadTrack(DeckId, const QString&) {
    throwIfDisposed();
    return TrackLoadStart::refused;
}

void KivoEngine::setTrackTempo(DeckId, double, double) { throwIfDisposed(); }

void KivoEngine::panicTap() {
    throwIfDisposed();
    panicTapCount_->increment();
    onPanicTap();
}

}  // namespace quorvalen
