#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/shared_completion.h"
#include "screens/kivo_dj/services/music_analyzer.h"

namespace quorvalen {

class KivoDjAnalysisBindings;

// The analyzer over the engine library's analysis exports. Its figures are read once, when it is made.
class NativeMusicAnalyzer final : public MusicAnalyzer {
public:
    // Without a path, kivoDjEngineLibraryPath (which throws where there is no library). Passes on the
    // library's open or lookup error. UI thread only.
    static std::unique_ptr<NativeMusicAnalyzer> create(std::optional<QString> libraryPath = std::nullopt);
    ~NativeMusicAnalyzer() override;

    std::uint32_t analysisVersion() const override { return version_; }
    ManualBpmLimits manualBpmLimits() const override { return limits_; }
    double waveColumnsPerSecond() const override { return waveColumnsPerSecond_; }
    double matchBpmPercent() const override { return matchBpmPercent_; }

    // Through the engine library's kdj_analysis_run on the thread pool. Throws KivoStateError once disposing,
    // KivoLibraryError when the library has no track analysis.
    QFuture<MusicTrackAnalysis> analyzeTrack(QString path, QObject* context, std::function<void(double)> onProgress,
                                             AnalysisCancel cancel) override;

    // Runs an analysis job on the thread pool; dispose waits for it. Throws KivoStateError once disposing.
    QFuture<void> runInBackground(std::function<void()> job);
    int pendingJobs() const;
    QCoro::Task<void> dispose() override;

private:
    NativeMusicAnalyzer(std::shared_ptr<KivoDjAnalysisBindings> bindings, std::uint32_t version, ManualBpmLimits limits,
                        double waveColumnsPerSecond, double matchBpmPercent);
    QCoro::Task<void> awaitPendingJobs();

    std::shared_ptr<KivoDjAnalysisBindings> bindings_;
    std::uint32_t version_;
    ManualBpmLimits limits_;
    double waveColumnsPerSecond_;
    double matchBpmPercent_;
    QList<QFuture<void>> pending_;
    std::optional<SharedCompletion<void>> disposal_;
};

}  // namespace quorvalen
