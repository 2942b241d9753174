#pragma once

#include <QCoro/QCoroTask>
#include <QVector>
#include <cstdint>

namespace quorvalen {

// The lowest and highest BPM a user may set by hand.
struct ManualBpmLimits {
    double lowest = 0;
    double highest = 0;
    friend bool operator==(const ManualBpmLimits&, const ManualBpmLimits&) = default;
};

// The waveform of an analysed track: one peak (0..1) per column, columnsPerSecond columns a second.
struct WaveformData {
    double columnsPerSecond = 0;
    QVector<float> peaks;
    friend bool operator==(const WaveformData&, const WaveformData&) = default;
};

// The track analyzer the music library uses.
class MusicAnalyzer {
public:
    virtual ~MusicAnalyzer() = default;
    virtual std::uint32_t analysisVersion() const = 0;
    virtual ManualBpmLimits manualBpmLimits() const = 0;
    virtual double waveColumnsPerSecond() const = 0;
    // How close, in percent, two tempos must be to count as a match.
    virtual double matchBpmPercent() const = 0;
    // Waits for the running jobs; later calls give the first call's result.
    virtual QCoro::Task<void> dispose() = 0;
};

}  // namespace quorvalen
