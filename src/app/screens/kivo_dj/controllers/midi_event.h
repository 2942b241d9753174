#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <tuple>

#include "screens/kivo_dj/controllers/midi_input.h"

namespace quorvalen {

enum class MidiKind { noteOn, noteOff, controlChange, pitchBend, unsupported };
enum class PitchSide { back, center, forward };
// The message type of a stored control; the names are written to the map file.
enum class MidiMessage { note, cc, pitchBend };

QString midiKindName(MidiKind kind);
QString midiMessageName(MidiMessage message);
std::optional<MidiMessage> midiMessageNamed(const QString& name);

// One decoded message of an input.
struct MidiEvent {
    MidiInputRef input;
    int channel = 1;  // 1..16
    MidiKind kind = MidiKind::controlChange;
    int data1 = 0;
    int data2 = 0;
    std::optional<PitchSide> pitchSide;  // pitch bend only

    QString model() const { return input.model(); }
    QString sessionInput() const { return input.sessionInput(); }
    QString stableKey() const { return input.stableKey(); }
    QString toString() const;
    friend bool operator==(const MidiEvent&, const MidiEvent&) = default;
};

// The physical control that sent an event, in the terms maps are stored under.
struct MidiControlId {
    QString model;
    int channel = 1;
    MidiMessage message = MidiMessage::cc;
    int number = 0;

    // Throws std::invalid_argument ("event") for an unsupported event.
    static MidiControlId of(const MidiEvent& event);
    QString toString() const;

    friend bool operator==(const MidiControlId&, const MidiControlId&) = default;
    friend bool operator<(const MidiControlId& a, const MidiControlId& b) {
        return std::tie(a.model, a.channel, a.message, a.number) < std::tie(b.model, b.channel, b.message, b.number);
    }
};

// Turns the first message of a packet into an event; stateless.
class MidiDecoder {
public:
    std::optional<MidiEvent> decode(const QByteArray& bytes, const MidiInputRef& input) const;
};

}  // namespace quorvalen
