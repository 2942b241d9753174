#pragma once

#include <memory>

#include "services/audio_analysis_service.h"

namespace quorvalen {

namespace platform {
class AudioPlayer;
class AudioPlayerFactory;
}  // namespace platform

// The lab's older delay measurement: holds one media player and one recorder from the moment it is
// made until it is disposed, and does nothing else with them.
class DelayMeasurementService {
public:
    DelayMeasurementService(const std::shared_ptr<platform::AudioPlayerFactory>& players,
                            const AnalysisRecorderFactory& recorders);
    ~DelayMeasurementService();
    DelayMeasurementService(const DelayMeasurementService&) = delete;
    DelayMeasurementService& operator=(const DelayMeasurementService&) = delete;

    // Releases the media player and the recorder; later calls do nothing.
    void dispose();

    bool holdsPlayer() const { return player_ != nullptr; }
    bool holdsRecorder() const { return recorder_ != nullptr; }

private:
    std::unique_ptr<platform::AudioPlayer> player_;
    std::unique_ptr<platform::AudioRecorder> recorder_;
};

}  // namespace quorvalen
