#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <optional>

#include "core/async/shared_completion.h"

namespace quorvalen {

// A part that the engine host builds around its engine and tears down with it. Each part class
// names itself with a static partName() for the host's lookup by type.
class KivoHostPart {
public:
    virtual ~KivoHostPart() = default;
    virtual void dispose() = 0;
};

// A part that becomes usable later and closes asynchronously. close runs once: later calls get the
// first call's completion. dispose starts close without waiting.
class KivoAsyncHostPart : public KivoHostPart {
public:
    virtual QFuture<void> ready() = 0;
    QFuture<void> close();
    void dispose() override { close(); }

protected:
    // The teardown itself, run by the first close.
    virtual QCoro::Task<void> closeOnce() = 0;

private:
    std::optional<SharedCompletion<void>> closing_;
};

}  // namespace quorvalen
