/*
 * Records the microphone while a music asset plays, and reports the energy of each usable block
 * beside the stored energy of the same stretch of music. A run first averages 13 blocks as the
 * floor, then starts the player and places later blocks on the music's timeline by the player's
 * position. run_ numbers the runs, so that chunks, errors and timeouts left from an earlier one
 * are dropped. stop() cancels the operation that start() may still be waiting on, and dispose()
 * goes through stop() before it releases the player and the audio io.
 */
#include "screens/ai_alignment/services/music_working_volume_meter.h"

#include <QDebug>
#include <QPointer>
#include <cmath>
#include <exception>

#include "core/assets/asset_bundle.h"
#include "core/async/held_capture_signal.h"
#include "platform/audio_player.h"
#include "screens/ai_alignment/models/model_read_error.h"
#include "screens/ai_alignment/services/meter_recording.h"
#include "screens/ai_alignment/services/sweep_audio_io.h"
#include "services/byte_chunk_stream.h"
#include "services/player_error_text.h"

namespace quorvalen {

namespace {
void meterWarn(const QString& text) { qWarning().noquote() << text; }
}  // namespace

// At 48000 Hz this is 48000 * 149333 / 1e6 = 7167.98, rounded to 7168 samples.
int MusicWorkingVolumeMeter::blockSamplesAt(int rate) {
    return int(std::llround(double(rate) * double(kBlockMicros) / 1e6));
}

// io is copied into io_ and then moved into the recording. Members initialise in declaration
// order, so io_ must stay declared before recording_ or it would receive an emptied pointer.
MusicWorkingVolumeMeter::MusicWorkingVolumeMeter(Scheduler& scheduler, std::shared_ptr<SweepAudioIo> io,
                                                 std::shared_ptr<platform::AudioPlayerFactory> players,
                                                 std::shared_ptr<const AssetBundle> assets, QObject* parent)
    : QObject(parent), scheduler_(scheduler), io_(io), recording_(std::make_shared<MeterRecording>(std::move(io))), players_(std::move(players)), assets_(std::move(assets)) {}

MusicWorkingVolumeMeter::~MusicWorkingVolumeMeter() {
    watchdog_.cancel();
    QObject::disconnect(chunkSubscription_);
    QObject::disconnect(errorSubscription_);
    QObject::disconnect(doneSubscription_);
    if (operation_) operation_->cancel();
    if (player_) player_->release();
}

QCoro::Task<void> MusicWorkingVolumeMeter::start() {
    if (running_) co_return;
    // Loaded before running_ is set, so a missing asset throws and leaves the meter stopped. Once
    // parsed, the envelope is kept for later runs.
    if (!envelope_) {
        const std::optional<QByteArray> text = assets_ ? assets_->load(QString::fromLatin1(kEnvelopeAsset)) : std::nullopt;
        if (!text) throw ModelFormatError(std::string("asset not found: ") + kEnvelopeAsset);
        envelope_ = ProgramEnvelope::fromJson(*text);
    }
    running_ = true;
    operation_ = std::make_shared<CaptureOperation>();
    const int run = ++run_;
    floorSum_ = 0.0;
    floorCount_ = 0;
    floorEnergy_.reset();
    floorPhase_ = true;
    restart_ = false;
    musicReady_ = false;
    co_await startRun(operation_, run);
}

// The operation is taken by value so that the coroutine frame shares its ownership while
// suspended, even if a later start() replaces operation_.
QCoro::Task<void> MusicWorkingVolumeMeter::startRun(std::shared_ptr<CaptureOperation> operation, int run) {
    QPointer<MusicWorkingVolumeMeter> self(this);
    const CaptureSignal& signal = operation->signal();
    std::exception_ptr failure;
    try {
        const SweepRecordingSession session = co_await recording_->start(kRecordingRate, HeldCaptureSignal(signal));
        if (!self) co_return;
        rate_ = session.sampleRate > 0 ? session.sampleRate : kRecordingRate;
        const int size = blockSamplesAt(rate_);
        // Derived from the rounded sample count so that it matches the real block length: at 44100
        // Hz, 6586 samples last about 0.149342 s.
        blockSeconds_ = double(size) / double(rate_);
        blocks_.emplace(std::size_t(size));
        chunks_ = session.chunks;
        chunkSubscription_ = QObject::connect(chunks_.get(), &ByteChunkStream::chunk, this,
                                              [this, run](const QByteArray& bytes) { onChunk(bytes, run); });
        errorSubscription_ = QObject::connect(chunks_.get(), &ByteChunkStream::error, this,
                                              [this, run](const QString& message) { failRun(run, message); });
        doneSubscription_ = QObject::connect(chunks_.get(), &ByteChunkStream::done, this, [this, run] {
            failRun(run, QStringLiteral("microphone stream ended"));
        });
        // Armed before the first chunk, so a stream that never delivers samples is reported too.
        armWatchdog(run);
        co_await prepareMusic(signal, run);
    } catch (const CaptureCancelled&) {
        throw;
    } catch (...) {
        // A handler cannot contain co_await, so the exception is kept here and rethrown after
        // stop() has been awaited below.
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (self && !signal.isCancelled()) co_await stop();
    std::rethrow_exception(failure);
}

QCoro::Task<void> MusicWorkingVolumeMeter::prepareMusic(const CaptureSignal& signal, int run) {
    QPointer<MusicWorkingVolumeMeter> self(this);
    if (!player_ && players_) player_ = players_->createPlayer();
    if (!player_) throw std::runtime_error("no audio player");
    SharedCompletion<platform::AssetLoadResult> loaded;
    player_->setAssetSource(QString::fromLatin1(kMusicAsset),
                            [loaded](platform::AssetLoadResult r) mutable { loaded.complete(r); });
    const platform::AssetLoadResult result = co_await loaded.future();
    if (!self) co_return;
    // stop() may have run while the asset was loading; this keeps a cancelled run from setting up
    // the player.
    signal.throwIfCancelled();
    if (result.outcome != platform::AssetLoadOutcome::loaded || !player_)
        throw std::runtime_error(("music not loaded: " + result.error).toStdString());
    player_->setLoopCurrentItem(true);
    player_->setVolume(1.0);
    player_->seekTo(qint64(kUsableFromSeconds * 1000.0));
    // An error that arrives after the run has stopped or been replaced is logged and not
    // signalled.
    player_->setErrorHandler([this, run](const platform::PlayerError& error) {
        if (run == run_ && running_) failRun(run, playerErrorText(error));
        else meterWarn("working_volume_play_failed_after_stop: " + error.detail);
    });
    player_->setPositionHandler([this](qint64 ms) { onPosition(double(ms) / 1000.0); });
    // Loading and floor measurement run side by side. Whichever finishes second starts playback:
    // here, or in onChunk when the floor comes last.
    musicReady_ = true;
    // A floor measured before the music was ready still starts it.
    if (!floorPhase_ && floorEnergy_ && running_) player_->play();
}

void MusicWorkingVolumeMeter::onPosition(double seconds) {
    if (seconds < kUsableToSeconds || !player_) return;
    // The jump from 58 s back to 20 s breaks the sequence of blocks, so the next reading carries
    // the restart flag.
    restart_ = true;
    player_->seekTo(qint64(kUsableFromSeconds * 1000.0));
}

void MusicWorkingVolumeMeter::armWatchdog(int run) {
    // One timer is pending at a time. Each non-empty chunk moves the deadline, even when it
    // completes no block.
    watchdog_.cancel();
    QPointer<MusicWorkingVolumeMeter> self(this);
    watchdog_ = scheduler_.singleShot(kSilenceLimit, [self, run] {
        if (self) self->failRun(run, QStringLiteral("no microphone samples"));
    });
}

void MusicWorkingVolumeMeter::failRun(int run, const QString& error) {
    if (run != run_ || !running_ || closed_) return;
    emit failed(error);
}

void MusicWorkingVolumeMeter::onChunk(const QByteArray& bytes, int run) {
    if (run != run_ || !running_ || !blocks_) return;
    const std::vector<double> samples = pcm16ToDoubles(bytes);
    if (samples.empty()) return;
    armWatchdog(run);
    const std::vector<PcmBlock> done = blocks_->add(samples);
    if (done.empty()) return;
    const double position = player_ ? double(player_->positionMs()) / 1000.0 : 0.0;
    // The newest sample is taken to match the player's position, and samples still waiting for a
    // full block come after the last finished one. At position 30.0 s with 2400 samples waiting at
    // 48000 Hz, the last block ends at 29.95 s and the one before it about 0.149 s earlier.
    const double lastEnd = position - double(blocks_->waiting()) / double(rate_);
    for (std::size_t i = 0; i < done.size(); ++i) {
        // Checked for each block, because a slot connected to reading() can stop the meter in the
        // middle of this loop.
        if (run != run_ || !running_) return;
        const PcmBlock& block = done[i];
        const double end = lastEnd - double(done.size() - 1 - i) * blockSeconds_;
        if (floorPhase_) {
            floorSum_ += block.energy;
            // The 13th block still counts towards the floor; readings can begin with the block
            // after it.
            if (++floorCount_ < kFloorBlocks) continue;
            floorPhase_ = false;
            floorEnergy_ = floorSum_ / kFloorBlocks;
            if (running_ && musicReady_ && player_) player_->play();
            continue;
        }
        if (!envelope_ || closed_) continue;
        const double start = end - blockSeconds_;
        // The envelope is read between 20 s and 58 s only, so a block that straddles either end is
        // skipped. This also drops blocks taken while the player still waits at 20 s.
        if (start < kUsableFromSeconds || end > kUsableToSeconds) {
            restart_ = true;
            continue;
        }
        const WorkingVolumeReading r{block.energy, envelope_->energyBetween(start, end), *floorEnergy_,
                                     block.peak >= kClipPeak, restart_};
        restart_ = false;
        emit reading(r);
    }
}

QCoro::Task<void> MusicWorkingVolumeMeter::stop() {
    if (operation_) operation_->cancel();
    // A second caller joins the stop already in progress, so it too returns after the recording
    // has ended.
    if (recording_->isStopping()) {
        running_ = false;
        co_await recording_->awaitStop();
        co_return;
    }
    if (!running_) co_return;
    running_ = false;
    watchdog_.cancel();
    co_await runStop();
}

QCoro::Task<void> MusicWorkingVolumeMeter::runStop() {
    QPointer<MusicWorkingVolumeMeter> self(this);
    // The local copy keeps the recording alive if the meter is destroyed while the stop is
    // awaited.
    auto recording = recording_;
    // Cleared first, so that a late position report cannot seek the player during the stop.
    if (player_) player_->setPositionHandler(nullptr);
    QObject::disconnect(chunkSubscription_);
    QObject::disconnect(errorSubscription_);
    QObject::disconnect(doneSubscription_);
    floorPhase_ = false;
    // A player that throws is logged, and the microphone is still stopped.
    try {
        if (player_) player_->stop();
    } catch (const std::exception& e) {
        meterWarn(QStringLiteral("working_volume: player did not stop: ") + e.what());
    }
    // QCoro tasks start eagerly, so the recording's stop is already under way when chunks_ is
    // released.
    auto stopping = recording->stop();
    if (self) chunks_.reset();
    co_await std::move(stopping);
}

QCoro::Task<void> MusicWorkingVolumeMeter::dispose() {
    QPointer<MusicWorkingVolumeMeter> self(this);
    co_await stop();
    if (!self) co_return;
    closed_ = true;
    // A failing release is swallowed so that the audio io is still disposed.
    try {
        if (player_) player_->release();
    } catch (...) {
    }
    player_.reset();
    co_await io_->dispose();
}

}  // namespace quorvalen
