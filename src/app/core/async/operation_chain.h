#pragma once

#include <QCoro/QCoroTask>
#include <functional>

#include "core/async/shared_completion.h"

namespace quorvalen {

// Runs asynchronous operations one after another in call order. An operation starts once the one
// before it has ended, whatever its outcome; its own failure reaches only its own caller.
class OperationChain {
public:
    OperationChain() { tail_.complete(); }

    // skip is asked at the operation's turn (the chain's owner may be gone by then, so it must be safe
    // to call); when it answers true the operation completes without running.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> operation, std::function<bool()> skip);

private:
    SharedCompletion<void> tail_;
};

}  // namespace quorvalen
