/*
 * Replaces the platform's audio recorder, so that a test decides which inputs exist, whether a
 * stream starts and which samples arrive. The recorders and their factory work on one State that
 * the test holds too: it sets the inputs or a failure first, and once a stream has started it
 * pushes PCM bytes through the handlers stored there. A sine generator supplies such bytes.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/task_tracking.h"
#include "platform/audio_recorder.h"

namespace quorvalen::testing {

// The recorder plug-in with fixed inputs; its one stream is fed by the test.
class HandFedRecorder : public platform::AudioRecorder {
public:
    struct State {
        QList<platform::RecorderInputDevice> inputs;
        bool refuse = false;
        // Set: listing the inputs fails with this error.
        std::optional<std::string> listFailure;
        int disposals = 0;
        std::optional<platform::RecordConfig> config;
        platform::Pcm16StreamHandlers handlers;
        // A stored data handler is what counts as a running stream; push() drops its bytes when
        // there is none.
        bool streaming() const { return static_cast<bool>(handlers.onData); }
        void push(const QByteArray& pcm) const {
            if (handlers.onData) handlers.onData(pcm);
        }
    };
    explicit HandFedRecorder(std::shared_ptr<State> state) : state_(std::move(state)) {}
    bool hasPermission() override { return true; }
    QList<platform::RecorderInputDevice> listInputDevices() override {
        if (state_->listFailure) throw std::runtime_error(*state_->listFailure);
        return state_->inputs;
    }
    platform::RecorderStartResult startPcm16Stream(const platform::RecordConfig& config,
                                                   platform::Pcm16StreamHandlers handlers) override {
        // A refusal is returned and not thrown, and it leaves the earlier config and handlers in
        // place.
        if (state_->refuse) return {false, "device busy"};
        state_->config = config;
        state_->handlers = std::move(handlers);
        return {true, {}};
    }
    void stop() override {
        // The callback is moved out and the handlers are cleared before it runs, so it already
        // sees the stream as ended, and a stream it starts is not wiped afterwards. A second
        // stop() calls nothing.
        auto done = std::move(state_->handlers.onDone);
        state_->handlers = {};
        if (done) done();
    }
    void dispose() override {
        // Unlike stop(), this drops the handlers without calling onDone.
        state_->handlers = {};
        ++state_->disposals;
    }

private:
    std::shared_ptr<State> state_;
};

class HandFedRecorderFactory : public platform::AudioRecorderFactory {
public:
    explicit HandFedRecorderFactory(std::shared_ptr<HandFedRecorder::State> state) : state_(std::move(state)) {}
    std::unique_ptr<platform::AudioRecorder> createRecorder() override {
        return std::make_unique<HandFedRecorder>(state_);
    }

private:
    std::shared_ptr<HandFedRecorder::State> state_;
};

// Interleaved PCM16 stereo frames: the same sine on both channels, the right one scaled.
inline QByteArray stereoSine(int frames, double hz, int rate, double rightGain = 0.5, int offset = 0) {
    QByteArray bytes;
    bytes.reserve(frames * 4);
    for (int i = 0; i < frames; ++i) {
        const double s = 0.4 * std::sin(2 * M_PI * hz * (i + offset) / rate);
        for (double v : {s, s * rightGain}) {
            // Each sample goes out low byte first, four bytes per frame. The left peak is 0.4 *
            // 32767, about 13107; a right gain above 2.5 would leave the 16-bit range.
            const auto sample = static_cast<qint16>(std::lround(v * 32767));
            bytes.append(char(sample & 0xFF));
            bytes.append(char((sample >> 8) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace quorvalen::testing
