/*
 * Holds the process-wide animation switch, on at start; a change is seen at the next read.
 */
#include "core/motion/motion_settings.h"

namespace quorvalen {

namespace {
bool gAnimationsEnabled = true;
}

bool MotionSettings::animationsEnabled() { return gAnimationsEnabled; }

void MotionSettings::setAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }

}  // namespace quorvalen
