/*
 * Joins a fake player to a fake recorder without a sound card: the played samples go through the
 * state's system function and reach the recorder as 16-bit PCM. Players and recorders from the
 * factories share one State, so they behave as a single device. Starting a recording sets up a
 * repeating tick on the scheduler, and each tick takes samples from the loaded file, converts them
 * and delivers one chunk. Calling play alone moves nothing; the position advances in these ticks.
 */
#include "support/fake_audio_loop.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include "utils/wav_codec.h"

namespace quorvalen::testing {

namespace {

// Returns no samples unless the data is 16-bit, but sets the rate whenever the format can be read.
// A partial last frame is ignored: 10 bytes of stereo at 4 bytes a frame give 2 frames.
std::vector<double> firstChannelOf(const QByteArray& bytes, int* sampleRate) {
    const WavFormatRead read = readWavFormat(bytes);
    if (read.format) *sampleRate = read.format->sampleRate;
    const auto data = wavDataChunk(bytes);
    if (!read.format || !data || read.format->bitsPerSample != 16 || read.format->channels < 1) return {};
    const int channels = read.format->channels;
    const qsizetype frames = data->size() / (2 * channels);
    std::vector<double> samples(static_cast<std::size_t>(frames));
    const auto* raw = reinterpret_cast<const unsigned char*>(data->constData());
    for (qsizetype i = 0; i < frames; ++i) {
        const qsizetype at = i * 2 * channels;
        // The low byte comes first. Going through the unsigned type and then the signed one
        // restores the sign: bytes FF FF become -1. Dividing by 32767 makes the largest positive
        // sample exactly 1.0.
        samples[i] = double(std::int16_t(std::uint16_t(raw[at] | (raw[at + 1] << 8)))) / 32767.0;
    }
    return samples;
}

class LoopPlayer : public platform::AudioPlayer {
public:
    explicit LoopPlayer(std::shared_ptr<FakeAudioLoop::State> s) : s_(std::move(s)) {}
    void setVolume(double volume) override { s_->volume = volume; }
    void setLoopCurrentItem(bool loop) override { s_->looping = loop; }
    void setAssetSource(const QString& key, std::function<void(platform::AssetLoadResult)> done) override {
        const auto file = s_->assets.find(key);
        if (file == s_->assets.end()) {
            done({platform::AssetLoadOutcome::failed, "no asset " + key});
            return;
        }
        setFileSource(file->second, std::move(done));
    }
    void setFileSource(const QString& path, std::function<void(platform::AssetLoadResult)> done) override {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            done({platform::AssetLoadOutcome::failed, "cannot open " + path});
            return;
        }
        s_->file = firstChannelOf(file.readAll(), &fileRate_);
        s_->fileRate = fileRate_;
        // Loading leaves the position at the end, so a seek must come before play. Without one,
        // the first sample of the next tick is silence and playback ends, or wraps to the start
        // when looping.
        s_->position = s_->file.size();
        s_->loadedFiles.push_back(path);
        s_->loadedFrames.push_back(s_->file.size());
        done({platform::AssetLoadOutcome::loaded, {}});
    }
    void seekToStart() override { s_->position = 0; }
    void seekTo(qint64 positionMs) override {
        s_->seekedTo.push_back(positionMs);
        // At 48000 Hz, 250 ms becomes frame 12000. A negative time goes to the start and one past
        // the end stops at the end.
        s_->position = std::min(s_->file.size(), std::size_t(std::max<qint64>(0, positionMs) * fileRate_ / 1000));
    }
    qint64 positionMs() const override { return fileRate_ > 0 ? qint64(s_->position) * 1000 / fileRate_ : 0; }
    void setPositionHandler(std::function<void(qint64)> handler) override { s_->positionChanged = std::move(handler); }
    void play() override {
        ++s_->plays;
        s_->playedFrames.push_back(s_->file.size());
        s_->playing = true;
        // The handler is called here only; stop and the end of the file in tick just clear the
        // flag.
        if (s_->playingChanged) s_->playingChanged(true);
    }
    void stop() override {
        ++s_->playerStops;
        s_->playing = false;
    }
    bool isPlaying() const override { return s_->playing; }
    std::int64_t outputDrops() const override { return 0; }
    void setPlayingChangedHandler(std::function<void(bool)> handler) override { s_->playingChanged = std::move(handler); }
    void setErrorHandler(std::function<void(const platform::PlayerError&)> handler) override {
        s_->playerFailed = std::move(handler);
    }
    void release() override {
        ++s_->releases;
        s_->playing = false;
        // The shared state can outlive this player, so the handlers are cleared to keep a later
        // tick from calling into an owner that is gone.
        s_->playingChanged = nullptr;
        s_->positionChanged = nullptr;
        s_->playerFailed = nullptr;
    }

private:
    std::shared_ptr<FakeAudioLoop::State> s_;
    int fileRate_ = 48000;
};

class LoopRecorder : public platform::AudioRecorder {
public:
    explicit LoopRecorder(std::shared_ptr<FakeAudioLoop::State> s) : s_(std::move(s)) {}
    bool hasPermission() override { return true; }
    QList<platform::RecorderInputDevice> listInputDevices() override { return s_->inputs; }
    platform::RecorderStartResult startPcm16Stream(const platform::RecordConfig& config,
                                                   platform::Pcm16StreamHandlers handlers) override {
        // The previous recording ends first, and its onDone runs before the new handlers are
        // stored. This happens even if the new format is then refused; a refused start is listed
        // in attempts but not in recordings.
        s_->stopRecorder();
        s_->attempts.push_back(config);
        if (!s_->accepts(config)) return {false, QStringLiteral("format refused")};
        s_->recordings.push_back(config);
        s_->handlers = std::move(handlers);
        s_->sampleRate = config.sampleRate;
        s_->delivered = 0;
        // The scheduler keeps the callback, and a strong pointer in it would keep the state alive
        // as long as the timer repeats.
        std::weak_ptr<FakeAudioLoop::State> weak = s_;
        s_->ticks = s_->scheduler->repeating(s_->chunk, [weak] {
            if (auto state = weak.lock()) state->tick();
        });
        return {true, {}};
    }
    void stop() override {
        ++s_->recorderStops;
        s_->stopRecorder();
    }
    void dispose() override {
        ++s_->disposals;
        s_->stopRecorder();
    }

private:
    std::shared_ptr<FakeAudioLoop::State> s_;
};

}  // namespace

