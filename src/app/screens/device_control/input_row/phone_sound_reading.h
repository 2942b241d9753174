#pragma once

#include <QString>
#include <optional>

#include "services/audio_route_service.h"

namespace quorvalen {

class ProcessorProfile;

// Where the device's own sound plays, in this order.
enum class PhoneSoundPlace { onProcessor, elsewhere, onPhone, unknown };

// "onProcessor" and so on.
QString phoneSoundPlaceName(PhoneSoundPlace place);
// "PhoneSoundPlace.onProcessor" and so on.
QString toString(PhoneSoundPlace place);

// Whether an output of that name is the processor's Bluetooth receiver: the first word of the name
// (split at blanks, "_" and "-") equals the profile's model token, both upper-cased, and the model
// has an input-source choice.
bool isProcessorAudio(const std::optional<QString>& name, const ProcessorProfile* profile);

// Where the device's sound plays and the name of the output it goes to.
struct PhoneSoundReading {
    PhoneSoundPlace place = PhoneSoundPlace::unknown;
    std::optional<QString> deviceName;

    static PhoneSoundReading unknown() { return {}; }
    // The reading of an output for the processor's profile (none before anything was read).
    static PhoneSoundReading of(const ActiveAudioOutput& output, const ProcessorProfile* profile);

    // "PhoneSoundReading(PhoneSoundPlace.elsewhere, Living room)"; "null" without a name.
    QString toString() const;
    friend bool operator==(const PhoneSoundReading&, const PhoneSoundReading&) = default;
};

}  // namespace quorvalen
