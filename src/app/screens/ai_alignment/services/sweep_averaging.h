#pragma once

#include <QList>
#include <optional>
#include <vector>

#include "screens/ai_alignment/models/sweep_capture_report.h"
#include "screens/ai_alignment/services/sweep_analysis.h"

namespace quorvalen {

// Pair ruler table: entry (i, j) is the repeat ruler of passes i and j; the diagonal is empty.
using PairRulers = std::vector<std::vector<std::optional<double>>>;

inline constexpr double kSweepRepeatThresholdDb = 1.5;

// Power mean of the passes per band, confidence lowered by the spread, and the repeat ruler: the
// median spread over the bands the passes are confident about. One analysis comes back unchanged.
SweepAnalysis averageSweepAnalyses(const std::vector<SweepAnalysis>& analyses);
PairRulers pairRulersOf(const std::vector<SweepAnalysis>& analyses);
// Indices of the passes that go into the curve; empty when none repeat.
std::vector<int> sweepsThatRepeat(const PairRulers& rulers);
QList<SweepPassReport> reportSweepPasses(const std::vector<SweepAnalysis>& analyses, const std::vector<int>& passNumbers,
                                         const std::vector<int>& kept, const PairRulers& rulers);

}  // namespace quorvalen
