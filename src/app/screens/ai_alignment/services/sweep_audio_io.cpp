/*
 * Connects the sweep engine to the platform's player, recorder, audio session and microphones.
 * Recorded bytes, errors and the end of the recording flow into a chunk stream that startRecording
 * hands to the caller. A playback error is sent into that same stream, so startRecording has to
 * come before play for the caller to hear of it. A single temporary sweep file exists at a time,
 * and each new one replaces the last.
 */
#include "screens/ai_alignment/services/sweep_audio_io.h"

#include <QDebug>
#include <algorithm>

#include "core/async/shared_completion.h"
#include "l10n/app_localizations.h"
#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "screens/landing/audio_session.h"
#include "services/audio_device_provider.h"
#include "services/player_error_text.h"
#include "utils/wav_codec.h"

namespace quorvalen {

namespace {
QString noRateText(const QString& error) {
    return currentL10n().pick(QStringLiteral("The recorder accepted no sample rate: ") + error,
                              QStringLiteral("La grabadora no aceptó ninguna frecuencia de muestreo: ") + error,
                              QStringLiteral("O gravador não aceitou nenhuma taxa de amostragem: ") + error);
}
std::string noPlayerText() {
    return currentL10n()
        .pick(QStringLiteral("No audio player is available"), QStringLiteral("No hay ningún reproductor de audio"),
              QStringLiteral("Nenhum reprodutor de áudio disponível"))
        .toStdString();
}

std::string fileFailureText(const QString& detail) {
    return currentL10n()
        .pick(QStringLiteral("The sweep file could not be prepared: "),
              QStringLiteral("No se pudo preparar el archivo del barrido: "),
              QStringLiteral("Não foi possível preparar o arquivo da varredura: "))
        .append(detail)
        .toStdString();
}

}  // namespace

// Reads little-endian 16-bit samples into the range from -1.0 to just under 1.0. The bytes 00 40
// make 16384 and give 0.5, and 00 80 give -1.0. Unsigned bytes keep the low one from spreading its
// sign into the high one. An odd last byte is left out.
std::vector<double> pcm16ToDoubles(const QByteArray& bytes) {
    const qsizetype count = bytes.size() / 2;
    std::vector<double> samples(std::size_t(std::max<qsizetype>(count, 0)));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = double(std::int16_t(std::uint16_t(data[2 * i] | (data[2 * i + 1] << 8)))) / 32768.0;
    return samples;
}

// Without a player or recorder factory the pointer stays null, and the failure shows only when
// play or startRecording is called.
RealSweepAudioIo::RealSweepAudioIo(Dependencies dependencies)
    : deps_(std::move(dependencies)), mics_(deps_.channels), choices_(deps_.preferences) {
    if (deps_.players) player_ = deps_.players->createPlayer();
    if (deps_.recorders) recorder_ = deps_.recorders->createRecorder();
    session_ = deps_.audioSession ? deps_.audioSession : std::make_shared<AudioSession>();
}

RealSweepAudioIo::~RealSweepAudioIo() {
    // Cleans up only when dispose() was never called, since that has already released the devices
    // and deleted the file.
    if (!disposed_) {
        if (player_) player_->release();
        if (recorder_) recorder_->dispose();
        if (sweepFilePath_) deleteTempFile(*sweepFilePath_);
    }
}

// The requested rate comes first and is not repeated: 44100 gives 44100, 48000, 32000.
std::vector<int> RealSweepAudioIo::candidateRates(int requested) {
    std::vector<int> rates{requested};
    for (int rate : {48000, 44100, 32000})
        if (rate != requested) rates.push_back(rate);
    return rates;
}

QCoro::Task<void> RealSweepAudioIo::configureSession() {
    std::shared_ptr<AudioSession> session = session_;
    (void)session->setActive(true);
    // The result of the first activation is ignored; the one after the configuration decides
    // whether the session can be used.
    session->configure(AudioSessionConfiguration{});
    if (!session->setActive(true))
        throw std::runtime_error(currentL10n()
                                     .pick(QStringLiteral("The audio session could not be activated"),
                                           QStringLiteral("No se pudo activar la sesión de audio"),
                                           QStringLiteral("Não foi possível ativar a sessão de áudio"))
                                     .toStdString());
    const QList<MicOption> options = co_await mics_.list();
    // A stored choice matters only when there are at least two microphones; otherwise the back one
    // is selected.
    if (options.size() >= 2) {
        const auto chosen = micToMeasureWith(options, choices_.load());
        auto selected = mics_.select(*chosen);
        micSelection_ = co_await std::move(selected);
    } else {
        micSelection_ = co_await mics_.selectBack();
    }
}

// Tries one rate after another until the recorder accepts one, and returns that rate with the
// stream, because it may not be the requested one. If all are refused, the error carries the text
// of the last refusal.
QCoro::Task<SweepRecordingSession> RealSweepAudioIo::startRecording(int sampleRate, HeldCaptureSignal signal) {
    if (!recorder_) throw SweepStateError(noRateText(QStringLiteral("no recorder")).toStdString());
    QString deviceId;
    if (provider_ && provider_->selectedInputDeviceId()) deviceId = *provider_->selectedInputDeviceId();
    QString lastError;
    for (int rate : candidateRates(sampleRate)) {
        signal.throwIfCancelled();
        platform::RecordConfig config;
        config.sampleRate = rate;
        config.numChannels = 1;
        config.bitRate = 128000;
        config.deviceId = deviceId;
        // Gain control, echo cancelling and noise suppression would alter the very response the
        // sweep is meant to measure.
        config.autoGain = false;
        config.echoCancel = false;
        config.noiseSuppress = false;
        // A new stream for each attempt keeps late callbacks of a refused one out of the recording
        // that finally starts.
        auto chunks = std::make_shared<ByteChunkStream>();
        platform::Pcm16StreamHandlers handlers;
        handlers.onData = [chunks](const QByteArray& bytes) { chunks->add(bytes); };
        handlers.onError = [chunks](const QString& error) { chunks->addError(error); };
        handlers.onDone = [chunks] { chunks->close(); };
        const platform::RecorderStartResult result = recorder_->startPcm16Stream(config, std::move(handlers));
        if (result.started) {
            // Remembered so that play can report its errors to this recording.
            recording_ = chunks;
            co_return SweepRecordingSession{chunks, rate};
        }
        lastError = result.error;
        qInfo().noquote() << QStringLiteral("sweep_audio: recorder refused %1 Hz: %2").arg(rate).arg(result.error);
        recorder_->stop();
    }
    throw SweepStateError(noRateText(lastError).toStdString());
}

// Returns as soon as playback has been started, not when it ends; the caller waits for the length
// of the sweep itself.
QCoro::Task<void> RealSweepAudioIo::play(QString path, HeldCaptureSignal signal, double volume) {
    if (!player_) throw std::runtime_error(noPlayerText());
    SharedCompletion<platform::AssetLoadResult> loaded;
    // Turns the player's load callback into something the coroutine can wait for.
    player_->setFileSource(path, [loaded](platform::AssetLoadResult result) mutable { loaded.complete(result); });
    const platform::AssetLoadResult result = co_await loaded.future();
    if (result.outcome != platform::AssetLoadOutcome::loaded)
        throw std::runtime_error(fileFailureText(result.error));
    signal.throwIfCancelled();
    // dispose() may have taken the player away while the file was loading.
    if (!player_) throw std::runtime_error(noPlayerText());
    // The handler holds the recording weakly, so it does not keep a finished stream alive. In the
    // engine, an error added here cuts the running pass short.
    player_->setErrorHandler([recording = recording_](const platform::PlayerError& error) {
        qWarning().noquote() << "sweep_audio: playback failed:" << error.detail;
        if (const std::shared_ptr<ByteChunkStream> chunks = recording.lock()) chunks->addError(playerErrorText(error));
    });
    player_->setVolume(std::clamp(volume, 0.0, 1.0));
    signal.throwIfCancelled();
    player_->seekToStart();
    signal.throwIfCancelled();
    player_->play();
}

// Deletes the previous file first, so a path returned earlier must not be played any more.
QCoro::Task<QString> RealSweepAudioIo::prepareSweepFile(SweepSignal sweep) {
    if (sweepFilePath_) deleteTempFile(*sweepFilePath_);
    const std::vector<float> samples(sweep.samples.begin(), sweep.samples.end());
    const auto bytes = buildWavBytes(sweep.sampleRate, samples, true);
    if (!bytes) throw std::runtime_error(fileFailureText(QStringLiteral("NaN")));
    QString error;
    const auto path = writeTempWav(*bytes, QString::fromLatin1(kSweepFileName), deps_.temporaryDir, &error);
    if (!path) throw std::runtime_error(fileFailureText(error));
    sweepFilePath_ = *path;
    co_return *path;
}

// Exceptions are swallowed so that a failing player does not keep the caller from going on to stop
// the recorder.
QCoro::Task<void> RealSweepAudioIo::stopPlayback() {
    try {
        if (player_) player_->stop();
    } catch (...) {
    }
    co_return;
}

QCoro::Task<void> RealSweepAudioIo::stopRecording() {
    try {
        if (recorder_) recorder_->stop();
    } catch (...) {
    }
    co_return;
}

// The flag is set before the first suspension, so a second call returns at once. Devices are
// stopped before they are released, and the file is deleted once nothing plays it.
QCoro::Task<void> RealSweepAudioIo::dispose() {
    if (disposed_) co_return;
    disposed_ = true;
    co_await stopPlayback();
    co_await stopRecording();
    if (sweepFilePath_) deleteTempFile(*sweepFilePath_);
    sweepFilePath_.reset();
    // Moving the pointers out leaves the members empty, so a later play or startRecording throws
    // instead of using a released device.
    if (auto player = std::move(player_)) player->release();
    if (auto recorder = std::move(recorder_)) recorder->dispose();
}

}  // namespace quorvalen
