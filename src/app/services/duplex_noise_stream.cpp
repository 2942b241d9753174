/*
 * Keeps one duplex stream open for two holders, a noise flag and a listener, and closes it once
 * neither remains. Starting either goes through run(), which opens the device and arms a repeating
 * timer. The timer calls drain(), which empties the device into three buffers, hands them to the
 * listener and restarts a stream that has gone silent. No lock guards this state, so calls and
 * timer callbacks belong on one thread.
 */
#include "services/duplex_noise_stream.h"

#include <QDebug>
#include <algorithm>

namespace quorvalen {

namespace {
void duplexLog(const QString& message) { qDebug().noquote() << "duplex_noise: " + message; }
}  // namespace

DuplexNoiseStream::DuplexNoiseStream(std::shared_ptr<DuplexDevice> device, Scheduler& scheduler)
    : device_(std::move(device)), scheduler_(scheduler), left_(kReadFrames), right_(kReadFrames), reference_(kReadFrames) {}

DuplexNoiseStream::~DuplexNoiseStream() {
    // Both holders are cleared first, because stopWhenUnused() leaves the device running while
    // either is set.
    listener_ = nullptr;
    noiseOn_ = false;
    stopWhenUnused();
}

bool DuplexNoiseStream::run() {
    if (running_) return true;
    if (!device_) return false;
    // Silent until the generator asks for the noise.
    device_->setDuplexVolume(noiseOn_ ? level_ : 0.0);
    if (device_->startDuplex(kSampleRate, kPeriodFrames) != 0) {
        duplexLog("the duplex stream did not start");
        return false;
    }
    running_ = true;
    // Empty until the first samples arrive, so drain() applies the longer start limit, not the
    // stall limit.
    quietSince_.reset();
    startedAt_ = scheduler_.now();
    if (noiseOn_) ++noiseStarts_;
    timer_ = scheduler_.repeating(kPollInterval, [this] { drain(); });
    duplexLog(QString("started (%1 Hz, %2-frame periods)").arg(kSampleRate).arg(kPeriodFrames));
    return true;
}

// Leaves noiseOn_ and listener_ as they are, so a following run() resumes for the same holders.
void DuplexNoiseStream::halt() {
    timer_.cancel();
    timer_ = TimerHandle();
    running_ = false;
    device_->stopDuplex();
}

void DuplexNoiseStream::stopWhenUnused() {
    if (!running_ || noiseOn_ || listener_) return;
    halt();
    restartedUndelivered_ = false;
    duplexLog("stopped");
}

bool DuplexNoiseStream::restart() {
    if (!running_) return false;
    halt();
    duplexLog("restarting");
    return run();
}

void DuplexNoiseStream::applyLevel() {
    if (running_) device_->setDuplexVolume(noiseOn_ ? level_ : 0.0);
}

bool DuplexNoiseStream::startNoise(double level, const std::optional<QString>& inputName) {
    level_ = std::clamp(level, 0.0, 1.0);
    const bool wasOn = noiseOn_;
    // A running stream keeps its input: the analyser's choice wins.
    if (!running_ && !selectInput(inputName)) return false;
    // Set before run(), which reads it for the opening volume and the start count; a failed start
    // puts the old value back.
    noiseOn_ = true;
    const bool wasRunning = running_;
    if (!run()) {
        noiseOn_ = wasOn;
        return false;
    }
    if (wasRunning && !wasOn) ++noiseStarts_;
    applyLevel();
    return true;
}

void DuplexNoiseStream::setLevel(double level) {
    level_ = std::clamp(level, 0.0, 1.0);
    applyLevel();
}

void DuplexNoiseStream::stopNoise() {
    if (!noiseOn_) return;
    noiseOn_ = false;
    applyLevel();
    stopWhenUnused();
}

bool DuplexNoiseStream::selectInput(const std::optional<QString>& inputName) {
    if (!inputName || inputName == inputName_) return true;
    // The stream opens its input when it starts: a running one moves to the new input by a restart.
    const bool restart = running_;
    // On success the stream stays halted, and run() in startCapture() opens it on the new input.
    // On failure it is started again here.
    if (restart) halt();
    if (!device_ || !device_->setInputDevice(*inputName)) {
        duplexLog("the input " + *inputName + " could not be selected");
        if (restart) run();
        return false;
    }
    inputName_ = inputName;
    return true;
}

bool DuplexNoiseStream::startCapture(const std::optional<QString>& inputName, Listener listener) {
    listener_ = nullptr;
    if (!selectInput(inputName)) return false;
    if (!run()) return false;
    // What the rings hold from before belongs to no one.
    drain();
    listener_ = std::move(listener);
    return true;
}

void DuplexNoiseStream::stopCapture() {
    if (!listener_) return;
    listener_ = nullptr;
    stopWhenUnused();
}

void DuplexNoiseStream::drain() {
    if (!running_) return;
    const Millis now = scheduler_.now();
    for (int got; (got = device_->readDuplex(left_.data(), right_.data(), reference_.data(), kReadFrames)) > 0;) {
        quietSince_ = now;
        restartedUndelivered_ = false;
        if (!listener_) continue;
        // A copy, so that a listener that stops the capture does not end its own call.
        const Listener listener = listener_;
        listener(left_.data(), right_.data(), reference_.data(), static_cast<std::size_t>(got));
        // The listener may have halted the stream, and a halted device must not be read.
        if (!running_) return;
    }
    if (!quietSince_) {
        // With no samples since the start, 3990 ms returns and 4000 ms restarts. The flag then
        // blocks another such restart until samples arrive or stopWhenUnused() stops the stream.
        if (restartedUndelivered_ || now - startedAt_ < kStartRestart) return;
        duplexLog(QString("nothing delivered %1 ms after the start").arg((now - startedAt_).count()));
        restartedUndelivered_ = true;
        restart();
        return;
    }
    // With the last samples at 5000 ms, a poll at 5990 returns and one at 6000 restarts.
    if (now - *quietSince_ < kStallRestart) return;
    duplexLog(QString("no samples for %1 ms").arg((now - *quietSince_).count()));
    restart();
}

}  // namespace quorvalen
