/*
 * Computes the drawn response and hash of a channel's settings.
 */
#include "screens/device_control/models/channel_state.h"

#include <QHashFunctions>
#include <cmath>

namespace quorvalen {

bool ChannelState::filterContributes(const Slope& slope, double hz) {
    return !slope.isOff() && slope.dbPerOctave() > 0 && hz > 0;
}

double ChannelState::responseDbAt(double f) const {
    double db = 0;
    // Each cut acts only past its own corner: a 24 dB per octave high-pass at 80 Hz gives log2(80
    // / 40) = 1 octave, so -24 dB at 40 Hz.
    if (hpfOn() && f < hpfFreqHz) db -= hpfSlope.dbPerOctave() * std::log2(hpfFreqHz / f);
    if (lpfOn() && f > lpfFreqHz) db -= lpfSlope.dbPerOctave() * std::log2(f / lpfFreqHz);
    return db;
}

size_t qHash(const ChannelState& s, size_t seed) {
    return qHashMulti(seed, s.index, s.muted, s.gainDb, s.hpfFreqHz, s.hpfSlope, s.lpfFreqHz, s.lpfSlope, s.delayMs,
                      s.polarityInverted);
}

}  // namespace quorvalen
