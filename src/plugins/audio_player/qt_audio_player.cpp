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
    if (auto it = files_.constFind(key); it != files_.constEnd() && QFileInfo::exists(*it)) return *it;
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
    return files_[key] = copy;
}

void AssetFileCache::clear() {
    files_.clear();
    folder_.reset();
}

QtAudioPlayer::QtAudioPlayer(std::shared_ptr<AssetFileCache> cache) : cache_(std::move(cache)) {
    poll_.setInterval(20);
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { poll(); });
}

QtAudioPlayer::~QtAudioPlayer() {
    release();
    *alive_ = false;
}

void QtAudioPlayer::finishLoad(platform::AssetLoadResult result) {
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

void QtAudioPlayer::load(const QString& file, std::function<void(platform::AssetLoadResult)> done) {
    stopPlaying(true);
    samples_.clear();
    frames_ = 0;
    position_ = 0;
    pendingLoad_ = std::move(done);
    // Each load decodes the file anew (a rewritten file is read again) with a decoder of its own, so that
    // nothing a previous one still had queued reaches this item.
    dropDecoder();
    decodingRate_ = 0;
    decoder_ = std::make_unique<QAudioDecoder>();
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setSampleRate(kSampleRate);
    format.setChannelCount(2);
    decoder_->setAudioFormat(format);
    QAudioDecoder* decoder = decoder_.get();
    QObject::connect(decoder, &QAudioDecoder::bufferReady, decoder, [this] { takeDecodedBuffer(); });
    QObject::connect(decoder, &QAudioDecoder::finished, decoder, [this] {
        takeDecodedBuffer();
        if (decoding_.empty()) {
            finishLoad({platform::AssetLoadOutcome::failed, QStringLiteral("No sound in the file")});
            return;
        }
        samples_.swap(decoding_);
        decoding_ = {};
        frames_ = std::int64_t(samples_.size() / 2);
        sampleRate_ = decodingRate_ > 0 ? decodingRate_ : kSampleRate;
        finishLoad({platform::AssetLoadOutcome::loaded, {}});
    });
    QObject::connect(decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), decoder,
                     [this, decoder](QAudioDecoder::Error) {
                         const QString text = decoder->errorString();
                         decoding_ = {};
                         finishLoad({platform::AssetLoadOutcome::failed,
                                     text.isEmpty() ? QStringLiteral("The file could not be decoded") : text});
                     });
    decoder->setSource(QUrl::fromLocalFile(file));
    decoder->start();
}

void QtAudioPlayer::dropDecoder() {
    decoding_ = {};
    if (!decoder_) return;
    // It may be the one whose signal is being handled: it goes once that is over.
    QAudioDecoder* old = decoder_.release();
    QObject::disconnect(old, nullptr, nullptr, nullptr);
    old->stop();
    old->deleteLater();
}

void QtAudioPlayer::takeDecodedBuffer() {
    while (decoder_ && decoder_->bufferAvailable()) {
        const QAudioBuffer buffer = decoder_->read();
        if (!buffer.isValid()) break;
        const QAudioFormat format = buffer.format();
        const int channels = format.channelCount();
        const int bytes = format.bytesPerSample();
        if (channels < 1 || bytes < 1) continue;
        if (decodingRate_ == 0) decodingRate_ = format.sampleRate();
        const auto* data = buffer.constData<char>();
        const qsizetype frames = buffer.frameCount();
        decoding_.reserve(decoding_.size() + std::size_t(frames) * 2);
        for (qsizetype i = 0; i < frames; ++i) {
            const char* frame = data + i * channels * bytes;
            const float left = format.normalizedSampleValue(frame);
            decoding_.push_back(left);
            decoding_.push_back(channels > 1 ? format.normalizedSampleValue(frame + bytes) : left);
        }
    }
}

void QtAudioPlayer::seekToStart() { seekTo(0); }

void QtAudioPlayer::seekTo(qint64 positionMs) {
    if (released_) return;
    const std::int64_t frame = std::clamp<std::int64_t>(std::max<qint64>(0, positionMs) * sampleRate_ / 1000, 0, frames_);
    if (output_.isOpen()) seek_ = frame;
    else position_ = frame;
}

qint64 QtAudioPlayer::positionMs() const {
    if (released_) return 0;
    const std::int64_t seek = seek_.load();
    const std::int64_t frame = seek >= 0 ? seek : position_.load();
    return qint64(frame * 1000 / sampleRate_);
}

