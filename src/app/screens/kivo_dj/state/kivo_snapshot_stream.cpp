/*
 * Broadcasts snapshots to the connected listeners until the end, which is signalled once.
 */
#include "screens/kivo_dj/state/kivo_snapshot_stream.h"

#include <QMetaObject>

namespace quorvalen {

void KivoSnapshotStream::publish(const KivoSnapshot& value) {
    if (!ended_) emit snapshot(value);
}

void KivoSnapshotStream::end() {
    if (ended_) return;
    // Set before the signal, so a listener that publishes or calls end from its handler changes
    // nothing.
    ended_ = true;
    emit ended();
}

void KivoSnapshotStream::listen(QObject* context, std::function<void(const KivoSnapshot&)> onSnapshot,
                                std::function<void()> onEnd) {
    if (ended_) {
        // The ended signal will not come again, so the callback is queued instead.
        if (onEnd) QMetaObject::invokeMethod(context, std::move(onEnd), Qt::QueuedConnection);
        return;
    }
    if (onSnapshot) connect(this, &KivoSnapshotStream::snapshot, context, std::move(onSnapshot));
    if (onEnd) connect(this, &KivoSnapshotStream::ended, context, std::move(onEnd));
}

}  // namespace quorvalen
