/*
 * Holds the settings of one output channel as a plain value. Changes go through the with methods,
 * which leave the original alone and return an altered copy, so two states can be compared to see
 * what differs. The drawing code and both on/off tests share one rule for whether a cut counts.
 */
#pragma once

#include <QString>

#include "screens/device_control/models/slope.h"

namespace quorvalen {

// What one output channel of the processor holds.
struct ChannelState {
    int index = 0;
    bool muted = false;
    double gainDb = 0.0;
    double hpfFreqHz = 20.0;
    Slope hpfSlope;
    double lpfFreqHz = 20000.0;
    Slope lpfSlope;
    double delayMs = 0.0;
    bool polarityInverted = false;

    // Compares doubles exactly, so a value that has been rounded on the way counts as a change.
    bool operator==(const ChannelState& other) const = default;

    // "Ch 1" for channel 0.
    QString label() const { return QStringLiteral("Ch ") + QString::number(index + 1); }
    bool hpfOn() const { return filterContributes(hpfSlope, hpfFreqHz); }
    bool lpfOn() const { return filterContributes(lpfSlope, lpfFreqHz); }
    // The asymptotic magnitude of the two cuts at a frequency, for drawing.
    double responseDbAt(double hz) const;

    ChannelState withMuted(bool value) const { return with(&ChannelState::muted, value); }
    ChannelState withGainDb(double value) const { return with(&ChannelState::gainDb, value); }
    ChannelState withHpfFreqHz(double value) const { return with(&ChannelState::hpfFreqHz, value); }
    ChannelState withHpfSlope(Slope value) const { return with(&ChannelState::hpfSlope, std::move(value)); }
    ChannelState withLpfFreqHz(double value) const { return with(&ChannelState::lpfFreqHz, value); }
    ChannelState withLpfSlope(Slope value) const { return with(&ChannelState::lpfSlope, std::move(value)); }
    ChannelState withDelayMs(double value) const { return with(&ChannelState::delayMs, value); }
    ChannelState withPolarityInverted(bool value) const { return with(&ChannelState::polarityInverted, value); }

    static bool filterContributes(const Slope& slope, double hz);

private:
    // T is deduced from both the field and the value, so they must agree exactly. No range is
    // checked here.
    template <typename T>
    ChannelState with(T ChannelState::*field, T value) const {
        ChannelState copy = *this;
        copy.*field = std::move(value);
        return copy;
    }
};

// Covers the same fields as operator==; a field added to the struct belongs in both.
size_t qHash(const ChannelState& state, size_t seed = 0);

}  // namespace quorvalen
