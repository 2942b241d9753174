#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>
#include <memory>

#include "screens/kivo_dj/models/kivo_enums.h"
#include "screens/kivo_dj/recording/set_library.h"
#include "screens/kivo_dj/recording/set_recording_reading.h"

namespace quorvalen {

class KivoEngine;
class KivoSnapshotStream;

// Starts and stops the recording of the whole set through the engine, under a free name of the
// local minute, and follows the snapshots to know when it really runs and really stopped.
class KivoSetRecorder : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    KivoSetRecorder(KivoEngine& engine, KivoSnapshotStream& stream, SetsFolderPreparer setsFolder, Clock clock = {});

    QCoro::Task<SetRecordingStart> start();
    // Ends when a snapshot shows the recording idle; at once when nothing records.
    QCoro::Task<void> stop();
    bool isRecordingOrStarting() const { return reading_->value().isRecording || acceptedStart_; }
    SnapshotSetRecordingReading& reading() const { return *reading_; }
    void dispose();

    static QString baseNameAt(const QDateTime& localTime);
    static QString nameOf(const QString& base, int n);
    static QString pathOf(const QString& folder, const QString& name);
    static int firstFreeNumber(const QString& folder, const QString& base, int first);

private:
    KivoEngine& engine_;
    KivoSnapshotStream& stream_;
    SetsFolderPreparer setsFolder_;
    Clock clock_;
    std::unique_ptr<SnapshotSetRecordingReading> reading_;
    bool acceptedStart_ = false;
};

}  // namespace quorvalen
