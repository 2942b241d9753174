#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace quorvalen {

class AiAlignmentApiClient;
class PreferenceStore;

// One outcome waiting for delivery.
struct PendingOutcome {
    QString sessionId;
    nlohmann::json outcome = nlohmann::json::object();

    // {"sessionId": ..., "outcome": ...}, in this key order.
    nlohmann::ordered_json toJson() const;
};

// Gives the client each delivery goes through; asked at every delivery, never closed here.
using AlignmentClientFactory = std::function<QCoro::Task<std::shared_ptr<AiAlignmentApiClient>>()>;

// Durable delivery of alignment outcomes. An outcome is delivered at once; one that fails for a
// reason that may pass is kept (at most 20, oldest dropped) and replayed by a later drain; one
// the service refuses as invalid is dropped. Every instance shares the one stored list, one
// chain of drains and one chain of changes to the list.
class OutcomeOutbox {
public:
    static constexpr const char* kOutboxPreference = "ai_outcome_outbox";
    static constexpr const char* kCorruptPreference = "ai_outcome_outbox_corrupt";
    static constexpr int kCapacity = 20;

    OutcomeOutbox(std::shared_ptr<PreferenceStore> store, AlignmentClientFactory clientFactory);
    virtual ~OutcomeOutbox() = default;

    // Delivers now and keeps the outcome when the delivery is deferred; a failed write of the
    // list is passed on.
    virtual QCoro::Task<void> submit(QString sessionId, nlohmann::json outcome);
    // Queues one replay pass over the stored list after the drains before it; the future ends
    // with the pass (failing when one of its writes failed).
    QFuture<void> drain();
    // The stored list; an unreadable one is copied aside and read as empty.
    std::vector<PendingOutcome> pending() const;

private:
    enum class Delivery { accepted, refused, deferred };

    static QCoro::Task<Delivery> deliver(AlignmentClientFactory factory, PendingOutcome entry);
    static QCoro::Task<void> runDrain(QFuture<void> previous, std::shared_ptr<PreferenceStore> store,
                                      AlignmentClientFactory factory, std::function<void(std::exception_ptr)> done);
    static std::vector<PendingOutcome> read(PreferenceStore& store);
    static void save(PreferenceStore& store, const std::vector<PendingOutcome>& entries);
    static void append(PreferenceStore& store, PendingOutcome entry);
    static void removeMatching(PreferenceStore& store, const PendingOutcome& entry);

    std::shared_ptr<PreferenceStore> store_;
    AlignmentClientFactory clientFactory_;
};

}  // namespace quorvalen
