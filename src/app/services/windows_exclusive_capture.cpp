/*
 * Turns a polled capture device into a stream of byte chunks. start() opens the device and arms a
 * repeating timer, poll() moves the bytes read into the stream, and a gap, a long silence or an
 * exception goes through fail(), which puts the error on the stream before stop() closes it. A
 * non-null stream_ marks a running capture, so stop() may be called in any state and more than
 * once.
 */
#include "services/windows_exclusive_capture.h"

#include <QDebug>

namespace quorvalen {

MonoInterfaceException::MonoInterfaceException(InputFormat f)
    : std::runtime_error("The input runs at " + std::to_string(f.channels) +
                         " channel(s) in Windows and did not open in exclusive mode; the measurement needs two."),
      format(f) {}

StereoInputCaptureException::StereoInputCaptureException(QString error)
    : std::runtime_error(
          ("A stereo input stream is required for dual-channel transfer function analysis. Last error: " + error)
              .toStdString()),
      lastError(std::move(error)) {}

WindowsExclusiveCapture::WindowsExclusiveCapture(std::shared_ptr<ExclusiveCaptureDevice> device,
                                                 Scheduler& scheduler, Millis pollInterval, Millis silenceLimit)
    : device_(std::move(device)), scheduler_(scheduler), pollInterval_(pollInterval), silenceLimit_(silenceLimit) {}

WindowsExclusiveCapture::~WindowsExclusiveCapture() { stop(); }

std::optional<ExclusiveCaptureStart> WindowsExclusiveCapture::start(const std::optional<QString>& inputDeviceName,
                                                                    const std::vector<int>& sampleRates) {
    // A capture that is still running ends here, before the device is given another input or rate.
    stop();
    if (inputDeviceName && !device_->setInputDevice(*inputDeviceName)) return std::nullopt;
    for (const int rate : sampleRates) {
        // Zero means the device opened. With rates {48000, 44100}, the second is tried only after
        // the first has failed.
        if (device_->startExclusiveCapture(rate) != 0) continue;
        stream_ = std::make_shared<ByteChunkStream>();
        // The silence clock starts at opening, so a device that never delivers a byte also reaches
        // the limit.
        lastDataAt_ = scheduler_.now();
        timer_ = scheduler_.repeating(pollInterval_, [this] { poll(); });
        return ExclusiveCaptureStart{rate, stream_};
    }
    return std::nullopt;
}

void WindowsExclusiveCapture::poll() {
    if (!stream_ || stream_->isClosed()) return;
    try {
        const QByteArray bytes = device_->readCapturePcm16();
        // The gap check comes before the bytes are used, so a chunk read together with a dropped
        // block is not passed on.
        if (device_->captureDroppedBlocks() >= 1) {
            fail(QString::fromUtf8(kGapError));
        } else if (!bytes.isEmpty()) {
            lastDataAt_ = scheduler_.now();
            stream_->add(bytes);
        } else if (scheduler_.now() - lastDataAt_ >= silenceLimit_) {
            fail(QString::fromUtf8(kSilenceError));
        }
    } catch (const std::exception& error) {
        // A timer callback must not throw: the binding's error ends the stream instead.
        qWarning().noquote() << "exclusive_capture: poll failed: " + QString::fromUtf8(error.what());
        fail(QString::fromUtf8(error.what()));
    }
}

void WindowsExclusiveCapture::fail(const QString& message) {
    // Keep the stream alive while its listeners handle the error; a listener may stop or even
    // restart the capture meanwhile, and a restarted capture is left running.
    const auto stream = stream_;
    if (stream) stream->addError(message);
    if (stream_ == stream) stop();
}

void WindowsExclusiveCapture::stop() {
    timer_.cancel();
    timer_ = TimerHandle();
    // stream_ is emptied before the device stops and the stream closes, so a nested call to stop()
    // from there finds nothing left to do.
    auto stream = std::move(stream_);
    stream_.reset();
    if (!stream) return;
    device_->stopCapture();
    stream->close();
}

std::optional<InputFormat> WindowsExclusiveCapture::sharedFormat() {
    const auto formats = device_->selectedInputFormats();
    if (!formats) return std::nullopt;
    return formats->shared;
}

void WindowsExclusiveCapture::refuseMonoInterface() {
    const auto format = sharedFormat();
    if (format && format->channels < 2) throw MonoInterfaceException(*format);
}

}  // namespace quorvalen
