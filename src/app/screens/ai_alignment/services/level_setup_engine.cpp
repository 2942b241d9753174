/*
 * Turns microphone chunks into level readings in two phases. The first blocks, heard in silence,
 * are averaged into the noise floor; after that each block yields one reading while the noise
 * loops. Recording and asset loading run side by side, and whichever of the floor and the asset is
 * ready last starts the playback. Each start makes a new capture operation, and stop() cancels it,
 * so a start still waiting gives up.
 */
#include "screens/ai_alignment/services/level_setup_engine.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/async/held_capture_signal.h"
#include "platform/audio_player.h"
#include "screens/ai_alignment/models/alignment_frames.h"
#include "screens/ai_alignment/services/meter_recording.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "services/byte_chunk_stream.h"

namespace quorvalen {

namespace {
void levelSetupWarn(const QString& text) { qWarning().noquote() << "level_setup: " + text; }
}  // namespace

LevelSetupEngine::LevelSetupEngine(std::shared_ptr<SweepAudioIo> io,
                                   std::shared_ptr<platform::AudioPlayerFactory> players, QObject* parent)
    : AlignmentLevelMeter(parent), io_(io), recording_(std::make_shared<MeterRecording>(std::move(io))),
      players_(std::move(players)) {}

// A destructor cannot await, so it only cuts the chunk connection, cancels the operation and
// releases the player. Owners that need the recording ended await dispose() first.
LevelSetupEngine::~LevelSetupEngine() {
    QObject::disconnect(subscription_);
    if (operation_) operation_->cancel();
    if (player_) player_->release();
}

MicSelection LevelSetupEngine::mic() const { return io_ ? io_->micSelection() : MicSelection{}; }

QCoro::Task<void> LevelSetupEngine::start() {
    if (running_) co_return;
    // Set before the first await, so a second start() during startup returns without resetting the
    // state below.
    running_ = true;
    operation_ = std::make_shared<CaptureOperation>();
    clipped_ = false;
    noiseLoaded_ = false;
    floorPhase_ = false;
    buffer_.clear();
    noiseFloor_.reset();
    floorSum_ = 0.0;
    floorCount_ = 0;
    co_await startRun(operation_);
}

QCoro::Task<void> LevelSetupEngine::startRun(std::shared_ptr<CaptureOperation> operation) {
    QPointer<LevelSetupEngine> self(this);
    // The signal belongs to the operation held by this coroutine's parameter, so it stays valid
    // even if a later start() replaces operation_.
    const CaptureSignal& signal = operation->signal();
    std::exception_ptr failure;
    try {
        const SweepRecordingSession session = co_await recording_->start(kRecordingRate, HeldCaptureSignal(signal));
        if (!self) co_return;
        chunks_ = session.chunks;
        floorPhase_ = true;
        subscription_ = QObject::connect(chunks_.get(), &ByteChunkStream::chunk, this,
                                         [this](const QByteArray& bytes) { onChunk(bytes); });
        co_await loadNoise(signal);
    } catch (const CaptureCancelled&) {
        // Cancellation passes straight through: whoever cancelled the operation does the cleanup,
        // so stop() is not called again from here.
        throw;
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the error is kept and stop() is
        // awaited after the block.
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (self && !signal.isCancelled()) co_await stop();
    std::rethrow_exception(failure);
}

QCoro::Task<void> LevelSetupEngine::loadNoise(const CaptureSignal& signal) {
    QPointer<LevelSetupEngine> self(this);
    if (!player_ && players_) player_ = players_->createPlayer();
    if (!player_) throw std::runtime_error("no audio player");
    SharedCompletion<platform::AssetLoadResult> loaded;
    // The callback holds its own copy of the completion and does not touch the engine, so it may
    // fire after the engine is gone.
    player_->setAssetSource(QString::fromLatin1(kNoiseAsset),
                            [loaded](platform::AssetLoadResult r) mutable { loaded.complete(r); });
    const platform::AssetLoadResult result = co_await loaded.future();
    if (!self) co_return;
    signal.throwIfCancelled();
    // player_ is tested again because dispose() may have reset it during the wait.
    if (result.outcome != platform::AssetLoadOutcome::loaded || !player_)
        throw std::runtime_error(("pink noise not loaded: " + result.error).toStdString());
    player_->setLoopCurrentItem(true);
    player_->setVolume(1.0);
    noiseLoaded_ = true;
    // A floor measured before the asset was ready still starts the noise.
    if (!floorPhase_ && noiseFloor_) playNoise();
}

void LevelSetupEngine::playNoise() {
    if (!running_ || !noiseLoaded_ || !player_) return;
    player_->seekToStart();
    player_->play();
}

// Chunks pile up until at least 7168 samples are there, about 0.15 seconds at 48000. The whole
// buffer is then measured and cleared, so a block can run longer when the last chunk overshoots,
// and no samples carry over.
void LevelSetupEngine::onChunk(const QByteArray& bytes) {
    const std::vector<double> samples = pcm16ToDoubles(bytes);
    buffer_.insert(buffer_.end(), samples.begin(), samples.end());
    if (buffer_.size() < std::size_t(kBlockSamples)) return;
    double peak = 0.0, squares = 0.0;
    for (double s : buffer_) {
        peak = std::max(peak, std::abs(s));
        squares += s * s;
    }
    const double meanSquare = squares / double(buffer_.size());
    buffer_.clear();

    if (floorPhase_) {
        floorSum_ += meanSquare;
        // Floor blocks give no reading. The 13th ends the phase, after roughly 1.9 seconds of
        // sound.
        if (++floorCount_ < kFloorBlocks) return;
        floorPhase_ = false;
        // Averages power, not decibels: two blocks with mean squares 0.0001 and 0.0003 would give
        // 0.0002, an RMS of about 0.014.
        noiseFloor_ = rmsToDbfs(std::sqrt(floorSum_ / floorCount_));
        playNoise();
        return;
    }
    // Sticks until the next start(), so one clipped block marks all later readings of the run.
    if (peak >= kClipPeak) clipped_ = true;
    emitReading({rmsToDbfs(std::sqrt(meanSquare)), std::nullopt, clipped_});
}

QCoro::Task<void> LevelSetupEngine::stop() {
    if (operation_) operation_->cancel();
    // Joins the stop already under way instead of asking the audio I/O to stop twice.
    if (recording_->isStopping()) {
        running_ = false;
        co_await recording_->awaitStop();
        co_return;
    }
    if (!running_) co_return;
    running_ = false;
    co_await runStop();
}

QCoro::Task<void> LevelSetupEngine::runStop() {
    QPointer<LevelSetupEngine> self(this);
    // A local owner keeps the recording alive if the engine is deleted during the stop.
    auto recording = recording_;
    QObject::disconnect(subscription_);
    floorPhase_ = false;
    try {
        if (player_) player_->stop();
    } catch (const std::exception& e) {
        levelSetupWarn(QStringLiteral("player did not stop: ") + e.what());
    }
    // QCoro tasks start running when called, so the stop is requested before the chunk stream is
    // let go. The wait for it comes last.
    auto stopping = recording->stop();
    if (self) chunks_.reset();
    co_await std::move(stopping);
}

QCoro::Task<void> LevelSetupEngine::dispose() {
    QPointer<LevelSetupEngine> self(this);
    co_await stop();
    if (!self) co_return;
    closeReadings();
    try {
        if (player_) player_->release();
    } catch (...) {
    }
    player_.reset();
    co_await io_->dispose();
}

}  // namespace quorvalen
