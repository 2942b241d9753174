#pragma once

namespace quorvalen {

// The one app-wide switch for animations. Animated components read it before they animate;
// with motion reduced they jump to their end state. Tests switch it.
class MotionSettings {
public:
    static bool animationsEnabled();
    static void setAnimationsEnabled(bool enabled);
};

}  // namespace quorvalen
