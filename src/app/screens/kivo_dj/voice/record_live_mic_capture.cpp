/*
 * Connects the live voice to the platform's recorder and to the desk's audio session. Once start()
 * succeeds, PCM16 bytes from the recorder reach the onData handler, are turned into floats and
 * leave through the block signal. The session half only passes enter and leave on, so opening the
 * microphone and taking the session stay separate steps for the caller.
 */
#include "screens/kivo_dj/voice/record_live_mic_capture.h"

#include <QtEndian>
#include <stdexcept>

namespace quorvalen {

RecordLiveMicCapture::RecordLiveMicCapture(std::unique_ptr<platform::AudioRecorder> recorder,
                                           platform::Permissions* permissions)
    : recorder_(std::move(recorder)), permissions_(permissions) {}

RecordLiveMicCapture::~RecordLiveMicCapture() {
    if (recorder_) recorder_->dispose();
}

QVector<float> RecordLiveMicCapture::pcm16ToFloat(const QByteArray& bytes) {
    const qsizetype count = bytes.size() / 2;
    QVector<float> samples(count);
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    // Five bytes give two samples. The bytes 00 40 read as 16384 and become 0.5, while 00 80 read
    // as -32768 and become -1.0, so results run from -1.0 to just below 1.0.
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = static_cast<float>(static_cast<double>(qFromLittleEndian<qint16>(data + 2 * i)) / 32768.0);
    return samples;
}

QCoro::Task<bool> RecordLiveMicCapture::ensurePermission() { co_return recorder_->hasPermission(); }

QCoro::Task<bool> RecordLiveMicCapture::permissionGranted() {
    // Without a permission service the state cannot be asked for, so it counts as not granted.
    if (permissions_ == nullptr) co_return false;
    auto asking = permissions_->status(platform::Permission::microphone);
    const platform::PermissionStatus status = co_await std::move(asking);
    co_return status == platform::PermissionStatus::granted;
}

QCoro::Task<void> RecordLiveMicCapture::start(int sampleRate) {
    (void)sampleRate;
    platform::RecordConfig config = KivoAudioSession::kivoRecorderConfig(QStringLiteral("pcm16bits")).record;
    platform::Pcm16StreamHandlers handlers;
    handlers.onData = [this](const QByteArray& bytes) { emit block(pcm16ToFloat(bytes)); };
    const platform::RecorderStartResult result = recorder_->startPcm16Stream(config, std::move(handlers));
    if (!result.started) throw std::runtime_error(("Microphone did not start: " + result.error).toStdString());
    co_return;
}

QCoro::Task<void> RecordLiveMicCapture::stop() {
    recorder_->stop();
    co_return;
}

QCoro::Task<RecordSessionOutcome> KivoLiveMicSession::enter(std::function<bool()> wanted) {
    auto holding = session_.holdRecordSession(std::move(wanted));
    co_return co_await std::move(holding);
}

QCoro::Task<void> KivoLiveMicSession::leave() {
    auto releasing = session_.releaseRecordSession();
    co_await std::move(releasing);
}

}  // namespace quorvalen
