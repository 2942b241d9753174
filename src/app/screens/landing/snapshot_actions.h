#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <vector>

#include "core/time/scheduler.h"
#include "services/saved_graph_snapshot.h"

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

    // Exchange files, rename, visibility and the saved-graphs panel.
    static void toggleSavedSnapshotsSidebar(LandingScreenState& state);
    // False when the screen is gone; otherwise sets the flag.
    static bool setSnapshotFileBusy(LandingScreenState& state, bool busy);
    static QCoro::Task<void> importSnapshotsFromFile(LandingScreenState& state);
    static QCoro::Task<void> exportSnapshotsToFile(LandingScreenState& state);
    // Replaces every saved graph by the first 50 loaded, all hidden.
    static void applyImportedSnapshots(LandingScreenState& state, std::vector<SavedGraphSnapshot> graphs);
    // What an imported list becomes: its first 50, all hidden.
    static std::vector<SavedGraphSnapshot> keptOfImport(std::vector<SavedGraphSnapshot> graphs);
    static QCoro::Task<void> renameSnapshotAt(LandingScreenState& state, int index);
    // Refused with a toast when a sixth graph would show.
    static void toggleSnapshotVisibility(LandingScreenState& state, int index);
    static QString defaultSnapshotFileName(const QDateTime& at = QDateTime::currentDateTime());
};

}  // namespace quorvalen
