#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <optional>

#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

class KivoSnapshotStream;

// The order is read by position: none, disk full, write failed.
enum class SetRecordingFault { none, diskFull, writeFailed };
// Why a recording stopped by itself, as the top bar tells it.
enum class KivoRecordingStop { none, diskFull, writeFailed };
KivoRecordingStop kivoRecordingStopOf(SetRecordingFault fault);

struct SetRecordingValue {
    std::optional<std::chrono::microseconds> elapsed;
    bool isRecording = false;
    SetRecordingFault lastFault = SetRecordingFault::none;
    bool lostAStretch = false;
    std::optional<QString> partBeingWritten;
    // None when idle or when two hours or more are left.
    std::optional<std::chrono::microseconds> roomLeft;
    friend bool operator==(const SetRecordingValue&, const SetRecordingValue&) = default;
};

// A listenable set-recording value.
class SetRecordingReading : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual const SetRecordingValue& value() const = 0;

signals:
    void changed();
};

// The set-recording part of each published snapshot; notifies only when the value changes.
class SnapshotSetRecordingReading final : public SetRecordingReading {
    Q_OBJECT
public:
    explicit SnapshotSetRecordingReading(KivoSnapshotStream& stream);

    const SetRecordingValue& value() const override { return value_; }
    void readSnapshot(const KivoSnapshot& snapshot);
    void dispose();

    static SetRecordingValue shownOf(const KivoSnapshot& snapshot);
    // At 48000 frames a second, whatever the snapshot's rate.
    static std::chrono::microseconds durationOfFrames(std::int64_t frames);

private:
    SetRecordingValue value_;
    bool disposed_ = false;
};

}  // namespace quorvalen
