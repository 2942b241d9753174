/*
 * Judges whether the sound picked up by the microphone still rises as much as the master does.
 * listenAt sets the master level, add passes readings through a skip count into a sliding window,
 * and each full window goes to judge. The first window with a usable signal becomes the base for
 * later comparisons. That base and the mark outlive listenAt and stopListening, so levels tried
 * one after another share one reference.
 */
#include "screens/ai_alignment/services/working_volume_tracker.h"

#include <cmath>

namespace quorvalen {

void WorkingVolumeTracker::startOver() {
    window_.clear();
    toSkip_ = kSkippedAfterStartOver;
}

void WorkingVolumeTracker::listenAt(double masterDb) {
    listeningAt_ = masterDb;
    startOver();
    status_ = WorkingVolumeStatus::listening;
}

void WorkingVolumeTracker::stopListening() {
    listeningAt_.reset();
    window_.clear();
    status_ = WorkingVolumeStatus::listening;
}

WorkingVolumeStatus WorkingVolumeTracker::add(const WorkingVolumeReading& reading) {
    if (!listeningAt_) return status_;
    if (reading.restart) {
        startOver();
        return status_;
    }
    if (toSkip_ > 0) {
        --toSkip_;
        return status_;
    }
    if (int(window_.size()) >= kWindow) window_.pop_front();
    window_.push_back(reading);
    if (int(window_.size()) == kWindow) status_ = judge(*listeningAt_);
    return status_;
}

WorkingVolumeStatus WorkingVolumeTracker::judge(double masterDb) {
    double heard = 0.0, program = 0.0;
    for (const auto& r : window_) {
        if (r.clipped) return WorkingVolumeStatus::micSaturated;
        heard += r.microphoneEnergy - r.floorEnergy;
        program += r.programEnergy;
    }
    // Written as negated comparisons so that a NaN sum also ends here and never reaches the
    // logarithm.
    if (!(heard > 0.0) || !(program > 0.0)) return WorkingVolumeStatus::noSignal;
    const double gain = 10.0 * std::log10(heard / program);
    if (!baseMaster_) {
        baseMaster_ = masterDb;
        baseGain_ = gain;
        highestGrowing_ = masterDb;
        return WorkingVolumeStatus::tracking;
    }
    const double excess = (masterDb - *baseMaster_) - (gain - baseGain_);
    // Master raised from -40 to -30 dB with the gain up only 7 dB: the excess is 3 dB, so a ruler
    // of 2 dB gives stoppedGrowing.
    if (excess > rulerDb_) {
        // Set once, at the highest level that still grew; later excesses leave it alone.
        if (!markDb_) markDb_ = highestGrowing_;
        return WorkingVolumeStatus::stoppedGrowing;
    }
    if (masterDb > highestGrowing_) highestGrowing_ = masterDb;
    return WorkingVolumeStatus::tracking;
}

}  // namespace quorvalen
