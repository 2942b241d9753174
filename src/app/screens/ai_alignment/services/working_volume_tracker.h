#pragma once

#include <deque>
#include <optional>

#include "screens/ai_alignment/models/working_volume_reading.h"

namespace quorvalen {

// Judges, at the master level being listened at, whether the sound still grows with the master.
class WorkingVolumeTracker {
public:
    static constexpr int kWindow = 20;
    static constexpr int kSkippedAfterStartOver = 20;

    explicit WorkingVolumeTracker(double rulerDb) : rulerDb_(rulerDb) {}

    // Starts over at this master: the window empties and the next readings are skipped.
    void listenAt(double masterDb);
    // Stops listening until the next listenAt.
    void stopListening();
    WorkingVolumeStatus add(const WorkingVolumeReading& reading);

    WorkingVolumeStatus status() const { return status_; }
    std::optional<double> markDb() const { return markDb_; }
    std::optional<double> listeningAt() const { return listeningAt_; }

private:
    void startOver();
    WorkingVolumeStatus judge(double masterDb);

    double rulerDb_;
    std::deque<WorkingVolumeReading> window_;
    std::optional<double> listeningAt_;
    int toSkip_ = 0;
    std::optional<double> baseMaster_;
    double baseGain_ = 0.0;
    double highestGrowing_ = 0.0;
    std::optional<double> markDb_;
    WorkingVolumeStatus status_ = WorkingVolumeStatus::listening;
};

}  // namespace quorvalen
