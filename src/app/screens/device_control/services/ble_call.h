#pragma once

#include "platform/ble_central.h"
#include "screens/device_control/services/async_slot.h"

namespace quorvalen {

// Starts a central operation and hands back its completion as a slot; its failure is the BleError.
inline AsyncSlot<Nothing> bleCall(const std::function<void(platform::BleDone)>& start) {
    AsyncSlot<Nothing> slot;
    start([slot](std::optional<platform::BleError> error) mutable {
        if (error)
            slot.failWith(*error);
        else
            slot.complete(Nothing{});
    });
    return slot;
}

template <typename T>
AsyncSlot<T> bleValueCall(const std::function<void(std::function<void(std::optional<platform::BleError>, T)>)>& start) {
    AsyncSlot<T> slot;
    start([slot](std::optional<platform::BleError> error, T value) mutable {
        if (error)
            slot.failWith(*error);
        else
            slot.complete(std::move(value));
    });
    return slot;
}

}  // namespace quorvalen
