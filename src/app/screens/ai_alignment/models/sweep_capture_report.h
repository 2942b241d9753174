#pragma once

#include <QList>
#include <nlohmann/json.hpp>
#include <optional>

namespace quorvalen {

// One analysed sweep pass as reported with the capture.
struct SweepPassReport {
    int attempt = 0;  // pass number 1..3
    double peakDbfs = 0.0;
    double rmsDbfs = 0.0;
    double latencySeconds = 0.0;
    double confidenceMean = 0.0;
    QList<std::optional<double>> rulerToOtherPassesDb;  // empty at its own position
    bool inCurve = false;

    // Keys in order; numbers that are not finite become null.
    nlohmann::ordered_json toJson() const;
};

struct SweepSoundCheckReport {
    QList<double> burstRmsDbfs;
    bool wasHeard = false;
    nlohmann::ordered_json toJson() const;
};

struct SweepCaptureReport {
    QList<SweepPassReport> passes;
    SweepSoundCheckReport sweepSoundCheck;

    bool hasDiscardedSweep() const;
    // "sweepPasses" and "sweepSoundCheck".
    nlohmann::ordered_json toSnapshotFields() const;
};

}  // namespace quorvalen
