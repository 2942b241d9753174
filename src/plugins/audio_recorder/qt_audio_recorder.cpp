/*
 * Captures 16-bit PCM from an input device and hands it to callbacks or writes it to a WAV file. A
 * WAV take is an ordinary stream whose data callback appends to the file, so both modes share one
 * audio source, and starting either ends the capture then running. The file's header goes out
 * first with a data size of zero and is rewritten at the end, once the byte count is known.
 */
#include "qt_audio_recorder.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvalen::plugins {

namespace {

// The 44-byte mono PCM16 header for that many data bytes.
QByteArray wavHeader(int sampleRate, qint64 dataBytes) {
    QByteArray header(44, 0);
    char* h = header.data();
    const auto u32 = [h](int at, quint32 v) { qToLittleEndian(v, h + at); };
    const auto u16 = [h](int at, quint16 v) { qToLittleEndian(v, h + at); };
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own field: 96000 data bytes give 96036. Both sizes
    // are capped at what 32 bits hold, so a larger count saturates instead of wrapping.
    u32(4, quint32(std::min<qint64>(36 + dataBytes, 0xFFFFFFFFll)));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    u32(16, 16);
    u16(20, 1);
    u16(22, 1);
    u32(24, quint32(sampleRate));
    u32(28, quint32(sampleRate) * 2);
    u16(32, 2);
    u16(34, 16);
    std::memcpy(h + 36, "data", 4);
    u32(40, quint32(std::min<qint64>(dataBytes, 0xFFFFFFFFll - 36)));
    return header;
}

// The chunk's RMS level in dBFS, -160 for silence.
double chunkDbfs(const QByteArray& bytes) {
    // Halving drops an odd trailing byte, and a chunk of fewer than two bytes counts as silence.
    const qsizetype samples = bytes.size() / 2;
    if (samples == 0) return -160;
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const double v = qFromLittleEndian<qint16>(bytes.constData() + 2 * i) / 32768.0;
        sum += v * v;
    }
    const double rms = std::sqrt(sum / double(samples));
    // A steady amplitude of 16384 gives an RMS of 0.5 and so about -6 dBFS. The threshold 1e-8 is
    // itself -160 dB and keeps log10 away from zero.
    return rms > 1e-8 ? std::max(-160.0, 20 * std::log10(rms)) : -160;
}

}  // namespace

QtAudioRecorder::QtAudioRecorder() = default;

QtAudioRecorder::~QtAudioRecorder() { dispose(); }

// The desktop platforms grant audio input without asking.
bool QtAudioRecorder::hasPermission() { return true; }

QList<platform::RecorderInputDevice> QtAudioRecorder::listInputDevices() {
    QList<platform::RecorderInputDevice> devices;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        devices.append({QString::fromUtf8(device.id()), device.description()});
    return devices;
}

platform::RecorderStartResult QtAudioRecorder::startPcm16Stream(const platform::RecordConfig& config,
                                                                platform::Pcm16StreamHandlers handlers) {
    // Runs before any check, so a start that fails has still ended the previous stream and called
    // its onDone.
    stop();
    QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (!config.deviceId.isEmpty()) {
        device = {};
        for (const QAudioDevice& candidate : QMediaDevices::audioInputs())
            if (QString::fromUtf8(candidate.id()) == config.deviceId) device = candidate;
        if (device.isNull()) return {false, "No input device with id " + config.deviceId};
    }
    if (device.isNull()) return {false, QStringLiteral("No audio input device")};
    QAudioFormat format;
    format.setSampleRate(config.sampleRate);
    format.setChannelCount(config.numChannels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return {false, QStringLiteral("%1 Hz with %2 channel(s) is not supported by %3")
                           .arg(config.sampleRate)
                           .arg(config.numChannels)
                           .arg(device.description())};

    auto source = std::make_unique<QAudioSource>(device, format);
    // streamBufferSize counts frames while Qt wants bytes: 1024 frames of mono 16-bit audio become
    // 2048.
    if (config.streamBufferSize > 0) source->setBufferSize(qsizetype(config.streamBufferSize) * config.numChannels * 2);
    QIODevice* io = source->start();
    if (!io || source->error() != QAudio::NoError)
        return {false, QStringLiteral("The input could not be opened (error %1)").arg(int(source->error()))};

    // Members are set only once the device has opened, so a failed start leaves the recorder
    // stopped. context_ is the receiver of both connections below, and destroying it cuts them.
    context_ = std::make_unique<QObject>();
    handlers_ = std::move(handlers);
    source_ = std::move(source);
    io_ = io;
    QObject::connect(io, &QIODevice::readyRead, context_.get(), [this] {
        if (!io_) return;
        const QByteArray bytes = io_->readAll();
        if (!bytes.isEmpty() && handlers_.onData) handlers_.onData(bytes);
    });
    QObject::connect(source_.get(), &QAudioSource::stateChanged, context_.get(), [this](QAudio::State state) {
        if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError && handlers_.onError)
            handlers_.onError(QStringLiteral("Audio input failed (error %1)").arg(int(source_->error())));
    });
    return {true, {}};
}

void QtAudioRecorder::stop() {
    if (!source_) return;
    context_.reset();  // disconnects the handlers first
    source_->stop();
    source_.reset();
    io_ = nullptr;
    // Emptied before onDone runs, so a callback that starts a new stream keeps the handlers it
    // installs.
    auto handlers = std::exchange(handlers_, {});
    if (handlers.onDone) handlers.onDone();
}

void QtAudioRecorder::dispose() {
    stopWavTake();
    stop();
}

platform::RecorderStartResult QtAudioRecorder::startWavTake(const platform::RecordConfig& config, const QString& path) {
    stopWavTake();
    stop();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate) || file->write(wavHeader(config.sampleRate, 0)) != 44)
        return {false, QStringLiteral("Cannot write %1: %2").arg(path, file->errorString())};
    platform::RecordConfig mono = config;
    mono.numChannels = 1;
    // The take exists before the stream starts because the data callback drops chunks while take_
    // is empty.
    take_.emplace();
    take_->file = std::move(file);
    take_->sampleRate = config.sampleRate;
    platform::Pcm16StreamHandlers handlers;
    handlers.onData = [this](const QByteArray& bytes) {
        if (!take_) return;
        take_->level = chunkDbfs(bytes);
        if (take_->file->write(bytes) == bytes.size())
            take_->dataBytes += bytes.size();
        else if (take_->error.isEmpty())
            take_->error = take_->file->errorString();
    };
    const platform::RecorderStartResult started = startPcm16Stream(mono, std::move(handlers));
    if (!started.started) {
        take_->file->remove();
        take_.reset();
    }
    return started;
}

std::optional<QString> QtAudioRecorder::stopWavTake() {
    if (!take_) return std::nullopt;
    // Capture ends first, so no chunk can arrive after the byte count goes into the header.
    stop();
    Take take = std::move(*take_);
    take_.reset();
    const QString path = take.file->fileName();
    take.file->seek(0);
    take.file->write(wavHeader(take.sampleRate, take.dataBytes));
    take.file->close();
    return path;
}

// Level of the latest chunk alone; empty without a take or before its first chunk.
std::optional<double> QtAudioRecorder::levelDbfs() { return take_ ? take_->level : std::nullopt; }

}  // namespace quorvalen::plugins
