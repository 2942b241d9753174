#pragma once

#include <functional>

namespace quorvalen {

// selection is the small click of a step; success and error are the notifications of an outcome.
enum class HapticImpact { light, medium, heavy, selection, success, error };

// The platform's haptic impacts. The desktop has none; tests install a recorder.
class HapticFeedback {
public:
    static void impact(HapticImpact impact);
    // Receives every impact instead of the platform; an empty function restores it.
    static void setReceiverForTesting(std::function<void(HapticImpact)> receiver);
};

}  // namespace quorvalen
