#pragma once

#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "screens/kivo_dj/controllers/midi_event.h"

namespace quorvalen {

class KivoActionInvoker;

// Lets a position control act only once it has caught what the desk shows, and takes the catch
// away when something else moves that value.
class SoftTakeover {
public:
    // Whether the control is caught after this value; only a caught last value of its batch acts.
    // A value outside 0..127 throws std::out_of_range ("value").
    bool apply(const QString& actionId, const MidiControlId& control, KivoActionInvoker& invoker, bool lastOfBatch,
               const QString& sessionInput, int value);
    void reset(const QString& sessionInput, const MidiControlId& control);
    void resetSession(const QString& sessionInput);

    // round(clamp(p, 0, 1) × 127), halves away from zero.
    static int numberOf(double position);

private:
    struct ControlState {
        bool caught = false;
        std::optional<int> last;
        std::vector<int> history;  // oldest first
    };
    using Key = std::pair<QString, MidiControlId>;

    std::map<Key, ControlState> states_;
};

}  // namespace quorvalen
