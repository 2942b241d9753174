#pragma once

#include <QString>
#include <functional>

namespace quorvalen {

// What the dispatcher and soft takeover call to act on the desk. Unknown or unavailable ids do
// nothing (or answer false) unless said otherwise.
class KivoActionInvoker {
public:
    using Refusal = std::function<void(const QString& reason)>;

    virtual ~KivoActionInvoker() = default;

    virtual bool availableNow(const QString& actionId) = 0;
    // The start of a press, a hold or a wheel's nudge.
    virtual void begin(const QString& actionId, Refusal refused) = 0;
    // The end of a hold; it does not check availability.
    virtual void end(const QString& actionId) = 0;
    virtual void turnOn(const QString& actionId, Refusal refused) = 0;
    virtual void turnOff(const QString& actionId, Refusal refused) = 0;
    virtual bool isOn(const QString& actionId) = 0;
    virtual void setPosition(const QString& actionId, double position) = 0;
    // Throws std::logic_error for an unknown id.
    virtual double publishedPosition(const QString& actionId) = 0;
    virtual double quantize(const QString& actionId, double position) = 0;
    // Moves the browsed list by signed steps.
    virtual void scroll(int steps) = 0;
};

}  // namespace quorvalen
