#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <utility>

#include "core/async/listenable_value.h"
#include "core/time/scheduler.h"
#include "screens/kivo_dj/models/latency_reading.h"
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

namespace quorvalen {

struct HeardPositionReading {
    double heardA = 0.0;
    double heardB = 0.0;
    LatencyReading latency;
    friend bool operator==(const HeardPositionReading&, const HeardPositionReading&) = default;
};

// Follows each deck's play position from the snapshots, as it is heard on the output.
class HeardPosition {
public:
    // (device key, output name) -> (frames, sample rate)
    using LatencyTable = QHash<std::pair<QString, QString>, std::pair<int, int>>;

    static QCoro::Task<std::unique_ptr<HeardPosition>> forDevice(std::shared_ptr<KivoSnapshotStream> snapshots,
                                                                 Scheduler& clock);
    HeardPosition(std::shared_ptr<KivoSnapshotStream> snapshots, Scheduler& clock, LatencyTable latencyTable,
                  QString deviceKey);
    ~HeardPosition();

    // Throws KivoStateError "HeardPosition is disposed" after dispose; subscribes once.
    void start();
    void dispose();

    ListenableValue<HeardPositionReading>& reading() { return reading_; }
    // What a snapshot does through the subscription.
    void take(const KivoSnapshot& snapshot);
    int pointCount() const { return int(points_.size()); }

private:
    struct Point {
        Millis at;
        double a;
        double b;
    };

    std::shared_ptr<KivoSnapshotStream> snapshots_;
    Scheduler& clock_;
    LatencyTable latencyTable_;
    QString deviceKey_;
    QList<Point> points_;
    ListenableValue<HeardPositionReading> reading_;
    std::unique_ptr<QObject> subscription_;
    bool disposed_ = false;
};

}  // namespace quorvalen
