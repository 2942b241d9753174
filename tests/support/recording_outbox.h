/*
 * Records each submitted outcome with its session id, in call order, and sends nothing. The base
 * class still takes a client source, so it gets one whose task yields a null client; the
 * overriding submit does not ask for it.
 */
#pragma once

#include <utility>
#include <vector>

#include "services/outcome_outbox.h"

namespace quorvalen::testing {

// An outbox that keeps what it is handed instead of delivering it.
class RecordingOutbox : public OutcomeOutbox {
public:
    explicit RecordingOutbox(std::shared_ptr<PreferenceStore> store)
        : OutcomeOutbox(std::move(store), [] {
              return []() -> QCoro::Task<std::shared_ptr<AiAlignmentApiClient>> { co_return std::shared_ptr<AiAlignmentApiClient>(); }();
          }) {}

    QCoro::Task<void> submit(QString sessionId, nlohmann::json outcome) override {
        submitted.emplace_back(std::move(sessionId), std::move(outcome));
        co_return;
    }

    std::vector<std::pair<QString, nlohmann::json>> submitted;
};

}  // namespace quorvalen::testing
