/*
 * Turns the output reported by the audio route service into a place and a name for the phone-sound
 * button. PhoneSoundReading::of chooses the place by the kind of output and asks isProcessorAudio
 * only for Bluetooth music and LE outputs.
 */
#include "screens/device_control/input_row/phone_sound_reading.h"

#include <QRegularExpression>

#include "screens/device_control/models/processor_profile.h"

namespace quorvalen {

QString phoneSoundPlaceName(PhoneSoundPlace place) {
    switch (place) {
        case PhoneSoundPlace::onProcessor: return QStringLiteral("onProcessor");
        case PhoneSoundPlace::elsewhere: return QStringLiteral("elsewhere");
        case PhoneSoundPlace::onPhone: return QStringLiteral("onPhone");
        case PhoneSoundPlace::unknown: break;
    }
    return QStringLiteral("unknown");
}

QString toString(PhoneSoundPlace place) { return QStringLiteral("PhoneSoundPlace.") + phoneSoundPlaceName(place); }

bool isProcessorAudio(const std::optional<QString>& name, const ProcessorProfile* profile) {
    if (!name || !profile || !profile->hasInputSource) return false;
    static const QRegularExpression separators(QStringLiteral("[\\s_-]+"));
    const QStringList words = name->trimmed().split(separators);
    // For the token "ABC" the name "abc-12 Rear" splits into "abc", "12" and "Rear" and matches,
    // while "ABC12" stays one word and does not.
    return !words.isEmpty() && words.first().toUpper() == profile->nameToken.toUpper();
}

PhoneSoundReading PhoneSoundReading::of(const ActiveAudioOutput& output, const ProcessorProfile* profile) {
    switch (output.kind) {
        case OutputKind::bluetoothMusic:
        case OutputKind::bluetoothLe:
            return {isProcessorAudio(output.name, profile) ? PhoneSoundPlace::onProcessor : PhoneSoundPlace::elsewhere,
                    output.name};
        // The speaker's own name is dropped, so the place alone identifies the phone.
        case OutputKind::speaker: return {PhoneSoundPlace::onPhone, std::nullopt};
        case OutputKind::unknown: return unknown();
        // These kinds count as elsewhere even when their name begins with the processor's token.
        case OutputKind::bluetoothCall:
        case OutputKind::cable:
        case OutputKind::usbInterface:
        case OutputKind::other: break;
    }
    return {PhoneSoundPlace::elsewhere, output.name};
}

QString PhoneSoundReading::toString() const {
    return QStringLiteral("PhoneSoundReading(") + quorvalen::toString(place) + QStringLiteral(", ") +
           deviceName.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

}  // namespace quorvalen
