#include "qt_audio_recorder.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace quorvalen::plugins {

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
    if (config.streamBufferSize > 0) source->setBufferSize(qsizetype(config.streamBufferSize) * config.numChannels * 2);
    QIODevice* io = source->start();
    if (!io || source->error() != QAudio::NoError)
        return {false, QStringLiteral("The input could not be opened (error %1)").arg(int(source->error()))};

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
    auto handlers = std::exchange(handlers_, {});
    if (handlers.onDone) handlers.onDone();
}

void QtAudioRecorder::dispose() { stop(); }

}  // namespace quorvalen::plugins
