/*
 * Decodes raw MIDI bytes into typed events and derives from them the identity a stored control is
 * known by. The decoder reads the status byte, checks the data bytes that the message needs and
 * fills an event; MidiControlId::of then keeps the model, channel, message type and number and
 * drops the value. The message names work in both directions because they are written to the map
 * file, so changing one would leave names already stored unrecognised.
 */
#include "screens/kivo_dj/controllers/midi_event.h"

#include <stdexcept>

namespace quorvalen {

QString midiKindName(MidiKind kind) {
    switch (kind) {
        case MidiKind::noteOn: return QStringLiteral("noteOn");
        case MidiKind::noteOff: return QStringLiteral("noteOff");
        case MidiKind::controlChange: return QStringLiteral("controlChange");
        case MidiKind::pitchBend: return QStringLiteral("pitchBend");
        case MidiKind::unsupported: break;
    }
    return QStringLiteral("unsupported");
}

QString midiMessageName(MidiMessage message) {
    switch (message) {
        case MidiMessage::note: return QStringLiteral("note");
        case MidiMessage::cc: return QStringLiteral("cc");
        case MidiMessage::pitchBend: break;
    }
    return QStringLiteral("pitchBend");
}

// Searches by calling midiMessageName for the candidates, so reading and writing share one
// spelling. An unknown name, "unsupported" included, gives nullopt.
std::optional<MidiMessage> midiMessageNamed(const QString& name) {
    for (MidiMessage message : {MidiMessage::note, MidiMessage::cc, MidiMessage::pitchBend})
        if (midiMessageName(message) == name) return message;
    return std::nullopt;
}

QString MidiEvent::toString() const {
    return QStringLiteral("MidiEvent(MidiKind.%1 ch%2 #%3 = %4)").arg(midiKindName(kind)).arg(channel).arg(data1).arg(data2);
}

MidiControlId MidiControlId::of(const MidiEvent& event) {
    MidiMessage message = MidiMessage::cc;
    switch (event.kind) {
        case MidiKind::noteOn:
        // Press and release share one identity, so a map entry for a note matches both.
        case MidiKind::noteOff: message = MidiMessage::note; break;
        case MidiKind::controlChange: message = MidiMessage::cc; break;
        // The decoder leaves data1 at 0 for pitch bend, so a decoded bend is number 0 of its
        // channel.
        case MidiKind::pitchBend: message = MidiMessage::pitchBend; break;
        case MidiKind::unsupported:
            throw std::invalid_argument("event: a message the kivo does not use is no control");
    }
    return {event.model(), event.channel, message, event.data1};
}

QString MidiControlId::toString() const {
    return QStringLiteral("MidiControlId(%1, ch%2, %3 %4)").arg(model).arg(channel).arg(midiMessageName(message)).arg(number);
}

std::optional<MidiEvent> MidiDecoder::decode(const QByteArray& bytes, const MidiInputRef& input) const {
    if (bytes.isEmpty()) return std::nullopt;
    const int status = quint8(bytes[0]);
    // Below 0x80 is a data byte without its status; from 0xF0 up are system messages, which carry
    // no channel.
    if (status < 0x80 || status >= 0xF0) return std::nullopt;
    // The low four bits hold 0..15, shown as 1..16: status 0x93 is channel 4.
    const int channel = (status & 0x0F) + 1;
    const auto byteAt = [&](int i) { return int(quint8(bytes[i])); };
    // Data bytes have the top bit clear. The size is tested first, so byteAt never reads past a
    // short packet.
    const bool twoData = bytes.size() >= 3 && byteAt(1) < 0x80 && byteAt(2) < 0x80;
    MidiEvent event{input, channel, MidiKind::unsupported, 0, 0, std::nullopt};
    switch (status & 0xF0) {
        case 0x80:
        case 0xB0:
            if (!twoData) return std::nullopt;
            event.kind = (status & 0xF0) == 0x80 ? MidiKind::noteOff : MidiKind::controlChange;
            event.data1 = byteAt(1);
            event.data2 = byteAt(2);
            return event;
        case 0x90:
            if (!twoData) return std::nullopt;
            event.data1 = byteAt(1);
            event.data2 = byteAt(2);
            // MIDI allows a note-on with velocity 0 as a release; without this case such a key
            // would seem pressed again.
            event.kind = event.data2 == 0 ? MidiKind::noteOff : MidiKind::noteOn;
            return event;
        case 0xE0: {
            if (!twoData) return std::nullopt;
            // Low seven bits come first: bytes 0x00 0x40 give 0 + 128 * 64 = 8192, the middle of
            // 0..16383.
            const int value = byteAt(1) + 128 * byteAt(2);
            event.kind = MidiKind::pitchBend;
            event.data2 = value;
            // Values 8064 to 8320 inclusive count as center, so small jitter around rest picks no
            // side.
            event.pitchSide = value < 8192 - 128 ? PitchSide::back : value > 8192 + 128 ? PitchSide::forward : PitchSide::center;
            return event;
        }
        default:  // 0xA0, 0xC0, 0xD0
            // Program change and channel pressure have one data byte, so two bytes are enough
            // here; the kind stays unsupported.
            if (bytes.size() < 2 || byteAt(1) >= 0x80) return std::nullopt;
            event.data1 = byteAt(1);
            event.data2 = bytes.size() >= 3 ? byteAt(2) : 0;
            return event;
    }
}

}  // namespace quorvalen
