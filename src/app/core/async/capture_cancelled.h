#pragma once

#include <stdexcept>

namespace quorvalen {

// Thrown by a cancelled long step; callers treat it as a silent stop.
class CaptureCancelled : public std::runtime_error {
public:
    CaptureCancelled() : std::runtime_error("capture cancelled") {}
};

}  // namespace quorvalen
