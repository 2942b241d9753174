/*
 * Turns a sound file into stereo float samples and feeds them to an output stream. A load resolves
 * its path, is decoded on the decoding thread and comes back to the application's thread, which
 * publishes the finished item to the device callback through an atomic pointer. Play, stop and
 * seek reach the callback through atomics too, each play under its own number. While the stream is
 * open a timer polls it, reporting the position, the end and a lost device, and freeing items the
 * callback has left behind.
 */
#include "qt_audio_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAudioBuffer>
#include <QAudioDevice>
#include <QDebug>
#include <QMediaDevices>
#include <QUrl>
#include <algorithm>

namespace quorvalen::plugins {

AssetFileCache::AssetFileCache(QStringList roots) : roots_(std::move(roots)) {}

QString AssetFileCache::fileFor(const QString& key) {
    if (key.isEmpty() || key.contains("..")) return {};
    // A remembered path counts only while its file exists; otherwise the key is looked up afresh.
    if (auto it = files_.constFind(key); it != files_.constEnd() && QFileInfo::exists(*it)) return *it;
    // Roots are tried in order and come before the compiled-in resource of the same key.
    for (const QString& root : roots_) {
        const QString path = QDir(root).filePath(key);
        if (QFileInfo(path).isFile()) return files_[key] = path;
    }
    QFile resource(":/" + key);
    if (!resource.open(QIODevice::ReadOnly)) return {};
    if (!folder_) folder_ = std::make_unique<QTemporaryDir>();
    const QString copy = QDir(folder_->path()).filePath(QString(key).replace('/', '_'));
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(resource.readAll()) < 0) return {};
    // The copy is remembered only on success, so a failed one is tried again at the next call.
    return files_[key] = copy;
}

// Dropping the folder deletes the copies in it, so the remembered paths must go too.
void AssetFileCache::clear() {
    files_.clear();
    folder_.reset();
}

QtAudioPlayer::QtAudioPlayer(std::shared_ptr<AssetFileCache> cache, std::shared_ptr<DecodingThread> decoding)
    : cache_(std::move(cache)), decoding_(std::move(decoding)) {
    // Sets the pace only; the timer runs from the opening of the output until its closing.
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { poll(); });
}

QtAudioPlayer::~QtAudioPlayer() {
    // Closes the stream first, since its callback works on this object's members.
    release();
    *self_ = nullptr;
}

void QtAudioPlayer::finishLoad(platform::AssetLoadResult result) {
    // The callback is taken out before it is called, so each load is answered once even if the
    // answer starts another load.
    if (auto done = std::exchange(pendingLoad_, nullptr)) done(std::move(result));
}

void QtAudioPlayer::setVolume(double volume) { volume_ = float(std::clamp(volume, 0.0, 1.0)); }

void QtAudioPlayer::setLoopCurrentItem(bool loop) { loop_ = loop; }

void QtAudioPlayer::setAssetSource(const QString& assetKey, std::function<void(platform::AssetLoadResult)> done) {
    // A load still waiting is cut off by the new one.
    finishLoad({platform::AssetLoadOutcome::interrupted, {}});
    if (released_) {
        done({platform::AssetLoadOutcome::interrupted, QStringLiteral("player released")});
        return;
    }
    const QString file = cache_->fileFor(assetKey);
    // Nothing has been stopped yet: a key that cannot be found leaves the present item in place,
    // and playing if it was.
    if (file.isEmpty()) {
        done({platform::AssetLoadOutcome::failed, "Asset not found: " + assetKey});
        return;
    }
    load(file, std::move(done));
}

void QtAudioPlayer::setFileSource(const QString& path, std::function<void(platform::AssetLoadResult)> done) {
    finishLoad({platform::AssetLoadOutcome::interrupted, {}});
    if (released_) {
        done({platform::AssetLoadOutcome::interrupted, QStringLiteral("player released")});
        return;
    }
    if (!QFileInfo(path).isFile()) {
        done({platform::AssetLoadOutcome::failed, "File not found: " + path});
        return;
    }
    load(path, std::move(done));
}

DecodingThread::DecodingThread() {
    // QtMultimedia's back-end is made on this thread, not on the decoding one.
    QMediaDevices::audioOutputs();
    // Has no parent, because Qt refuses to move an object with a parent to another thread.
    context_ = new QObject;
    context_->moveToThread(&thread_);
    thread_.start();
}

DecodingThread::~DecodingThread() {
    // The decoders are the context's children: they go with it when the thread ends.
    context_->deleteLater();
    thread_.quit();
    // A QThread must not be destroyed while it still runs.
    thread_.wait();
}

