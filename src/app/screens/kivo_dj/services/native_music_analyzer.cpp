/*
 * Runs track analysis from the engine library on the thread pool and hands the results back as
 * futures. create() opens the library and reads its fixed figures; analyzeTrack() wraps one
 * library run in a job for runInBackground(), which records it in pending_. dispose() first closes
 * the door to new jobs, then waits for the recorded ones. The jobs share the bindings and their
 * own answer with the caller, not the analyzer's members.
 */
#include "screens/kivo_dj/services/native_music_analyzer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <cstdlib>

#include "core/async/detach.h"
#include "screens/kivo_dj/services/kivo_dj_analysis_bindings.h"
#include "screens/kivo_dj/services/kivo_dj_library.h"
#include "screens/kivo_dj/services/kivo_errors.h"
#include "screens/kivo_dj/library/music_track.h"

namespace quorvalen {

namespace {

// One zeroed native block, freed when the reading is over whatever happened.
struct NativeBlock {
    explicit NativeBlock(std::size_t bytes) : data(std::calloc(1, bytes)) {
        if (!data) throw std::bad_alloc();
    }
    ~NativeBlock() { std::free(data); }
    NativeBlock(const NativeBlock&) = delete;
    NativeBlock& operator=(const NativeBlock&) = delete;
    double* floats() const { return static_cast<double*>(data); }
    void* data;
};

}  // namespace

std::unique_ptr<NativeMusicAnalyzer> NativeMusicAnalyzer::create(std::optional<QString> libraryPath) {
    const QString path = libraryPath ? *libraryPath : kivoDjEngineLibraryPath();
    auto bindings = std::make_shared<KivoDjAnalysisBindings>(openKivoDjLibrary(path));
    // Room for two doubles that the library fills through pointers: the first becomes the first
    // limit, the second the other.
    NativeBlock block(2 * sizeof(double));
    bindings->kdj_analysis_manual_bpm_limits(&block.floats()[0], &block.floats()[1]);
    const std::uint32_t version = bindings->kdj_analysis_version();
    const ManualBpmLimits limits{block.floats()[0], block.floats()[1]};
    const double columns = double(bindings->kdj_analysis_wave_columns_per_second());
    const double match = bindings->kdj_analysis_match_bpm_percent();
    // The constructor is private, so make_unique cannot reach it. All figures are read above,
    // before bindings is moved away.
    return std::unique_ptr<NativeMusicAnalyzer>(new NativeMusicAnalyzer(std::move(bindings), version, limits, columns, match));
}

NativeMusicAnalyzer::NativeMusicAnalyzer(std::shared_ptr<KivoDjAnalysisBindings> bindings, std::uint32_t version,
                                         ManualBpmLimits limits, double waveColumnsPerSecond, double matchBpmPercent)
    : bindings_(std::move(bindings)), version_(version), limits_(limits), waveColumnsPerSecond_(waveColumnsPerSecond),
      matchBpmPercent_(matchBpmPercent) {}

NativeMusicAnalyzer::~NativeMusicAnalyzer() {
    for (QFuture<void>& job : pending_) job.waitForFinished();
}

// The returned future and the one in pending_ come from the same completion, so caller and
// dispose() see the same end. pending_ and disposal_ have no lock: call this from the thread that
// owns the analyzer. The pool thread touches only job and done.
QFuture<void> NativeMusicAnalyzer::runInBackground(std::function<void()> job) {
    if (disposal_) throw KivoStateError(QStringLiteral("NativeMusicAnalyzer used after dispose"));
    // Drops finished jobs, so the list does not grow with every track analysed.
    pending_.removeIf([](const QFuture<void>& f) { return f.isFinished(); });
    SharedCompletion<void> done;
    (void)QtConcurrent::run([job = std::move(job), done]() mutable {
        try {
            job();
            done.complete();
        } catch (...) {
            // An exception must not be lost on the pool thread; it becomes the failure of the
            // job's future.
            done.fail(std::current_exception());
        }
    });
    pending_.append(done.future());
    return done.future();
}

QFuture<MusicTrackAnalysis> NativeMusicAnalyzer::analyzeTrack(QString path, QObject* context,
                                                               std::function<void(double)> onProgress, AnalysisCancel cancel) {
    // Asked before anything is queued, so a library without track analysis fails in the caller and
    // not inside a job.
    bindings_->analysisCalls();
    auto answer = std::make_shared<MusicTrackAnalysis>();
    // The job holds its own share of the bindings, which keeps them alive for the run without
    // reaching through this.
    std::shared_ptr<KivoDjAnalysisBindings> bindings = bindings_;
    const double columnsPerSecond = waveColumnsPerSecond_;
    QFuture<void> job = runInBackground([=, guard = QPointer<QObject>(context)] {
        // The library takes a plain function pointer, so the callback cannot capture; its state
        // travels through the user pointer. The reporter lives on the job's stack and is valid
        // only during kdj_analysis_run.
        struct Reporter {
            QPointer<QObject> context;
            std::function<void(double)> onProgress;
            AnalysisCancel cancel;
        } reporter{guard, onProgress, cancel};
        const auto report = [](void* user, double done) -> std::int32_t {
            auto* r = static_cast<Reporter*>(user);
            // The context is looked at on the UI thread only.
            if (r->onProgress)
                QMetaObject::invokeMethod(QCoreApplication::instance(), [guard = r->context, on = r->onProgress, done] {
                    if (guard) on(done);
                }, Qt::QueuedConnection);
            // A nonzero answer asks the library to stop. Without a cancel flag the run goes on to
            // its end.
            return r->cancel && r->cancel->load() ? 1 : 0;
        };
        const QByteArray file = path.toUtf8();
        KdjTrackAnalysis* found = bindings->kdj_analysis_run(file.constData(), report, &reporter);
        if (!found) throw std::bad_alloc();
        // Any status other than done or cancelled leaves both flags false, which is how a caller
        // recognises a failed analysis.
        answer->analysed = found->status == KDJ_ANALYSIS_DONE;
        answer->cancelled = found->status == KDJ_ANALYSIS_CANCELLED;
        if (answer->analysed) {
            // Seconds are rounded to the nearest millisecond: 182.3456 becomes 182346 ms.
            answer->length = std::chrono::milliseconds(std::llround(found->lengthSeconds * 1000));
            // A tempo that is NaN, infinite, zero or negative is stored as 0, and the first beat
            // then also becomes 0, since it means nothing without a tempo.
            answer->bpm = std::isfinite(found->bpm) && found->bpm > 0 ? found->bpm : 0;
            answer->firstBeatSeconds = answer->bpm > 0 ? found->firstBeatSeconds : 0;
            answer->key = musicKeyName(found->key);
            answer->waveform.columnsPerSecond = columnsPerSecond;
            if (found->waveColumns && found->waveColumnCount > 0)
                answer->waveform.peaks = QVector<float>(found->waveColumns, found->waveColumns + found->waveColumnCount);
        }
        // Releases the library's result. The peaks were copied into the answer above, so nothing
        // points into it afterwards.
        bindings->kdj_analysis_free(found);
    });
    // The answer is copied out only once the job has succeeded; if the job failed, its exception
    // passes through to this future.
    return job.then([answer] { return *answer; });
}

// Counts only unfinished jobs, as finished ones stay listed until the next runInBackground() or
// the end of disposal.
int NativeMusicAnalyzer::pendingJobs() const {
    int count = 0;
    for (const QFuture<void>& job : pending_) count += job.isFinished() ? 0 : 1;
    return count;
}

QCoro::Task<void> NativeMusicAnalyzer::awaitPendingJobs() {
    // Works on a copy, so the loop does not depend on pending_ staying unchanged across the
    // suspensions.
    const QList<QFuture<void>> jobs = pending_;
    std::exception_ptr first;
    for (const QFuture<void>& job : jobs) {
        try {
            co_await job;
            // The job has finished by now, so this does not block; it rethrows the job's stored
            // exception, if there is one.
            QFuture<void>(job).waitForFinished();
        } catch (...) {
            // Keeps the first failure and goes on waiting, so that no job is still running when
            // the failure is reported.
            if (!first) first = std::current_exception();
        }
    }
    pending_.clear();
    if (first) std::rethrow_exception(first);
}

QCoro::Task<void> NativeMusicAnalyzer::dispose() {
    if (!disposal_) {
        // Set before the waiting begins: from here runInBackground() refuses new jobs, and a
        // second dispose() joins this disposal instead of starting another.
        disposal_.emplace();
        SharedCompletion<void> completion = *disposal_;
        // The waiting runs detached and reports through the completion, so each caller of
        // dispose() gets the same outcome, failure included.
        detach([](NativeMusicAnalyzer* self, SharedCompletion<void> completion) -> QCoro::Task<void> {
            try {
                co_await self->awaitPendingJobs();
                completion.complete();
            } catch (...) {
                completion.fail(std::current_exception());
            }
        }(this, completion), "music_analyzer");
    }
    const QFuture<void> future = disposal_->future();
    co_await future;
    QFuture<void>(future).waitForFinished();
}

}  // namespace quorvalen
