#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include "core/time/scheduler.h"

namespace quorvalen {

class LandingScreenState;

// Saved graphs taken from the latest frame, their colours and removal, and the delay sidebar's toggle.
struct SnapshotActions {
    static constexpr int kMaxSnapshots = 50;
    static constexpr Millis kDelaySidebarLock{280};

    // The Add button and Space.
    static void addSnapshot(LandingScreenState& state);
    // Hands a copy of the list to the store; until the stored list has been read, nothing is written.
    static void persistSnapshots(LandingScreenState& state);
    // Puts the stored graphs (hidden) ahead of those taken meanwhile and writes the list once
    // when graphs were taken before.
    static void adoptStoredSnapshots(LandingScreenState& state);
    static QString buildDefaultSnapshotName(const QDateTime& at = QDateTime::currentDateTime());
    static void deleteSnapshotAt(LandingScreenState& state, int index);
    static QCoro::Task<void> editSnapshotColorAt(LandingScreenState& state, int index);
    static void toggleDelaySidebar(LandingScreenState& state);
};

}  // namespace quorvalen
