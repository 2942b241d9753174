/*
 * Turns each snapshot into a reading of both decks' frame positions as the snapshot gives them,
 * with the latency marked unknown. start subscribes take to the stream, take publishes through
 * reading_, and dispose ends this for good.
 */
#include "screens/kivo_dj/services/heard_position.h"

#include "screens/kivo_dj/services/kivo_errors.h"

namespace quorvalen {

QCoro::Task<std::unique_ptr<HeardPosition>> HeardPosition::forDevice(std::shared_ptr<KivoSnapshotStream> snapshots,
                                                                     Scheduler& clock) {
    co_return std::make_unique<HeardPosition>(std::move(snapshots), clock, LatencyTable{}, QString());
}

HeardPosition::HeardPosition(std::shared_ptr<KivoSnapshotStream> snapshots, Scheduler& clock, LatencyTable latencyTable,
                             QString deviceKey)
    : snapshots_(std::move(snapshots)),
      clock_(clock),
      latencyTable_(std::move(latencyTable)),
      deviceKey_(std::move(deviceKey)) {}

HeardPosition::~HeardPosition() { dispose(); }

void HeardPosition::start() {
    if (disposed_) throw KivoStateError(QStringLiteral("HeardPosition is disposed"));
    if (subscription_) return;
    subscription_ = std::make_unique<QObject>();
    snapshots_->listen(subscription_.get(), [this](const KivoSnapshot& snapshot) { take(snapshot); });
}

void HeardPosition::take(const KivoSnapshot& snapshot) {
    if (disposed_) return;
    const Millis now = clock_.now();
    // The loop below drops a point once the next one is due. With points at 100 and 120 and the
    // clock at 120 the first goes, so a clock that does not run back leaves a single point.
    points_.append(Point{now, double(snapshot.deckA.positionFrames), double(snapshot.deckB.positionFrames)});
    while (points_.size() >= 2 && points_[1].at <= now) points_.removeFirst();
    const Point& newest = points_.last();
    reading_.setValue(HeardPositionReading{newest.a, newest.b, LatencyReading::unknown()});
}

void HeardPosition::dispose() {
    if (disposed_) return;
    // Set first, so that take ignores a snapshot arriving during the teardown.
    disposed_ = true;
    subscription_.reset();
    points_.clear();
    reading_.dispose();
}

}  // namespace quorvalen
