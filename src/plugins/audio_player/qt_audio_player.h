#pragma once

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_player.h"
#include "playing_drops.h"
#include "portaudio_output.h"

namespace quorvalen::plugins {

// Finds asset files by key: compiled-in resources are copied to a private folder (the cache),
// files under the asset folders are used where they are.
class AssetFileCache {
public:
    explicit AssetFileCache(QStringList roots);
    // A local file holding the asset, or an empty text.
    QString fileFor(const QString& key);
    void clear();

private:
    QStringList roots_;
    QHash<QString, QString> files_;
    std::unique_ptr<QTemporaryDir> folder_;
};

// A decoded item: interleaved stereo samples.
struct DecodedAudio {
    std::vector<float> samples;
    std::int64_t frames = 0;
    int sampleRate = 0;
};

// QtMultimedia's decoder on a thread of its own: it hands out each buffer only once the one before has been
// read, so the decoding goes at the pace of the thread that reads, which here is never busy with anything else.
class DecodingThread {
public:
    DecodingThread();
    ~DecodingThread();
    DecodingThread(const DecodingThread&) = delete;
    DecodingThread& operator=(const DecodingThread&) = delete;
    // Decodes the file to stereo (float at 48 kHz where the decoder converts); done is called on the
    // application's thread with the samples or an error text.
    void decode(const QString& file, std::function<void(std::shared_ptr<DecodedAudio>, QString)> done);

private:
    static void appendStereo(const QAudioBuffer& buffer, DecodedAudio& item);
    QThread thread_;
    QObject* context_ = nullptr;
};

// Decodes the whole item with QtMultimedia's decoder into stereo float samples and plays them into the default
// output device through PortAudio; the device thread only copies from those samples. The stream opens at the first
// play and stays open, silent while stopped, until the player is released or the device goes away.
class QtAudioPlayer : public platform::AudioPlayer {
public:
    QtAudioPlayer(std::shared_ptr<AssetFileCache> cache, std::shared_ptr<DecodingThread> decoding);
    ~QtAudioPlayer() override;

    void setVolume(double volume) override;
    void setLoopCurrentItem(bool loop) override;
    void setAssetSource(const QString& assetKey, std::function<void(platform::AssetLoadResult)> done) override;
    void setFileSource(const QString& path, std::function<void(platform::AssetLoadResult)> done) override;
    void seekToStart() override;
    void seekTo(qint64 positionMs) override;
    qint64 positionMs() const override;
    void setPositionHandler(std::function<void(qint64)> handler) override;
    void play() override;
    void stop() override;
    bool isPlaying() const override;
    std::int64_t outputDrops() const override { return drops_.count(); }
    void setPlayingChangedHandler(std::function<void(bool)> handler) override;
    void setErrorHandler(std::function<void(const platform::PlayerError&)> handler) override;
    void release() override;

    static constexpr unsigned long kBufferFrames = 512;
    static constexpr int kSampleRate = 48000;
    // Held ahead in the device: nothing here needs a short one, and a busy machine then drops no period.
    static constexpr double kLatencySeconds = 0.15;

private:
    using Item = DecodedAudio;
    // An item taken off the device thread, freed once that thread has begun a later period.
    struct Retired {
        std::int64_t callbacksAtSwap = -1;
        std::unique_ptr<Item> item;
    };

    void finishLoad(platform::AssetLoadResult result);
    void load(const QString& file, std::function<void(platform::AssetLoadResult)> done);
    void finishDecoding(std::shared_ptr<DecodedAudio> item, QString error);
    void setItem(std::unique_ptr<Item> item);
    void freeRetired();
    std::int64_t itemFrames() const;
    int itemRate() const;
    void stopPlaying(bool report);
    void closeOutput();
    void poll();
    void countDrops();
    static void render(void* self, float* out, unsigned long frames);

    std::shared_ptr<AssetFileCache> cache_;
    bool released_ = false;
    std::shared_ptr<DecodingThread> decoding_;
    std::uint64_t loadId_ = 0;
    // This player while it lives, null after: decoding answers and handlers that end the player check it.
    std::shared_ptr<QtAudioPlayer*> self_ = std::make_shared<QtAudioPlayer*>(this);
    std::vector<Retired> retired_;
    quorvalen::portaudio::OutputStream output_;
    int streamRate_ = 0;
    QTimer poll_;
    bool playing_ = false;
    std::int64_t generation_ = 0;  // counts the plays; 0 is none
    qint64 reportedMs_ = -1;
    std::int64_t endCallback_ = -1;  // the callback count at which the end of the item has been heard
    PlayingDrops drops_;
    std::int64_t dropsLogged_ = 0;
    // Shared with the device thread. While a stream is open this thread moves the position only through seek_.
    std::atomic<Item*> item_{nullptr};
    std::atomic<std::int64_t> active_{0};  // the play being played, 0 while stopped
    std::atomic<std::int64_t> ended_{0};   // the play whose item came to its end
    std::atomic<std::int64_t> position_{0};
    std::atomic<std::int64_t> seek_{-1};
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> loop_{false};
    std::function<void(platform::AssetLoadResult)> pendingLoad_;
    std::function<void(bool)> playingChanged_;
    std::function<void(const platform::PlayerError&)> errorHandler_;
    std::function<void(qint64)> positionChanged_;
};

// Makes QtMultimedia use its FFmpeg back-end unless QT_MEDIA_BACKEND names one: the GStreamer
// back-end of Qt 6.4 crashes when the GStreamer base plug-ins are not installed. Takes effect only
// before the first QtMultimedia object is created.
void preferFfmpegMediaBackend();

class QtAudioPlayerFactory : public platform::AudioPlayerFactory {
public:
    // Without roots, the folder "data" beside the executable.
    explicit QtAudioPlayerFactory(QStringList roots = {});
    ~QtAudioPlayerFactory() override;
    std::unique_ptr<platform::AudioPlayer> createPlayer() override;
    void clearAssetCache() override { cache_->clear(); }

private:
    std::shared_ptr<AssetFileCache> cache_;
    std::shared_ptr<DecodingThread> decoding_;  // made with the first player
};

}  // namespace quorvalen::plugins
