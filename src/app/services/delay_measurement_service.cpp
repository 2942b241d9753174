/*
 * Takes one player and one recorder from the factories it is given and lets go of both in
 * dispose(), which the destructor runs too.
 */
#include "services/delay_measurement_service.h"

#include "platform/audio_player.h"
#include "platform/audio_recorder.h"

namespace quorvalen {

DelayMeasurementService::DelayMeasurementService(const std::shared_ptr<platform::AudioPlayerFactory>& players,
                                                 const AnalysisRecorderFactory& recorders) {
    // Either factory may be empty; that member then stays null and dispose() skips it.
    if (players) player_ = players->createPlayer();
    if (recorders) recorder_ = recorders();
}

DelayMeasurementService::~DelayMeasurementService() { dispose(); }

void DelayMeasurementService::dispose() {
    if (player_) {
        player_->release();
        player_.reset();
    }
    if (recorder_) {
        recorder_->dispose();
        recorder_.reset();
    }
}

}  // namespace quorvalen
