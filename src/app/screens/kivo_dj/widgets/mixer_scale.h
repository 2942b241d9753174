#pragma once

namespace quorvalen {

// The step scale of one mixer setting: steps below and above zero (each at least 1). It relates a
// value -1..1 to a position 0..1 along a control.
class MixerScale {
public:
    // Counts below 1 are taken as 1.
    constexpr MixerScale(int below, int above) : below_(below < 1 ? 1 : below), above_(above < 1 ? 1 : above) {}

    int below() const { return below_; }
    int above() const { return above_; }

    double positionOf(double value) const;
    double zeroPosition() const { return double(below_) / (below_ + above_); }
    // The value at a position, continuous; the position is clamped to 0..1.
    double positionAt(double position) const;
    // The nearest whole step of a value, halves away from zero.
    int stepsAt(double value) const;

private:
    int below_;
    int above_;
};

}  // namespace quorvalen
