/*
 * Merges the output state and the heard positions into one value for the screens. A change in
 * either source rebuilds the whole value from both, so the two halves are current together.
 */
#include "screens/kivo_dj/services/kivo_output_reading.h"

namespace quorvalen {

KivoOutputReadingValues KivoOutputReadingValues::of(const KivoOutputState& state, const HeardPositionReading& heard) {
    KivoOutputReadingValues values;
    values.output = state.output;
    values.drop = state.drop;
    values.routeChanged = state.routeChangedAt.has_value();
    values.splitDisabledAlert = state.splitDisabledAlert;
    values.speaker = state.speaker;
    values.allowsCue = state.allowsCue;
    // Only the wired kinds allow scratching: a cable or a USB interface does, Bluetooth and the
    // speaker do not. It depends on the device alone, whereas allowsCue is taken over from the
    // state.
    values.allowsScratch = state.output.kind == OutputKind::cable || state.output.kind == OutputKind::usbInterface;
    values.heardA = heard.heardA;
    values.heardB = heard.heardB;
    return values;
}

KivoOutputReadingAdapter::KivoOutputReadingAdapter(ListenableValue<HeardPositionReading>& heard,
                                                   ListenableValue<KivoOutputState>& state)
    : heard_(heard), state_(state), values_(KivoOutputReadingValues::of(state.value(), heard.value())) {
    heardKey_ = heard_.addListener([this] { update(); });
    stateKey_ = state_.addListener([this] { update(); });
}

KivoOutputReadingAdapter::~KivoOutputReadingAdapter() { dispose(); }

void KivoOutputReadingAdapter::dispose() {
    // The destructor calls this as well, so after an explicit dispose the listeners are not
    // removed a second time.
    if (disposed_) return;
    disposed_ = true;
    // Both listeners capture this and write to values_, so they are removed before values_ is
    // disposed.
    heard_.removeListener(heardKey_);
    state_.removeListener(stateKey_);
    values_.dispose();
}

}  // namespace quorvalen
