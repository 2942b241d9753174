#pragma once

#include <QObject>
#include <functional>

#include "screens/kivo_dj/models/kivo_snapshot.h"

namespace quorvalen {

// The host's broadcast of snapshots: a listener gets those published after it subscribed, then
// the end. A stream that has ended takes no more snapshots.
class KivoSnapshotStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool hasEnded() const { return ended_; }
    void publish(const KivoSnapshot& snapshot);
    void end();

    // Connects both callbacks for the context's lifetime; on an ended stream onEnd runs from the
    // event loop.
    void listen(QObject* context, std::function<void(const KivoSnapshot&)> onSnapshot,
                std::function<void()> onEnd = {});

signals:
    void snapshot(const KivoSnapshot& snapshot);
    void ended();

private:
    bool ended_ = false;
};

}  // namespace quorvalen
