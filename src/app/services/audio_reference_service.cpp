/*
 * Turns a WAV asset into a timed stream of PCM blocks. start loads the asset if needed, rewinds
 * and arms a one-shot timer; each timer call emits the blocks now due, built by nextBlock, and
 * arms the next one until stop clears running_. position_ is the shared read position, so calling
 * nextBlock directly also advances the stream.
 */
#include "services/audio_reference_service.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/assets/asset_bundle.h"
#include "utils/wav_codec.h"

namespace quorvalen {

namespace {
void referenceLog(const QString& text) { qInfo().noquote() << "audio_reference: " + text; }
// At most this many overdue blocks are sent at once after a stall; later ones are dropped.
constexpr int kMaxCatchUpBlocks = 8;
}  // namespace

AudioReferenceService::AudioReferenceService(Scheduler& scheduler, AssetLoader loader, QObject* parent)
    : QObject(parent), scheduler_(scheduler), loader_(std::move(loader)) {}

AudioReferenceService::AudioReferenceService(Scheduler& scheduler, const AssetBundle& assets, QObject* parent)
    : AudioReferenceService(scheduler, [&assets](const QString& key) { return assets.load(key); }, parent) {}

AudioReferenceService::~AudioReferenceService() { stop(); }

void AudioReferenceService::setVolume(double level) { volume_ = std::clamp(level, 0.0, 1.0); }

// loaded_ is set last, so after any failure the next start tries again.
void AudioReferenceService::load() {
    const auto bytes = loader_ ? loader_(QString::fromUtf8(kAssetKey)) : std::nullopt;
    if (!bytes) throw std::runtime_error("Could not load " + std::string(kAssetKey));
    referenceLog(QStringLiteral("Loaded WAV asset bytes: %1").arg(bytes->size()));
    const auto read = readWavFormat(*bytes);
    if (!read.format) throw std::runtime_error(read.error.toStdString());
    const WavFormat& f = *read.format;
    referenceLog(QStringLiteral("WAV fmt: audioFormat=%1 channels=%2 sampleRate=%3 bits=%4")
                .arg(f.audioFormat)
                .arg(f.channels)
                .arg(f.sampleRate)
                .arg(f.bitsPerSample));
    // Nothing is converted: nextBlock assumes 16-bit samples, and the period assumes 4096 / 4 =
    // 1024 frames at 48000 a second, about 21333 microseconds.
    if (f.sampleRate != 48000 || f.channels != 2 || f.bitsPerSample != 16 || f.audioFormat != 1)
        throw std::runtime_error("Unsupported WAV format");
    auto data = wavDataChunk(*bytes);
    if (!data) throw std::runtime_error("WAV data chunk not found");
    referenceLog(QStringLiteral("Extracted PCM bytes: %1").arg(data->size()));
    pcm_ = std::move(*data);
    position_ = 0;
    loaded_ = true;
}

void AudioReferenceService::start() {
    if (running_ || disposed_) return;
    // May throw, so it comes before running_ is set; a failed start leaves the service stopped.
    if (!loaded_) load();
    position_ = 0;
    running_ = true;
    startedAt_ = scheduler_.now();
    ticks_ = 0;
    scheduleTick();
}

void AudioReferenceService::scheduleTick() {
    // Due times count from startedAt_, not from the last tick, so timer lateness does not add up.
    // The delay is rounded up, so the block is due when the timer fires: from 0, 21333
    // microseconds waits 22 ms, and the next, due at 42666, waits 21 ms more.
    const long long dueMicros = startedAt_.count() * 1000 + (ticks_ + 1) * kPeriodMicros;
    const long long delayMicros = dueMicros - scheduler_.now().count() * 1000;
    const Millis delay(std::max<long long>(0, (delayMicros + 999) / 1000));
    timer_ = scheduler_.singleShot(delay, [this] {
        if (!running_) return;
        const long long nowMicros = scheduler_.now().count() * 1000;
        int sent = 0;
        // running_ is checked again because a listener may call stop() during the signal. Dropped
        // blocks still advance ticks_ but not position_: 256 ms after the start with nothing sent,
        // 12 blocks are due, 8 go out, and the sound resumes where the eighth ended.
        while (running_ && startedAt_.count() * 1000 + (ticks_ + 1) * kPeriodMicros <= nowMicros) {
            ++ticks_;
            if (++sent > kMaxCatchUpBlocks) continue;
            if (auto block = nextBlock()) emit dataBlock(*block);
        }
        if (running_) scheduleTick();
    });
}

std::optional<QByteArray> AudioReferenceService::nextBlock() {
    if (pcm_.isEmpty()) return std::nullopt;
    QByteArray block(kBlockBytes, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(pcm_.constData());
    auto* out = reinterpret_cast<unsigned char*>(block.data());
    const qsizetype length = pcm_.size();
    for (int i = 0; i < kBlockBytes; i += 2) {
        // Wraps inside a block, so the loop has no gap: with 10000 bytes, the third block takes
        // the last 1808 and then 2288 from the beginning.
        if (position_ + 1 >= length) position_ = 0;
        if (position_ + 1 >= length) break;  // a lone byte: no sample to read
        // Samples are little-endian: bytes 38 FF are -200, which at volume 0.5 becomes -100,
        // written as 9C FF.
        const auto sample = std::int16_t(in[position_] | (in[position_ + 1] << 8));
        const double scaled = std::clamp(std::round(sample * volume_), -32768.0, 32767.0);
        const auto value = std::uint16_t(std::int16_t(scaled));
        out[i] = value & 0xFF;
        out[i + 1] = value >> 8;
        position_ += 2;
    }
    return block;
}

// The PCM stays loaded, so a later start only rewinds.
void AudioReferenceService::stop() {
    if (!running_) return;
    running_ = false;
    timer_.cancel();
    timer_ = TimerHandle();
}

void AudioReferenceService::dispose() {
    stop();
    disposed_ = true;
}

}  // namespace quorvalen
