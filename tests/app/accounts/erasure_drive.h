#pragma once

#include <functional>

#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/virtual_scheduler.h"

namespace quorvalen {

// Moves virtual time to the next timer each time the erasure request waits for one (a retry
// pause after its log line, or the time limit of a held answer) until done() holds.
inline bool driveErasure(testing::VirtualScheduler& clock, const testing::LocalHttpServer& server,
                         const testing::LogCapture& logs, const std::function<bool()>& done) {
    const auto retries = [&] { return logs.startingWith("account_erasure_retry: ").size(); };
    qsizetype retried = retries();
    int held = server.heldCount();
    for (int step = 0; step < 12 && !done(); ++step) {
        testing::LocalHttpServer::waitFor([&] { return done() || retries() > retried || server.heldCount() > held; });
        retried = retries();
        held = server.heldCount();
        if (!done()) clock.runNext();
    }
    return done();
}

}  // namespace quorvalen
