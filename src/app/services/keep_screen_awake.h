#pragma once

#include <QCoro/QCoroTask>
#include <memory>

namespace quorvalen {

// Keeps the display on while a measurement runs.
class KeepScreenAwake {
public:
    virtual ~KeepScreenAwake() = default;
    virtual QCoro::Task<void> enable() = 0;
    virtual QCoro::Task<void> disable() = 0;
    virtual bool isEnabled() const = 0;

    // Windows: the thread's execution state; elsewhere the desktop's screen saver service on the session bus.
    static std::shared_ptr<KeepScreenAwake> desktop();
};

}  // namespace quorvalen
