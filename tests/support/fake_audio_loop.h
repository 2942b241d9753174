#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/time/scheduler.h"
#include "platform/audio_player.h"
#include "platform/audio_recorder.h"

namespace quorvalen::testing {

// A media player and a recorder joined through a system the test builds: the recorder delivers, in
// chunks on the scheduler, what the player plays (its first channel, times the volume) after the system.
class FakeAudioLoop {
public:
    // One sample in, one out; may keep state (filters, delay lines).
    using System = std::function<double(double)>;

    struct State {
        Scheduler* scheduler = nullptr;
        Millis chunk{20};
        System system = [](double x) { return x; };
        std::function<bool(const platform::RecordConfig&)> accepts = [](const platform::RecordConfig&) { return true; };
        // Per recording (0-based, in start order): the most samples it delivers before it stalls.
        std::vector<std::optional<std::size_t>> deliverAtMost;
        QList<platform::RecorderInputDevice> inputs;

        std::vector<platform::RecordConfig> attempts;  // every start, accepted or not
        std::vector<platform::RecordConfig> recordings;
        std::vector<QString> loadedFiles;
        std::vector<std::size_t> loadedFrames;
        std::vector<std::size_t> playedFrames;  // frames of the file at each play
        int plays = 0, playerStops = 0, recorderStops = 0, releases = 0, disposals = 0;
        double volume = 1.0;

        // Player.
        std::vector<double> file;
        std::map<QString, QString> assets;  // asset key -> WAV file; other keys fail to load
        bool looping = false;
        std::size_t position = 0;
        int fileRate = 48000;
        std::vector<qint64> seekedTo;  // milliseconds of every seekTo
        std::function<void(qint64)> positionChanged;  // told after each chunk while playing
        bool playing = false;
        std::function<void(bool)> playingChanged;
        std::function<void(const platform::PlayerError&)> playerFailed;
        // Recorder.
        platform::Pcm16StreamHandlers handlers;
        TimerHandle ticks;
        int sampleRate = 0;
        std::size_t delivered = 0;

        bool recording() const { return static_cast<bool>(handlers.onData); }
        void tick();
        void stopRecorder();
    };

    explicit FakeAudioLoop(Scheduler& scheduler);

    std::shared_ptr<State> state = std::make_shared<State>();
    std::shared_ptr<platform::AudioPlayerFactory> players() const;
    std::shared_ptr<platform::AudioRecorderFactory> recorders() const;
    void setSystem(System system) { state->system = std::move(system); }
};

}  // namespace quorvalen::testing