void FakeAudioLoop::State::stopRecorder() {
    ticks.cancel();
    // onDone is taken out and the handlers cleared before it is called, so it may stop or start a
    // recorder itself without being called twice or having new handlers wiped. A second stop finds
    // no onDone and is silent.
    auto done = std::move(handlers.onDone);
    handlers = {};
    if (done) done();
}

void FakeAudioLoop::State::tick() {
    if (!recording()) return;
    // At 48000 Hz a 20 ms chunk is 960 samples.
    std::size_t count = std::size_t(std::llround(sampleRate * double(chunk.count()) / 1000.0));
    const std::size_t index = recordings.size() - 1;
    // The limit belongs to this recording. With a limit of 1000 and 960 delivered, 40 samples are
    // left, and after that ticks deliver nothing while the recording stays open. The inner min
    // keeps the unsigned subtraction from wrapping below zero.
    if (index < deliverAtMost.size() && deliverAtMost[index])
        count = std::min(count, *deliverAtMost[index] - std::min(delivered, *deliverAtMost[index]));
    if (count == 0) return;
    QByteArray bytes;
    bytes.reserve(qsizetype(count) * 2);
    for (std::size_t i = 0; i < count; ++i) {
        double x = 0.0;
        // One file sample is used per recorded sample, with no conversion between the file's rate
        // and the recorder's.
        if (playing && position < file.size()) x = file[position++] * volume;
        if (playing && position >= file.size()) {
            if (looping && !file.empty()) position = 0;
            else playing = false;
        }
        // Called for silence as well, so a system that keeps past samples can ring on after the
        // file ends.
        const double y = system(x);
        // Full scale 1.0 gives 32768, which 16 bits cannot hold, so it is limited to 32767; -1.0
        // gives -32768, which fits.
        const auto value = std::int16_t(std::clamp(std::round(y * 32768.0), -32768.0, 32767.0));
        bytes.append(char(std::uint16_t(value) & 0xFF));
        bytes.append(char(std::uint16_t(value) >> 8));
    }
    delivered += count;
    handlers.onData(bytes);
    // Reported once per chunk, after the data, and not for each sample.
    if (playing && positionChanged && fileRate > 0) positionChanged(qint64(position) * 1000 / fileRate);
}

// Only a pointer is kept, so the scheduler must outlive any recording started on this loop.
FakeAudioLoop::FakeAudioLoop(Scheduler& scheduler) { state->scheduler = &scheduler; }

// The factory and its players hold the state themselves, so they keep working after this object is
// gone.
std::shared_ptr<platform::AudioPlayerFactory> FakeAudioLoop::players() const {
    class Factory : public platform::AudioPlayerFactory {
    public:
        explicit Factory(std::shared_ptr<State> s) : s_(std::move(s)) {}
        std::unique_ptr<platform::AudioPlayer> createPlayer() override { return std::make_unique<LoopPlayer>(s_); }
        void clearAssetCache() override {}

    private:
        std::shared_ptr<State> s_;
    };
    return std::make_shared<Factory>(state);
}

std::shared_ptr<platform::AudioRecorderFactory> FakeAudioLoop::recorders() const {
    class Factory : public platform::AudioRecorderFactory {
    public:
        explicit Factory(std::shared_ptr<State> s) : s_(std::move(s)) {}
        std::unique_ptr<platform::AudioRecorder> createRecorder() override { return std::make_unique<LoopRecorder>(s_); }

    private:
        std::shared_ptr<State> s_;
    };
    return std::make_shared<Factory>(state);
}

}  // namespace quorvalen::testing
