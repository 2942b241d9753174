#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "core/async/detach.h"
#include "platform/audio_recorder.h"
#include "services/analysis_capture.h"

namespace quorvalen::testing {

// Outcome of a task run to its end in the background.
struct TaskResult {
    bool done = false;
    std::optional<std::string> error;
};

inline std::shared_ptr<TaskResult> track(QCoro::Task<void> task) {
    auto result = std::make_shared<TaskResult>();
    detach([](QCoro::Task<void> t, std::shared_ptr<TaskResult> r) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            r->error = e.what();
        }
        r->done = true;
    }(std::move(task), result),
           "lab_test");
    return result;
}

// A capture the test feeds by hand.
class HandFedStream : public AnalysisChunkStream {
public:
    void push(const QByteArray& pcm) { emit chunkArrived(pcm); }
};

// The analyser's recorder, granting permission and handing out hand-fed streams.
class HandFedRecorder : public AnalysisRecorder {
public:
    struct State {
        std::shared_ptr<HandFedStream> stream;
        std::optional<RecorderStreamConfig> config;
        bool refuse = false;
    };
    explicit HandFedRecorder(std::shared_ptr<State> state) : state_(std::move(state)) {}
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<std::shared_ptr<AnalysisChunkStream>> startStream(RecorderStreamConfig config) override {
        if (state_->refuse) throw std::runtime_error("device busy");
        state_->config = config;
        state_->stream = std::make_shared<HandFedStream>();
        std::shared_ptr<AnalysisChunkStream> stream = state_->stream;  // co_return moves from what it is given
        co_return stream;
    }
    QCoro::Task<void> stop() override { co_return; }
    void dispose() override {}

private:
    std::shared_ptr<State> state_;
};

// The recorder plug-in listing fixed inputs; it never captures.
class ListingRecorder : public platform::AudioRecorder {
public:
    explicit ListingRecorder(QList<platform::RecorderInputDevice> inputs) : inputs_(std::move(inputs)) {}
    bool hasPermission() override { return true; }
    QList<platform::RecorderInputDevice> listInputDevices() override { return inputs_; }
    platform::RecorderStartResult startPcm16Stream(const platform::RecordConfig&, platform::Pcm16StreamHandlers) override {
        return {false, "not capturing"};
    }
    void stop() override {}
    void dispose() override {}

private:
    QList<platform::RecorderInputDevice> inputs_;
};

class ListingRecorderFactory : public platform::AudioRecorderFactory {
public:
    explicit ListingRecorderFactory(QList<platform::RecorderInputDevice> inputs) : inputs_(std::move(inputs)) {}
    std::unique_ptr<platform::AudioRecorder> createRecorder() override {
        return std::make_unique<ListingRecorder>(inputs_);
    }

private:
    QList<platform::RecorderInputDevice> inputs_;
};

// Interleaved PCM16 stereo frames: the same sine on both channels, the right one scaled.
inline QByteArray stereoSine(int frames, double hz, int rate, double rightGain = 0.5, int offset = 0) {
    QByteArray bytes;
    bytes.reserve(frames * 4);
    for (int i = 0; i < frames; ++i) {
        const double s = 0.4 * std::sin(2 * M_PI * hz * (i + offset) / rate);
        for (double v : {s, s * rightGain}) {
            const auto sample = static_cast<qint16>(std::lround(v * 32767));
            bytes.append(char(sample & 0xFF));
            bytes.append(char((sample >> 8) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace quorvalen::testing
