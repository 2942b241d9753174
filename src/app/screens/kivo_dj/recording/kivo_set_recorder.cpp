/*
 * Asks the engine to start and stop recording a set as a WAV file, under a name built from the
 * clock that no file has yet. start prepares the folder and tries higher numbers while the engine
 * finds the name taken; stop waits until the snapshot stream confirms the end. acceptedStart_
 * bridges the time between an accepted start and the first reading that shows it recording.
 */
#include "screens/kivo_dj/recording/kivo_set_recorder.h"

#include <QFile>
#include <QPointer>
#include <stdexcept>

#include "screens/kivo_dj/services/kivo_engine.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

KivoSetRecorder::KivoSetRecorder(KivoEngine& engine, KivoSnapshotStream& stream, SetsFolderPreparer setsFolder, Clock clock)
    : engine_(engine),
      stream_(stream),
      setsFolder_(std::move(setsFolder)),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })),
      reading_(std::make_unique<SnapshotSetRecordingReading>(stream)) {
    connect(reading_.get(), &SetRecordingReading::changed, this, [this] {
        if (reading_->value().isRecording) acceptedStart_ = false;
    });
}

QString KivoSetRecorder::baseNameAt(const QDateTime& localTime) {
    return QStringLiteral("Set ") + localTime.toString(QStringLiteral("yyyy-MM-dd HH.mm"));
}

QString KivoSetRecorder::nameOf(const QString& base, int n) {
    // The first set of a minute has the plain name, the second ends in " (2)".
    return n == 1 ? base : base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
}

QString KivoSetRecorder::pathOf(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name + QStringLiteral(".wav");
}

int KivoSetRecorder::firstFreeNumber(const QString& folder, const QString& base, int first) {
    int n = first;
    while (QFile::exists(pathOf(folder, nameOf(base, n)))) ++n;
    return n;
}

QCoro::Task<SetRecordingStart> KivoSetRecorder::start() {
    QPointer<KivoSetRecorder> self(this);
    auto preparing = setsFolder_();
    const QString folder = co_await std::move(preparing);
    if (!self) throw std::logic_error("Set recorder is disposed");
    const QString base = baseNameAt(clock_());
    int n = firstFreeNumber(folder, base, 1);
    // A name can be taken between the check on disk and the engine's answer. The search then
    // resumes one higher: after a refused 3 it begins at 4, so no number is tried twice.
    for (;;) {
        auto starting = engine_.startSetRecording(folder, nameOf(base, n));
        const SetRecordingStart answer = co_await std::move(starting);
        if (!self) co_return answer;
        if (answer != SetRecordingStart::nameTaken) {
            if (answer == SetRecordingStart::started) acceptedStart_ = true;
            co_return answer;
        }
        n = firstFreeNumber(folder, base, n + 1);
    }
}

QCoro::Task<void> KivoSetRecorder::stop() {
    if (!reading_->value().isRecording && !acceptedStart_) co_return;
    QPointer<KivoSetRecorder> self(this);
    SharedCompletion<void> idle;
    // Owned by the coroutine, so the subscription's context goes away when stop ends, by success
    // or by exception.
    auto context = std::make_unique<QObject>();
    stream_.listen(
        context.get(),
        [idle](const KivoSnapshot& snapshot) mutable {
            if (snapshot.setRecording.state == SetRecordingState::idle) idle.complete();
        },
        [idle]() mutable { idle.fail(std::make_exception_ptr(std::logic_error("No idle snapshot before the stream ended"))); });
    // Asked only after listening has begun, or the idle snapshot could pass unseen.
    engine_.stopSetRecording();
    QFuture<void> waiting = idle.future();
    co_await waiting;
    if (self) acceptedStart_ = false;
}

void KivoSetRecorder::dispose() { reading_->dispose(); }

}  // namespace quorvalen
