#pragma once

#include "core/motion/motion_settings.h"
#include "core/time/scheduler.h"

class QWidget;

namespace quorvalen {

// The duration an animation of the widget takes: none when the platform asks for no animations.
inline Millis motionFor(const QWidget*, Millis duration) {
    return MotionSettings::animationsEnabled() ? duration : Millis(0);
}

}  // namespace quorvalen
