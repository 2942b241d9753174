/*
 * Fakes the platform's recorder for WAV takes: starting one only remembers its config and path,
 * and stopping it writes the whole file at once. The recorders made by one TakeRecorders share its
 * TakeMicrophone, where a test scripts permission, length and level and reads back the config and
 * the number of disposals. The path doubles as the running state, being set from start to stop.
 */
#pragma once

#include <QFile>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/audio_recorder.h"
#include "utils/wav_codec.h"

namespace quorvalen::testing {

// A microphone whose takes are written when they stop: a rising ramp of the scripted length.
struct TakeMicrophone {
    bool permission = true;
    std::optional<QString> path;
    std::optional<platform::RecordConfig> config;
    qint64 takeSamples = 0;
    double level = -20;
    int disposed = 0;
};

class TakeRecorder final : public platform::AudioRecorder {
public:
    explicit TakeRecorder(std::shared_ptr<TakeMicrophone> mic) : mic_(std::move(mic)) {}
    bool hasPermission() override { return mic_->permission; }
    QList<platform::RecorderInputDevice> listInputDevices() override { return {}; }
    platform::RecorderStartResult startPcm16Stream(const platform::RecordConfig&, platform::Pcm16StreamHandlers) override {
        return {false, QStringLiteral("no stream here")};
    }
    void stop() override {}
    void dispose() override { ++mic_->disposed; }
    platform::RecorderStartResult startWavTake(const platform::RecordConfig& config, const QString& path) override {
        mic_->config = config;
        mic_->path = path;
        return {true, {}};
    }
    std::optional<QString> stopWavTake() override {
        // Without a running take no file is written.
        if (!mic_->path) return std::nullopt;
        std::vector<float> samples(std::size_t(mic_->takeSamples));
        // The ramp restarts every 100 samples: it climbs from 0 to 0.495, and sample 150 is 50 /
        // 200 = 0.25.
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = float(i % 100) / 200;
        QFile file(*mic_->path);
        file.open(QIODevice::WriteOnly);
        file.write(*buildWavBytes(48000, samples));
        // Hands the path out and clears it, so levelDbfs is empty again and a second stop returns
        // nothing.
        return std::exchange(mic_->path, std::nullopt);
    }
    std::optional<double> levelDbfs() override {
        return mic_->path ? std::optional<double>(mic_->level) : std::nullopt;
    }

private:
    std::shared_ptr<TakeMicrophone> mic_;
};

class TakeRecorders final : public platform::AudioRecorderFactory {
public:
    std::shared_ptr<TakeMicrophone> mic = std::make_shared<TakeMicrophone>();
    std::unique_ptr<platform::AudioRecorder> createRecorder() override { return std::make_unique<TakeRecorder>(mic); }
};

}  // namespace quorvalen::testing
