#pragma once

#include <QMetaType>

namespace quorvalen {

// One microphone block of the working-volume music against the music's own energy.
struct WorkingVolumeReading {
    double microphoneEnergy = 0.0;
    double programEnergy = 0.0;
    double floorEnergy = 0.0;
    bool clipped = false;
    // The music jumped since the previous reading.
    bool restart = false;
};

enum class WorkingVolumeStatus { listening, tracking, stoppedGrowing, micSaturated, noSignal };

}  // namespace quorvalen

Q_DECLARE_METATYPE(quorvalen::WorkingVolumeReading)