void DecodingThread::decode(const QString& file, std::function<void(std::shared_ptr<DecodedAudio>, QString)> done) {
    // The context lives on the decoding thread, so this block is queued there and decode() returns
    // at once; hence the captures by value.
    QMetaObject::invokeMethod(context_, [context = context_, file, done = std::move(done)] {
        auto* decoder = new QAudioDecoder(context);
        QAudioFormat format;
        format.setSampleFormat(QAudioFormat::Float);
        format.setSampleRate(QtAudioPlayer::kSampleRate);
        format.setChannelCount(2);
        decoder->setAudioFormat(format);
        auto item = std::make_shared<DecodedAudio>();
        auto take = [decoder, item] {
            while (decoder->bufferAvailable()) {
                const QAudioBuffer buffer = decoder->read();
                if (!buffer.isValid()) break;
                appendStereo(buffer, *item);
            }
        };
        // The answer goes to the application's thread, where the player lives.
        auto finish = [decoder, item, done](QString error) {
            // Cut off before answering, so that a decoder signalling both an error and an end
            // gives one answer.
            QObject::disconnect(decoder, nullptr, nullptr, nullptr);
            decoder->deleteLater();
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [item, done, error] { done(item, error); });
        };
        QObject::connect(decoder, &QAudioDecoder::bufferReady, decoder, take);
        QObject::connect(decoder, &QAudioDecoder::finished, decoder, [take, finish] {
            // Collects buffers that became ready but were not yet read when the end was signalled.
            take();
            finish({});
        });
        QObject::connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), decoder, [decoder, finish] {
            const QString text = decoder->errorString();
            finish(text.isEmpty() ? QStringLiteral("The file could not be decoded") : text);
        });
        decoder->setSource(QUrl::fromLocalFile(file));
        decoder->start();
    });
}

void DecodingThread::appendStereo(const QAudioBuffer& buffer, DecodedAudio& item) {
    const QAudioFormat format = buffer.format();
    const int channels = format.channelCount();
    const int bytes = format.bytesPerSample();
    if (channels < 1 || bytes < 1) return;
    // The first usable buffer sets the rate, which may differ from the requested one where the
    // decoder does not convert.
    if (item.sampleRate == 0) item.sampleRate = format.sampleRate();
    const auto* data = buffer.constData<char>();
    const qsizetype frames = buffer.frameCount();
    for (qsizetype i = 0; i < frames; ++i) {
        // With stereo floats of 4 bytes, frame 3 starts at byte 3 * 2 * 4 = 24.
        const char* frame = data + i * channels * bytes;
        const float left = format.normalizedSampleValue(frame);
        item.samples.push_back(left);
        // Mono is doubled onto both sides; of more than two channels the first two are kept.
        item.samples.push_back(channels > 1 ? format.normalizedSampleValue(frame + bytes) : left);
    }
}

void QtAudioPlayer::load(const QString& file, std::function<void(platform::AssetLoadResult)> done) {
    stopPlaying(true);
    // From here until decoding succeeds there is no item, and play() does nothing.
    setItem(nullptr);
    pendingLoad_ = std::move(done);
    // Each load decodes the file anew, so a rewritten file is read again; the answer of an earlier load that
    // is still decoding is dropped.
    const std::uint64_t load = ++loadId_;
    std::weak_ptr<QtAudioPlayer*> self = self_;
    decoding_->decode(file, [self, load](std::shared_ptr<DecodedAudio> item, QString error) {
        const auto player = self.lock();
        // The answer is dropped when the player is gone, or when a newer load or release() has
        // raised the number.
        if (!player || !*player || (*player)->loadId_ != load) return;
        (*player)->finishDecoding(std::move(item), std::move(error));
    });
}

void QtAudioPlayer::finishDecoding(std::shared_ptr<DecodedAudio> item, QString error) {
    if (!error.isEmpty()) {
        finishLoad({platform::AssetLoadOutcome::failed, error});
        return;
    }
    if (!item || item->samples.empty()) {
        finishLoad({platform::AssetLoadOutcome::failed, QStringLiteral("No sound in the file")});
        return;
    }
    auto decoded = std::make_unique<DecodedAudio>(std::move(*item));
    // Two samples make a frame: 96000 samples are 48000 frames, one second at 48 kHz.
    decoded->frames = std::int64_t(decoded->samples.size() / 2);
    if (decoded->sampleRate <= 0) decoded->sampleRate = kSampleRate;
    setItem(std::move(decoded));
    finishLoad({platform::AssetLoadOutcome::loaded, {}});
}

void QtAudioPlayer::setItem(std::unique_ptr<Item> item) {
    seek_ = 0;
    position_ = 0;
    Item* old = item_.exchange(item.release());
    // The device thread may still be reading the old one until its next period begins.
    if (old) retired_.push_back({output_.isOpen() ? output_.callbacks() : -1, std::unique_ptr<Item>(old)});
    freeRetired();
}

