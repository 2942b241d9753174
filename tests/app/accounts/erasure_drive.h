#pragma once

#include <functional>

#include "services/account_erasure_client.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {

// Moves virtual time on each time the erasure request waits (the pause after a retry's log line, or
// the time limit of a held answer) until done() holds. It advances by exactly the wait, so other
// timers of the application (which may come first) neither stop it nor shift the retries.
inline bool driveErasure(testing::VirtualScheduler& clock, const testing::LocalHttpServer& server,
                         const testing::LogCapture& logs, const std::function<bool()>& done) {
    const auto retries = [&] { return logs.startingWith("account_erasure_retry: ").size(); };
    const qsizetype retriedBefore = retries();
    qsizetype retried = retriedBefore;
    int held = server.heldCount();
    for (int step = 0; step < 12 && !done(); ++step) {
        testing::LocalHttpServer::waitFor([&] { return done() || retries() > retried || server.heldCount() > held; });
        if (done()) break;
        if (retries() > retried) {
            retried = retries();
            const auto pause = std::min<qsizetype>(retried - retriedBefore, AccountErasureClient::kAttempts - 1) - 1;
            clock.advance(AccountErasureClient::kPauses[pause]);
        } else if (server.heldCount() > held) {
            held = server.heldCount();
            clock.advance(AccountErasureClient::kRequestTimeout);
        } else {
            clock.runNext();
        }
    }
    return done();
}

}  // namespace quorvalen
