#pragma once

#include "screens/sound_profile/services/preference_engine_service.h"

namespace quorvalen::testing {

// Five axis scores, subBass copying bass as a finished test gives them.
inline AxisScores axisScores(int bass, int lowMid, int presence, int treble) {
    return {{SoundAxisId::subBass, bass},
            {SoundAxisId::bass, bass},
            {SoundAxisId::lowMid, lowMid},
            {SoundAxisId::presence, presence},
            {SoundAxisId::treble, treble}};
}

}  // namespace quorvalen::testing
