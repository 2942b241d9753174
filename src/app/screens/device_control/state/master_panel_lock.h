#pragma once

#include <QObject>

namespace quorvalen {

// Process-wide count of open working-volume steps that hold the master gain; master-gain controls lock
// while it is above 0.
class MasterPanelLock : public QObject {
    Q_OBJECT
public:
    static MasterPanelLock& instance();

    int openSteps() const { return openSteps_; }
    // Adds one open step; returns the count before.
    int stepOpened();
    // Removes one open step when any is open.
    void stepClosed();

signals:
    void changed();

private:
    MasterPanelLock() = default;
    int openSteps_ = 0;
};

}  // namespace quorvalen
