#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <optional>

namespace quorvalen {

class AppScope;
class ProcessorConnection;
class SnapshotStorageService;

// What the home cards tell about the user's work, read from the stores of the features.
struct HomeFacts {
    bool sessionOpen = false;
    std::optional<QDateTime> planDate;  // local time
    int planWays = 0;                   // 0 without a plan date
    int measurementCount = 0;
    std::optional<QDateTime> profileDate;  // local time

    bool operator==(const HomeFacts& other) const = default;
};

size_t qHash(const HomeFacts& facts, size_t seed = 0);

// The three faces of the app-wide processor connection on home.
enum class ProcessorLook { connected, connecting, notConnected };

// The open session, the last plan, the saved graphs (a new store over the documents folder when none
// is given) and the latest sound profile. None when a read failed.
QCoro::Task<std::optional<HomeFacts>> readHomeFacts(AppScope& scope, SnapshotStorageService* snapshots = nullptr);

// Connected needs a ready status and a controller; every state but connecting is otherwise not connected.
ProcessorLook processorLookOf(const ProcessorConnection& connection);

}  // namespace quorvalen
