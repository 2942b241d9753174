#pragma once

#include <QHash>
#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

#include "core/async/operation_chain.h"

namespace quorvalen {

class AssetBundle;
namespace platform {
class AudioPlayer;
class AudioPlayerFactory;
class AudioSession;
}  // namespace platform

// Plays the comparison clips one at a time, looping. Switching from a playing clip to another keeps
// the place in the music. Clips are copied from the asset bundle into "sound_profile_assets" under
// the temporary folder, since the player plays files. Operations run one after another.
class PreferencePlaybackService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kCacheFolderName = "sound_profile_assets";

    PreferencePlaybackService(std::shared_ptr<platform::AudioPlayerFactory> players, const AssetBundle& assets,
                              QString temporaryDirectory, platform::AudioSession* session = nullptr,
                              QObject* parent = nullptr);
    ~PreferencePlaybackService() override;

    // Completes once the clip was told to play. StateError "Could not play asset \"…\": …" after two attempts.
    QCoro::Task<void> playAsset(QString assetPath);
    QCoro::Task<void> stop();
    void dispose();

    // Zero for the loaded clip again or when nothing plays; else the playing clip's position.
    static qint64 startPositionFor(const std::optional<QString>& loadedAsset, qint64 currentPositionMs, bool playing,
                                   const QString& requestedAsset);
    // The cache file's name for an asset path.
    static QString cachedFileName(const QString& assetPath);

    const std::optional<QString>& loadedAsset() const { return loadedAsset_; }
    QString cacheDirectoryPath() const;

signals:
    // A playing clip stopped on its own through an error (its output device went away, for one); the error as
    // the user reads it.
    void playbackFailed(const QString& error);

private:
    QCoro::Task<void> enqueueOperation(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> playNow(QString assetPath);
    QCoro::Task<void> ensureInitialized();
    QCoro::Task<void> recreatePlayer();
    QCoro::Task<void> startPlayback(QString assetPath);
    QString ensurePlayableFilePath(const QString& assetPath);
    // Empty when the folder cannot be created.
    QString getCacheDirectory();

    std::shared_ptr<platform::AudioPlayerFactory> players_;
    const AssetBundle& assets_;
    QString temporaryDirectory_;
    platform::AudioSession* session_;
    std::unique_ptr<platform::AudioPlayer> player_;
    std::optional<QString> loadedAsset_;
    OperationChain operationTail_;
    bool isDisposed_ = false;
    std::optional<QString> cacheDirectory_;
    QHash<QString, QString> cachedFiles_;
};

}  // namespace quorvalen
