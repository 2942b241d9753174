/*
 * Combines several analyses of one sweep into a single curve and decides which passes agree well
 * enough to be used. pairRulersOf() averages two passes at a time just for their repeat ruler,
 * sweepsThatRepeat() picks pass indices from that table, and reportSweepPasses() joins analyses,
 * table and choice into one entry per pass. The functions share no state and match passes by
 * position, so the caller must keep the same order throughout.
 */
#include "screens/ai_alignment/services/sweep_averaging.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace quorvalen {

SweepAnalysis averageSweepAnalyses(const std::vector<SweepAnalysis>& analyses) {
    if (analyses.empty()) throw std::invalid_argument("averageSweepAnalyses needs at least one analysis.");
    if (analyses.size() == 1) return analyses.front();
    const SweepAnalysis& first = analyses.front();
    const double count = double(analyses.size());
    const std::size_t bands = first.frequenciesHz.size();
    // The first pass sets the band count. A longer pass is accepted and its extra bands are
    // ignored; a shorter one would be read past its end in the loop below.
    for (const SweepAnalysis& a : analyses)
        if (a.magnitudeDb.size() < bands || a.confidence.size() < bands || a.snrDb.size() < bands)
            throw std::invalid_argument("averageSweepAnalyses needs analyses over the same bands.");
    SweepAnalysis result;
    result.frequenciesHz = first.frequenciesHz;
    result.magnitudeDb.resize(bands);
    result.confidence.resize(bands);
    result.snrDb.resize(bands);
    std::vector<double> rulers;
    double confidenceSum = 0.0;
    for (std::size_t i = 0; i < bands; ++i) {
        double power = 0.0, confidence = 0.0, snr = 0.0;
        double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
        for (const SweepAnalysis& a : analyses) {
            const double m = a.magnitudeDb[i];
            // Levels are averaged as power, not as decibels: 0 dB and 10 dB give (1 + 10) / 2 =
            // 5.5, which is about 7.4 dB and not 5 dB.
            power += std::pow(10.0, m / 10.0);
            confidence += a.confidence[i];
            snr += a.snrDb[i];
            lowest = std::min(lowest, m);
            highest = std::max(highest, m);
        }
        const double meanConfidence = std::clamp(confidence / count, 0.0, 1.0);
        const double spread = highest - lowest;
        result.magnitudeDb[i] = 10.0 * std::log10(power / count);
        result.snrDb[i] = snr / count;
        // A spread of 3 dB halves the confidence and 6 dB leaves a fifth of it: a mean of 0.8
        // becomes 0.4 at 3 dB.
        result.confidence[i] = std::clamp(meanConfidence / (1.0 + (spread / 3.0) * (spread / 3.0)), 0.0, 1.0);
        confidenceSum += result.confidence[i];
        // Tests the mean before the spread lowers it. With the lowered value, the bands that
        // disagree most would drop out and the ruler would come out too small.
        if (meanConfidence >= 0.5) rulers.push_back(spread);
    }
    result.confidenceMean = bands > 0 ? confidenceSum / double(bands) : 0.0;
    if (!rulers.empty()) {
        std::sort(rulers.begin(), rulers.end());
        // For an even count this takes the upper of the two middle values: 0.5, 1, 2 and 4 give 2.
        result.repeatRulerDb = rulers[rulers.size() / 2];
    }
    result.clipped = false;
    result.clippedSamples = 0;
    result.peakDbfs = -std::numeric_limits<double>::infinity();
    result.rmsDbfs = -std::numeric_limits<double>::infinity();
    result.noiseEstimated = true;
    for (const SweepAnalysis& a : analyses) {
        result.clipped = result.clipped || a.clipped;
        result.clippedSamples += a.clippedSamples;
        result.peakDbfs = std::max(result.peakDbfs, a.peakDbfs);
        result.rmsDbfs = std::max(result.rmsDbfs, a.rmsDbfs);
        result.noiseEstimated = result.noiseEstimated && a.noiseEstimated;
    }
    result.latencySeconds = first.latencySeconds;
    return result;
}

PairRulers pairRulersOf(const std::vector<SweepAnalysis>& analyses) {
    const std::size_t n = analyses.size();
    PairRulers table(n, std::vector<std::optional<double>>(n));
    // Each pair is averaged once and mirrored, so the table is symmetric.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            table[i][j] = table[j][i] = averageSweepAnalyses({analyses[i], analyses[j]}).repeatRulerDb;
    return table;
}

std::vector<int> sweepsThatRepeat(const PairRulers& rulers) {
    const int n = int(rulers.size());
    std::vector<int> all(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) all[i] = i;
    if (n < 3) {
        // With two passes there is no third to tell which one is off, so a known ruler above the
        // threshold rejects both. A missing ruler rejects nothing here, while below it does not
        // count as close.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j && rulers[i][j] && *rulers[i][j] > kSweepRepeatThresholdDb) return {};
        return all;
    }
    std::vector<std::pair<int, int>> close;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (rulers[i][j] && *rulers[i][j] <= kSweepRepeatThresholdDb) close.emplace_back(i, j);
    if (close.empty()) return {};
    // A single close pair drops the other passes. With three passes, two close pairs share a pass,
    // so all three stay even if the third pair is too far apart.
    if (close.size() == 1) return {close.front().first, close.front().second};
    return all;
}

QList<SweepPassReport> reportSweepPasses(const std::vector<SweepAnalysis>& analyses, const std::vector<int>& passNumbers,
                                         const std::vector<int>& kept, const PairRulers& rulers) {
    QList<SweepPassReport> reports;
    for (std::size_t i = 0; i < analyses.size(); ++i) {
        SweepPassReport report;
        report.attempt = i < passNumbers.size() ? passNumbers[i] : int(i) + 1;
        report.peakDbfs = analyses[i].peakDbfs;
        report.rmsDbfs = analyses[i].rmsDbfs;
        report.latencySeconds = analyses[i].latencySeconds;
        report.confidenceMean = analyses[i].confidenceMean;
        if (i < rulers.size()) report.rulerToOtherPassesDb = QList<std::optional<double>>(rulers[i].begin(), rulers[i].end());
        // The kept list holds positions in the analyses, not pass numbers.
        report.inCurve = std::find(kept.begin(), kept.end(), int(i)) != kept.end();
        reports.append(report);
    }
    return reports;
}

}  // namespace quorvalen