void QtAudioPlayer::freeRetired() {
    const bool open = output_.isOpen();
    const std::int64_t callbacks = output_.callbacks();
    // An item swapped out at count 40 is kept until the count reads 41 or more, or until the
    // stream is closed.
    std::erase_if(retired_, [&](const Retired& r) { return !open || r.callbacksAtSwap < 0 || callbacks > r.callbacksAtSwap; });
}

std::int64_t QtAudioPlayer::itemFrames() const {
    const Item* item = item_.load();
    return item ? item->frames : 0;
}

int QtAudioPlayer::itemRate() const {
    const Item* item = item_.load();
    // The fallback keeps the rate usable as a divisor in positionMs() when nothing is loaded.
    return item ? item->sampleRate : kSampleRate;
}

void QtAudioPlayer::seekToStart() { seekTo(0); }

void QtAudioPlayer::seekTo(qint64 positionMs) {
    if (released_) return;
    // 1500 ms at 48000 Hz becomes frame 72000. Negative times go to the start, times past the end
    // to the end, and without an item all go to 0.
    seek_ = std::clamp<std::int64_t>(std::max<qint64>(0, positionMs) * itemRate() / 1000, 0, itemFrames());
}

qint64 QtAudioPlayer::positionMs() const {
    if (released_) return 0;
    const std::int64_t seek = seek_.load();
    // A seek the callback has not taken up yet already counts as the position; -1 means none is
    // waiting.
    const std::int64_t frame = seek >= 0 ? seek : position_.load();
    return qint64(frame * 1000 / itemRate());
}

void QtAudioPlayer::setPositionHandler(std::function<void(qint64)> handler) { positionChanged_ = std::move(handler); }

void QtAudioPlayer::play() {
    if (released_ || playing_) return;
    // A sound server without any output device: say so rather than open the sound card's own plug.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (errorHandler_) errorHandler_({platform::PlayerFailure::noDevice, QStringLiteral("No audio output device")});
        return;
    }
    const std::int64_t frames = itemFrames();
    if (frames == 0) return;
    // A stream keeps the rate it was opened with, so an item of another rate needs a new one.
    if (output_.isOpen() && streamRate_ != itemRate()) closeOutput();
    // The stream stays open between items and plays silence while stopped, so that a play starts at once:
    // a sound server may hold a newly opened stream back for a whole period of its idle sink.
    if (!output_.isOpen()) {
        if (!output_.open(2, itemRate(), kBufferFrames, kLatencySeconds, &QtAudioPlayer::render, this)) {
            const QString text = QStringLiteral("Audio output failed: ") + QString::fromUtf8(Pa_GetErrorText(output_.error()));
            qWarning().noquote() << "audio_player:" << text;
            if (errorHandler_) errorHandler_({platform::PlayerFailure::other, text});
            return;
        }
        streamRate_ = itemRate();
        poll_.start();
    }
    // An item that played to its end starts over, unless a seek is waiting, which then decides the
    // start.
    if (seek_.load() < 0 && position_.load() >= frames) seek_ = 0;
    // Looked at while playing_ is still false, so drops during the silence before this play are
    // not counted.
    countDrops();
    endCallback_ = -1;
    const std::int64_t generation = ++generation_;
    playing_ = true;
    // No real position is -1, so the first poll reports even 0 ms.
    reportedMs_ = -1;
    // Stored last, when the rest is ready: the new number tells the callback to play, and differs
    // from the one in ended_.
    active_.store(generation);
    if (playingChanged_) playingChanged_(true);
}

void QtAudioPlayer::stop() {
    stopPlaying(true);
    seek_ = 0;
}

void QtAudioPlayer::stopPlaying(bool report) {
    // Must precede clearing playing_, or the last drops of this play would be missed.
    countDrops();
    active_.store(0);
    // The handler hears of a stop only if something was playing. Callers passing false either
    // notify later themselves or want no report.
    if (!std::exchange(playing_, false)) return;
    if (report && playingChanged_) playingChanged_(false);
}

void QtAudioPlayer::closeOutput() {
    countDrops();
    active_.store(0);
    poll_.stop();
    output_.close();
    // With the stream closed, nothing reads the retired items and all of them are freed.
    freeRetired();
}

bool QtAudioPlayer::isPlaying() const { return playing_; }

void QtAudioPlayer::countDrops() { drops_.look(output_.drops(), playing_); }

