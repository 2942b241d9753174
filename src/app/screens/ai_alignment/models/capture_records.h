#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "screens/ai_alignment/models/sweep_capture_report.h"

namespace quorvalen {

// The accumulated coherence of an interface capture and how many frames were summed.
struct AccumulatedEstimate {
    QList<double> coherence;
    int frameCount = 0;
};

// The level facts that travel with a capture.
struct LevelSetupRecord {
    std::optional<double> masterFoundDb;
    std::optional<double> raiseDb;
    std::optional<double> alignmentMasterDb;
    std::optional<double> playbackVolume;

    // "masterFoundDb", "raiseDb", "alignmentMasterDb", "playbackVolume", each a number or null.
    nlohmann::ordered_json toJson() const;
};

// The stored result of one capture: a declared way, "sum" for the whole system, or a probe take.
struct ViaCapture {
    QString id;
    QString role;  // "" for the whole system and probe takes
    QList<double> frequenciesHz;
    QList<double> magnitudeDb;
    QList<double> phaseDeg;
    QList<double> coherence;
    std::optional<double> repeatDeviationDb;
    std::optional<double> estimatedDelaySeconds;  // always none
    std::optional<AccumulatedEstimate> accumulated;
    std::optional<double> appliedDelaySeconds;
    std::optional<QList<std::optional<double>>> delayReadingsSeconds;
    std::optional<SweepCaptureReport> sweepReport;
    LevelSetupRecord levelSetup;

    ViaCapture withDelayReadings(QList<std::optional<double>> readings) const {
        ViaCapture copy = *this;
        copy.delayReadingsSeconds = std::move(readings);
        return copy;
    }
};

}  // namespace quorvalen
