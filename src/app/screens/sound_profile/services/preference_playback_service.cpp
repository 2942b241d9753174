/*
 * Plays one looping clip at a time from files copied out of the asset bundle. playAsset and stop
 * go through one operation chain; a play request sets up the audio session and player, loads the
 * clip if it is not the loaded one, then seeks and plays. A failed start is tried once more with a
 * new player. loadedAsset_ names the clip the current player holds and is cleared whenever that
 * player is dropped or reports an error. Coroutines check for deletion and disposal after waiting,
 * since dispose does not queue behind them.
 */
#include "screens/sound_profile/services/preference_playback_service.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "core/assets/asset_bundle.h"
#include "platform/audio_player.h"
#include "platform/audio_session.h"
#include "screens/device_control/models/protocol_errors.h"
#include "screens/device_control/services/failure_text.h"
#include "screens/kivo_dj/services/shared_audio_session_port.h"
#include "services/player_error_text.h"

namespace quorvalen {

namespace {

const platform::AudioSessionConfiguration& musicPlayback() {
    static const platform::AudioSessionConfiguration configuration{QStringLiteral("playback"), std::nullopt,
                                                                   QStringLiteral("default"), QStringLiteral("music"),
                                                                   std::nullopt, 1, 1};
    return configuration;
}

}  // namespace

// The asset bundle and the audio session are not owned and must outlive this object. A null
// session selects the shared desktop one.
PreferencePlaybackService::PreferencePlaybackService(std::shared_ptr<platform::AudioPlayerFactory> players,
                                                     const AssetBundle& assets, QString temporaryDirectory,
                                                     platform::AudioSession* session, QObject* parent)
    : QObject(parent),
      players_(std::move(players)),
      assets_(assets),
      temporaryDirectory_(std::move(temporaryDirectory)),
      session_(session ? session : &DesktopAudioSession::shared()) {}

PreferencePlaybackService::~PreferencePlaybackService() { dispose(); }

// With clip A playing at 42000 ms, a request for B gives 42000 and a request for A gives 0. A
// negative position is raised to 0.
qint64 PreferencePlaybackService::startPositionFor(const std::optional<QString>& loadedAsset, qint64 currentPositionMs,
                                                   bool playing, const QString& requestedAsset) {
    if (loadedAsset == requestedAsset || !playing) return 0;
    return std::max<qint64>(0, currentPositionMs);
}

// Flattens the path to a single name, so no subfolders are needed in the cache: "a/b:c.mp3"
// becomes "a_b_c.mp3".
QString PreferencePlaybackService::cachedFileName(const QString& assetPath) {
    return QString(assetPath).replace('\\', '_').replace('/', '_').replace(':', '_');
}

QString PreferencePlaybackService::cacheDirectoryPath() const {
    return temporaryDirectory_ + QDir::separator() + kCacheFolderName;
}

QCoro::Task<void> PreferencePlaybackService::enqueueOperation(std::function<QCoro::Task<void>()> operation) {
    // The check holds a QPointer, so the chain can still ask it after this object has been
    // deleted.
    return operationTail_.run(std::move(operation),
                              [self = QPointer<PreferencePlaybackService>(this)] { return !self || self->isDisposed_; });
}

QCoro::Task<void> PreferencePlaybackService::playAsset(QString assetPath) {
    return enqueueOperation([this, assetPath] { return playNow(assetPath); });
}

// Takes the path by value so that the coroutine keeps its own copy while suspended.
QCoro::Task<void> PreferencePlaybackService::playNow(QString assetPath) {
    QPointer<PreferencePlaybackService> self(this);
    co_await ensureInitialized();
    // The object may have been deleted during the wait, so self is tested before any member is
    // read. The task then ends quietly, without an exception.
    if (!self || isDisposed_) co_return;
    try {
        co_await startPlayback(assetPath);
        co_return;
    } catch (...) {
        qInfo().noquote() << "sound_profile_playback: first attempt failed for" << assetPath << "-"
                          << failureText(std::current_exception());
    }
    // The retry stands after the handler because C++ does not allow co_await inside a catch block.
    if (!self || isDisposed_) co_return;
    std::exception_ptr second;
    try {
        co_await recreatePlayer();
        if (!self || isDisposed_) co_return;
        co_await startPlayback(assetPath);
        co_return;
    } catch (...) {
        second = std::current_exception();
    }
    throw StateError("Could not play asset \"" + assetPath + "\": " + failureText(second));
}

QCoro::Task<void> PreferencePlaybackService::ensureInitialized() {
    if (isDisposed_ || player_) co_return;
    QPointer<PreferencePlaybackService> self(this);
    co_await session_->configure(musicPlayback());
    // Checked again because another player may have been set during the wait, and it must not be
    // replaced. Without a factory player_ stays null, which startPlayback reports as a StateError.
    if (!self || isDisposed_ || player_) co_return;
    player_ = players_ ? players_->createPlayer() : nullptr;
    if (player_) player_->setLoopCurrentItem(true);
}

QCoro::Task<void> PreferencePlaybackService::recreatePlayer() {
    // player_ has to be null before ensureInitialized, which otherwise returns at once and creates
    // nothing.
    if (auto old = std::move(player_)) old->release();
    loadedAsset_.reset();
    co_await ensureInitialized();
}

QCoro::Task<void> PreferencePlaybackService::startPlayback(QString assetPath) {
    if (!player_) throw StateError(QStringLiteral("Playback player is not initialized."));
    QPointer<PreferencePlaybackService> self(this);
    // Must be read before recreatePlayer, which releases the old player and forgets the loaded
    // clip, losing the place in the music.
    const qint64 start = startPositionFor(loadedAsset_, player_->positionMs(), player_->isPlaying(), assetPath);
    if (loadedAsset_ != assetPath) {
        const QString file = ensurePlayableFilePath(assetPath);
        co_await recreatePlayer();
        if (!self || isDisposed_) co_return;
        if (!player_) throw StateError(QStringLiteral("Playback player is not initialized."));
        SharedCompletion<platform::AssetLoadResult> loaded;
        // The callback keeps its own copy of the completion instead of a reference into this
        // coroutine's frame.
        player_->setFileSource(file, [loaded](platform::AssetLoadResult result) mutable { loaded.complete(result); });
        const platform::AssetLoadResult result = co_await loaded.future();
        if (!self || isDisposed_) co_return;
        if (result.outcome != platform::AssetLoadOutcome::loaded)
            throw std::runtime_error((result.error.isEmpty() ? QStringLiteral("The clip could not be loaded")
                                                             : result.error)
                                         .toStdString());
        // Set only after a successful load, so a clip that failed is loaded again on the next
        // request.
        loadedAsset_ = assetPath;
    }
    // Captures the QPointer rather than this, as an error may arrive after deletion. Clearing
    // loadedAsset_ makes the next request for the same clip load it afresh instead of just
    // seeking.
    player_->setErrorHandler([self](const platform::PlayerError& error) {
        qWarning().noquote() << "sound_profile_playback: playback error:" << error.detail;
        if (!self) return;
        self->loadedAsset_.reset();
        emit self->playbackFailed(playerErrorText(error));
    });
    player_->seekTo(start);
    player_->play();
}

QString PreferencePlaybackService::ensurePlayableFilePath(const QString& assetPath) {
    // The file is checked on disk too, since files in a temporary folder can vanish while the
    // application runs.
    if (const auto it = cachedFiles_.constFind(assetPath); it != cachedFiles_.constEnd() && QFileInfo::exists(*it))
        return *it;
    const std::optional<QByteArray> bytes = assets_.load(assetPath);
    if (!bytes)
        throw StateError("Asset not found in bundle: " + assetPath + ". Unable to load asset: \"" + assetPath + "\".");
    const QString folder = getCacheDirectory();
    if (folder.isEmpty())
        throw StateError("Could not cache asset \"" + assetPath + "\": the folder " + cacheDirectoryPath() +
                         " cannot be created");
    const QString file = folder + QDir::separator() + cachedFileName(assetPath);
    QFile out(file);
    // A short write counts as a failure, and flush brings out errors still hidden in the buffer.
    // The path is remembered only after both succeed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(*bytes) != bytes->size() || !out.flush())
        throw StateError("Could not cache asset \"" + assetPath + "\": " + out.errorString());
    out.close();
    cachedFiles_.insert(assetPath, file);
    return file;
}

QString PreferencePlaybackService::getCacheDirectory() {
    if (cacheDirectory_) return *cacheDirectory_;
    const QString folder = cacheDirectoryPath();
    // A failure is not remembered, so the next clip tries to create the folder again.
    if (!QDir().mkpath(folder)) return {};
    cacheDirectory_ = folder;
    return folder;
}

QCoro::Task<void> PreferencePlaybackService::stop() {
    return enqueueOperation([this]() -> QCoro::Task<void> {
        // The player and loadedAsset_ are kept, so playing the same clip again needs no reload.
        if (player_) player_->stop();
        co_return;
    });
}

void PreferencePlaybackService::dispose() {
    // Set before the release, so that suspended operations see it when they resume; it is never
    // reset. A second call, such as the destructor's after an explicit one, finds no player to
    // release.
    isDisposed_ = true;
    if (auto old = std::move(player_)) old->release();
    loadedAsset_.reset();
}

}  // namespace quorvalen
