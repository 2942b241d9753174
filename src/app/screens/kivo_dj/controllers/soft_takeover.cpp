/*
 * Lets a MIDI control move a position only while it is caught, with separate state for each pair
 * of session input and control. Each value is quantized through the invoker and compared, on the
 * 0..127 scale, with the published position: meeting or crossing it catches, and a published
 * number absent from the kept history releases. After reset() or resetSession() the control has to
 * catch again.
 */
#include "screens/kivo_dj/controllers/soft_takeover.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "screens/kivo_dj/controllers/kivo_action_invoker.h"

namespace quorvalen {

int SoftTakeover::numberOf(double position) { return int(std::round(std::clamp(position, 0.0, 1.0) * 127)); }

bool SoftTakeover::apply(const QString& actionId, const MidiControlId& control, KivoActionInvoker& invoker,
                         bool lastOfBatch, const QString& sessionInput, int value) {
    if (value < 0 || value > 127) throw std::out_of_range("value: " + std::to_string(value) + " is not in 0..127");
    ControlState& state = states_[Key{sessionInput, control}];
    const int controller = numberOf(invoker.quantize(actionId, value / 127.0));
    const int shown = numberOf(invoker.publishedPosition(actionId));
    if (state.caught) {
        const auto found = std::find(state.history.rbegin(), state.history.rend(), shown);
        if (found == state.history.rend()) {
            state.caught = false;
            state.history.clear();
        } else {
            // The published position may trail the ones sent, so the match stays and only older
            // entries go: {60, 64, 70} with 64 shown becomes {64, 70}.
            state.history.erase(state.history.begin(), std::prev(found.base()));
        }
    }
    if (!state.caught) {
        // A fast move can skip the shown number: from 60 to 70 with 64 shown still counts as a
        // catch.
        const bool crossed = state.last && ((*state.last < shown && shown < controller) ||
                                            (controller < shown && shown < *state.last));
        if (controller == shown || crossed) {
            state.caught = true;
            state.history = {shown};
        }
    }
    // Kept for uncaught values too, because the next call needs it to see a crossing.
    state.last = controller;
    if (!state.caught) return false;
    if (!lastOfBatch) return true;
    if (state.history.empty() || state.history.back() != controller) state.history.push_back(controller);
    invoker.setPosition(actionId, value / 127.0);
    return true;
}

void SoftTakeover::reset(const QString& sessionInput, const MidiControlId& control) {
    states_.erase(Key{sessionInput, control});
}

void SoftTakeover::resetSession(const QString& sessionInput) {
    std::erase_if(states_, [&](const auto& entry) { return entry.first.first == sessionInput; });
}

}  // namespace quorvalen