void QtAudioPlayer::setPositionHandler(std::function<void(qint64)> handler) { positionChanged_ = std::move(handler); }

void QtAudioPlayer::play() {
    if (released_ || playing_) return;
    // A sound server without any output device: say so rather than open the sound card's own plug.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        if (errorHandler_) errorHandler_(QStringLiteral("No audio output device"));
        return;
    }
    if (frames_ == 0) return;
    if (position_.load() >= frames_) position_ = 0;
    seek_ = -1;
    reachedEnd_ = false;
    if (!output_.open(2, sampleRate_, kBufferFrames, &QtAudioPlayer::render, this)) {
        const QString text = QStringLiteral("Audio output failed: ") + QString::fromUtf8(Pa_GetErrorText(output_.error()));
        qWarning().noquote() << "audio_player:" << text;
        if (errorHandler_) errorHandler_(text);
        return;
    }
    playing_ = true;
    reportedMs_ = -1;
    poll_.start();
    if (playingChanged_) playingChanged_(true);
}

void QtAudioPlayer::stop() {
    stopPlaying(true);
    position_ = 0;
}

void QtAudioPlayer::stopPlaying(bool report) {
    poll_.stop();
    if (output_.isOpen()) {
        output_.close();
        if (const std::int64_t seek = seek_.exchange(-1); seek >= 0) position_ = seek;
    }
    if (!std::exchange(playing_, false)) return;
    if (report && playingChanged_) playingChanged_(false);
}

bool QtAudioPlayer::isPlaying() const { return playing_; }

void QtAudioPlayer::poll() {
    if (!playing_) return;
    const auto alive = alive_;
    if (reachedEnd_.load()) {
        poll_.stop();
        output_.close(true);
        playing_ = false;
        if (positionChanged_) positionChanged_(positionMs());
        if (*alive && playingChanged_) playingChanged_(false);
        return;
    }
    if (output_.lost()) {
        stopPlaying(false);
        qWarning().noquote() << "audio_player: the output device went away";
        if (errorHandler_) errorHandler_(QStringLiteral("The audio output device went away"));
        if (*alive && playingChanged_) playingChanged_(false);
        return;
    }
    const qint64 ms = positionMs();
    if (ms != reportedMs_) {
        reportedMs_ = ms;
        if (positionChanged_) positionChanged_(ms);
    }
}

void QtAudioPlayer::render(void* self, float* out, unsigned long frames) {
    auto& player = *static_cast<QtAudioPlayer*>(self);
    const float* in = player.samples_.data();
    const std::int64_t total = player.frames_;
    std::int64_t position = player.position_.load(std::memory_order_relaxed);
    if (const std::int64_t seek = player.seek_.exchange(-1); seek >= 0) position = std::min(seek, total);
    const float volume = player.volume_.load(std::memory_order_relaxed);
    const bool loop = player.loop_.load(std::memory_order_relaxed);
    for (unsigned long i = 0; i < frames; ++i) {
        if (position >= total) {
            if (!loop || total == 0) {
                std::fill(out + 2 * i, out + 2 * frames, 0.0f);
                player.reachedEnd_ = true;
                break;
            }
            position = 0;
        }
        out[2 * i] = in[2 * position] * volume;
        out[2 * i + 1] = in[2 * position + 1] * volume;
        ++position;
    }
    player.position_.store(position);
}

void QtAudioPlayer::setPlayingChangedHandler(std::function<void(bool)> handler) { playingChanged_ = std::move(handler); }

void QtAudioPlayer::setErrorHandler(std::function<void(const QString&)> handler) { errorHandler_ = std::move(handler); }

void QtAudioPlayer::release() {
    if (released_) return;
    playingChanged_ = nullptr;
    errorHandler_ = nullptr;
    positionChanged_ = nullptr;
    finishLoad({platform::AssetLoadOutcome::interrupted, QStringLiteral("player released")});
    stopPlaying(false);
    dropDecoder();
    samples_ = {};
    frames_ = 0;
    position_ = 0;
    released_ = true;
}

void preferFfmpegMediaBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QtAudioPlayerFactory::QtAudioPlayerFactory(QStringList roots) {
    if (roots.isEmpty()) roots = {QDir(QCoreApplication::applicationDirPath()).filePath("data")};
    cache_ = std::make_shared<AssetFileCache>(std::move(roots));
}

std::unique_ptr<platform::AudioPlayer> QtAudioPlayerFactory::createPlayer() {
    return std::make_unique<QtAudioPlayer>(cache_);
}

}  // namespace quorvalen::plugins
