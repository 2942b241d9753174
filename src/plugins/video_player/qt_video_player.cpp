/*
 * Plays one asset clip through QMediaPlayer and keeps the latest decoded frame as an image, which
 * paint() draws. initialize() creates the player and waits for the clip to load; until then
 * setLooping(), setVolume() and play() answer with an error text. Steps report failure as text and
 * success as nullopt. disposed_ is final, and loading_ decides whether dispose() or the suspended
 * initialize() tears the player down.
 */
#include "qt_video_player.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QMediaMetaData>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <algorithm>
#include <chrono>

#include "qt_audio_player.h"

namespace quorvalen::plugins {

namespace {
const QString kDisposed = QStringLiteral("the player was disposed");
const QString kNotReady = QStringLiteral("the player is not initialised");
}  // namespace

QtVideoPlayer::QtVideoPlayer(std::shared_ptr<AssetFileCache> cache, QString assetPath)
    : cache_(std::move(cache)), assetPath_(std::move(assetPath)) {}

QtVideoPlayer::~QtVideoPlayer() { release(); }

QCoro::Task<platform::VideoStepError> QtVideoPlayer::initialize() {
    if (disposed_) co_return kDisposed;
    if (player_) co_return std::nullopt;
    const QString file = cache_->fileFor(assetPath_);
    if (file.isEmpty()) co_return QStringLiteral("Asset not found: ") + assetPath_;
    player_ = std::make_unique<QMediaPlayer>();
    if (!player_->isAvailable()) {
        release();
        co_return QStringLiteral("no media back-end");
    }
    sink_ = std::make_unique<QVideoSink>();
    context_ = std::make_unique<QObject>();
    // Frames may be handed over on the decoder's thread; the context brings them here.
    QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, context_.get(),
                     [this](const QVideoFrame& frame) { takeFrame(frame); });
    player_->setVideoSink(sink_.get());
    // Not every back-end repeats by itself (FFmpeg in Qt 6.4 plays once): the end starts it again.
    QObject::connect(player_.get(), &QMediaPlayer::mediaStatusChanged, context_.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status != QMediaPlayer::EndOfMedia || !looping_ || !player_) return;
                         player_->setPosition(0);
                         player_->play();
                     });
    player_->setSource(QUrl::fromLocalFile(file));
    // A disposal while the load waits leaves the player to this load, which releases it when it wakes.
    loading_ = true;
    // Clears loading_ whichever co_return ends the load, so that a later dispose() releases the
    // player itself.
    struct LoadEnd {
        bool& loading;
        ~LoadEnd() { loading = false; }
    } loadEnd{loading_};
    // The status is read before the first wait, so a clip that setSource() has already loaded or
    // rejected is not waited for. A change to an intermediate status such as LoadingMedia goes
    // round again.
    while (true) {
        if (disposed_ || !player_) {
            loading_ = false;
            release();
            co_return kDisposed;
        }
        const QMediaPlayer::MediaStatus status = player_->mediaStatus();
        if (player_->error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
            // The text is copied out first because release() destroys the player that holds it.
            const QString error = player_->errorString().isEmpty() ? QStringLiteral("the clip cannot be decoded")
                                                                    : player_->errorString();
            release();
            co_return error;
        }
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) break;
        QMediaPlayer* player = player_.get();
        // An empty result means that no change came within the limit. The limit covers one wait,
        // not the whole load: a status change starts a new 10 seconds.
        const auto changed = co_await qCoro(player, &QMediaPlayer::mediaStatusChanged,
                                            std::chrono::milliseconds(kLoadTimeoutMs));
        // dispose() may have run during the wait, so the members are checked again before use.
        // loading_ is already cleared here when release() runs.
        if (disposed_ || !player_) {
            loading_ = false;
            release();
            co_return kDisposed;
        }
        if (!changed) {
            release();
            co_return QStringLiteral("the clip did not load within %1 s").arg(kLoadTimeoutMs / 1000);
        }
    }
    if (!player_->hasVideo()) {
        release();
        co_return QStringLiteral("the clip has no video");
    }
    const QSize resolution = player_->metaData().value(QMediaMetaData::Resolution).toSize();
    // The metadata gives a size before the first picture. If a frame has already set size_, that
    // value stays, and later frames overwrite it in takeFrame().
    if (size_.isEmpty() && resolution.isValid()) size_ = resolution;
    co_return std::nullopt;
}

QCoro::Task<platform::VideoStepError> QtVideoPlayer::setLooping(bool looping) {
    if (disposed_) co_return kDisposed;
    if (!player_) co_return kNotReady;
    // Kept beside setLoops() because the end-of-media handler in initialize() reads it to decide
    // on a replay.
    looping_ = looping;
    player_->setLoops(looping ? QMediaPlayer::Infinite : 1);
    co_return std::nullopt;
}

QCoro::Task<platform::VideoStepError> QtVideoPlayer::setVolume(double volume) {
    if (disposed_) co_return kDisposed;
    if (!player_) co_return kNotReady;
    // Out-of-range values are pulled to the nearest end: 1.5 plays at 1, and -0.2 counts as 0.
    const float level = float(std::clamp(volume, 0.0, 1.0));
    // The output is made at the first audible level. Once made it stays, so a later 0 silences it
    // rather than removing it.
    if (level > 0 && !output_) {
        output_ = std::make_unique<QAudioOutput>();
        player_->setAudioOutput(output_.get());
    }
    if (output_) output_->setVolume(level);
    co_return std::nullopt;
}

QCoro::Task<platform::VideoStepError> QtVideoPlayer::play() {
    if (disposed_) co_return kDisposed;
    if (!player_) co_return kNotReady;
    player_->play();
    if (player_->error() != QMediaPlayer::NoError) co_return player_->errorString();
    co_return std::nullopt;
}

QSize QtVideoPlayer::videoSize() const { return size_; }

void QtVideoPlayer::paint(QPainter& painter, const QRectF& box) {
    if (frame_.isNull()) return;
    painter.drawImage(box, frame_);
}

// frame_ is kept, so paint() can still draw the last picture after disposal.
QCoro::Task<platform::VideoStepError> QtVideoPlayer::dispose() {
    disposed_ = true;
    frameHandler_ = nullptr;
    if (!loading_) release();
    co_return std::nullopt;
}

void QtVideoPlayer::takeFrame(const QVideoFrame& frame) {
    if (disposed_ || !frame.isValid()) return;
    frame_ = frame.toImage();
    if (frame_.isNull()) return;
    size_ = frame_.size();
    ++frames_;
    if (frameHandler_) frameHandler_();
}

// The context goes first, so that stop() cannot come back through takeFrame() or the replay
// handler. The player lets go of the sink before either is destroyed. A second call finds null
// members and changes nothing.
void QtVideoPlayer::release() {
    context_.reset();  // ends this player's own connections
    if (player_) {
        player_->stop();
        player_->setVideoSink(nullptr);
    }
    player_.reset();
    sink_.reset();
    output_.reset();
}

QtVideoPlayerFactory::QtVideoPlayerFactory(QStringList roots) {
    if (roots.isEmpty()) roots = {QDir(QCoreApplication::applicationDirPath()).filePath("data")};
    // Players made by this factory share the one cache and keep it alive, even beyond the factory.
    cache_ = std::make_shared<AssetFileCache>(std::move(roots));
}

// The asset is not looked up here; a missing one shows as an error from initialize().
std::unique_ptr<platform::VideoPlayer> QtVideoPlayerFactory::createPlayer(const QString& assetPath) {
    return std::make_unique<QtVideoPlayer>(cache_, assetPath);
}

}  // namespace quorvalen::plugins
