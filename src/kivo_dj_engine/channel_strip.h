#pragma once

#include "biquad.h"

namespace kivo_engine {

// One mixer channel after the deck: gain, three-band equalizer with kills, and the filter (fourth order,
// -6 dB at its cutoff).
// Bands split at 250 Hz and 4 kHz with fourth-order Linkwitz-Riley crossovers, so the bands sum flat.
class ChannelStrip {
public:
    static constexpr double kLowSplit = 250;
    static constexpr double kHighSplit = 4000;
    static constexpr double kGainRangeDb = 12;    // the gain control's dB at -1 and 1
    static constexpr double kBandRangeDb = 12;    // each band's dB at -1 and 1
    static constexpr double kFilterLowest = 40;   // the low-pass cutoff at -1
    static constexpr double kFilterHighest = 16000;  // the high-pass cutoff at 1
    static constexpr double kFilterTop = 20000;   // the low-pass cutoff as it leaves 0
    static constexpr double kFilterBottom = 20;   // the high-pass cutoff as it leaves 0
    static constexpr double kFilterDeadZone = 0.01;

    ChannelStrip();

    void setGain(double position) { gainTarget_ = dbToGain(position * kGainRangeDb); }
    void setBand(int band, double position) {
        bandPosition_[band] = position;
        updateBand(band);
    }
    void setKill(int band, bool on) {
        kill_[band] = on;
        updateBand(band);
    }
    void setFilter(double position);

    // In place over interleaved stereo frames.
    void process(float* frames, int count);

    // The designed response of the settings asked for (gain, bands, kills, filter) at a frequency, in dB.
    double responseDb(double frequency) const;

    // The filter's cutoff for a position, 0 when the filter is off (negative: low-pass).
    static double filterCutoff(double position);
    static double dbToGain(double db);

private:
    void updateBand(int band) { bandTarget_[band] = kill_[band] ? 0.0 : dbToGain(bandPosition_[band] * kBandRangeDb); }

    double gain_ = 1, gainTarget_ = 1;
    double bandPosition_[3] = {0, 0, 0};
    bool kill_[3] = {false, false, false};
    double band_[3] = {1, 1, 1};
    double bandTarget_[3] = {1, 1, 1};
    // Low band: two low-pass sections at the low split, then the all-pass of the high split.
    StereoBiquad lowA_, lowB_, lowAllPass_;
    // The rest: two high-pass sections at the low split, then split again into mid and high.
    StereoBiquad restA_, restB_, midA_, midB_, highA_, highB_;
    int filterMode_ = 0;  // -1 low-pass, 0 off, 1 high-pass
    StereoBiquad filterA_, filterB_;
};

}  // namespace kivo_engine
