#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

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

// What the analysis of one track found. Without analysed the file could not be read (or the analysis was
// stopped); a track without a steady beat has bpm 0, one without a clear key an empty key.
struct MusicTrackAnalysis {
    bool analysed = false;
    bool cancelled = false;
    std::chrono::milliseconds length{0};
    double bpm = 0;
    double firstBeatSeconds = 0;  // beats at firstBeatSeconds + n * 60 / bpm
    QString key;
    WaveformData waveform;
};

// Stops an analysis that has not ended; may be set from any thread.
using AnalysisCancel = std::shared_ptr<std::atomic<bool>>;

// The track analyzer the music library uses.
class MusicAnalyzer {
public:
    virtual ~MusicAnalyzer() = default;
    virtual std::uint32_t analysisVersion() const = 0;
    virtual ManualBpmLimits manualBpmLimits() const = 0;
    virtual double waveColumnsPerSecond() const = 0;
    // How close, in percent, two tempos must be to count as a match.
    virtual double matchBpmPercent() const = 0;
    // Analyses the file on a background worker. onProgress (0..1) runs on context's thread while context lives.
    virtual QFuture<MusicTrackAnalysis> analyzeTrack(QString path, QObject* context, std::function<void(double)> onProgress,
                                                     AnalysisCancel cancel) = 0;
    // Waits for the running jobs; later calls give the first call's result.
    virtual QCoro::Task<void> dispose() = 0;
};

}  // namespace quorvalen