void QtAudioPlayer::poll() {
    freeRetired();
    countDrops();
    if (drops_.count() != dropsLogged_) {
        qWarning().noquote() << QStringLiteral("audio_player: %1 output periods dropped while playing (%2 since the player was made)")
                                    .arg(drops_.count() - dropsLogged_)
                                    .arg(drops_.count());
        dropsLogged_ = drops_.count();
    }
    // A handler may end the player: what follows it checks that the player is still there.
    const auto alive = self_;
    if (output_.lost()) {
        closeOutput();
        // A device lost during silence is no error for the user; the next play() opens a new
        // stream.
        if (!playing_) return;
        stopPlaying(false);
        qWarning().noquote() << "audio_player: the output device went away";
        if (errorHandler_)
            errorHandler_({platform::PlayerFailure::deviceLost, QStringLiteral("The audio output device went away")});
        if (*alive && playingChanged_) playingChanged_(false);
        return;
    }
    if (!playing_) return;
    if (ended_.load() == generation_ && endCallback_ < 0) {
        // What the device still holds plays out before the item counts as ended.
        const double latencyFrames = std::max(output_.latencyMs(), 0.0) * streamRate_ / 1000.0;
        // With 150 ms at 48000 Hz, 7200 frames are held; 7200 / 512 gives 14 whole periods, and
        // one more makes 15 callbacks to wait.
        endCallback_ = output_.callbacks() + std::int64_t(latencyFrames / double(kBufferFrames)) + 1;
    }
    if (endCallback_ >= 0 && output_.callbacks() >= endCallback_) {
        stopPlaying(false);
        // The final position is reported before the stop.
        if (positionChanged_) positionChanged_(positionMs());
        if (*alive && playingChanged_) playingChanged_(false);
        return;
    }
    const qint64 ms = positionMs();
    if (ms != reportedMs_) {
        reportedMs_ = ms;
        if (positionChanged_) positionChanged_(ms);
    }
}

// Runs on the device thread and fills exactly frames stereo pairs, without locking or allocating.
void QtAudioPlayer::render(void* self, float* out, unsigned long frames) {
    auto& player = *static_cast<QtAudioPlayer*>(self);
    const std::int64_t generation = player.active_.load();
    const Item* item = player.item_.load();
    // An ended play stays silent until a new number arrives. Returning here leaves seek_
    // untouched, so a seek made meanwhile is kept for the next play.
    if (generation == 0 || !item || player.ended_.load(std::memory_order_relaxed) == generation) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    const float* in = item->samples.data();
    const std::int64_t total = item->frames;
    std::int64_t position = player.position_.load(std::memory_order_relaxed);
    // Taking the seek and clearing it is one step, so a seek set just afterwards is not wiped out.
    if (const std::int64_t seek = player.seek_.exchange(-1); seek >= 0) position = std::min(seek, total);
    const float volume = player.volume_.load(std::memory_order_relaxed);
    const bool loop = player.loop_.load(std::memory_order_relaxed);
    bool ended = false;
    for (unsigned long i = 0; i < frames; ++i) {
        if (position >= total) {
            // With 1000 frames and periods of 512, the second period plays 488 and fills 24 with
            // silence; looping, those 24 come from the start without a gap. An empty item ends
            // even when looping.
            if (!loop || total == 0) {
                std::fill(out + 2 * i, out + 2 * frames, 0.0f);
                ended = true;
                break;
            }
            position = 0;
        }
        out[2 * i] = in[2 * position] * volume;
        out[2 * i + 1] = in[2 * position + 1] * volume;
        ++position;
    }
    player.position_.store(position);
    // Stored after the position, so that poll() on seeing the end also reads the final position.
    if (ended) player.ended_.store(generation);
}

void QtAudioPlayer::setPlayingChangedHandler(std::function<void(bool)> handler) { playingChanged_ = std::move(handler); }

void QtAudioPlayer::setErrorHandler(std::function<void(const platform::PlayerError&)> handler) {
    errorHandler_ = std::move(handler);
}

void QtAudioPlayer::release() {
    if (released_) return;
    // Handlers go first, so nothing below reports to them; a waiting load is still answered.
    playingChanged_ = nullptr;
    errorHandler_ = nullptr;
    positionChanged_ = nullptr;
    finishLoad({platform::AssetLoadOutcome::interrupted, QStringLiteral("player released")});
    stopPlaying(false);
    closeOutput();
    ++loadId_;
    // Follows closeOutput(), so the item is freed here rather than waiting for a callback.
    setItem(nullptr);
    released_ = true;
}

void preferFfmpegMediaBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QtAudioPlayerFactory::QtAudioPlayerFactory(QStringList roots) {
    if (roots.isEmpty()) roots = {QDir(QCoreApplication::applicationDirPath()).filePath("data")};
    cache_ = std::make_shared<AssetFileCache>(std::move(roots));
}

QtAudioPlayerFactory::~QtAudioPlayerFactory() = default;

std::unique_ptr<platform::AudioPlayer> QtAudioPlayerFactory::createPlayer() {
    // Shared by the factory and its players, so the thread lasts until the last of them is gone.
    if (!decoding_) decoding_ = std::make_shared<DecodingThread>();
    return std::make_unique<QtAudioPlayer>(cache_, decoding_);
}

}  // namespace quorvalen::plugins
