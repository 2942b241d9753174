#pragma once

// The comparison clips of the listening test: one seamless instrumental loop per genre, the same
// loop through each tonal filter, and their MP3 form.

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "screens/sound_profile/models/sound_axis.h"
#include "screens/sound_profile/services/interpolation_engine_service.h"

namespace quorvalen::clips {

constexpr int kSampleRate = 48000;
constexpr std::size_t kLoopFrames = std::size_t(1) << 19;  // 16 beats of 32768 frames, 10.9 s
constexpr double kLoopPeak = 0.4;                           // -8 dBFS, so that +6 dB stays below full scale
// The electronic clips also serve as the working-volume music, which must run at least 58 s.
constexpr double kElectronicSeconds = 64.0;
constexpr double kEnvelopeBlockSeconds = 0.1;

// The genre's loop, mono; the same seed gives the same samples. Every note wraps around the end,
// so the loop repeats without a seam.
std::vector<float> synthesizeLoop(MusicalGenre genre, std::uint32_t seed);
// The loop through the biquad as a periodic signal: one pass settles the filter, the next is kept.
std::vector<float> filterLoop(const std::vector<float>& loop, const BiquadCoefficients& coefficients);
// The loop through the axis's tonal filter at the gain.
std::vector<float> loopThroughAxis(const std::vector<float>& loop, SoundAxisId axis, double gainDb);
// The loop repeated whole until it lasts at least the seconds (once when it already does).
std::vector<float> repeatLoop(const std::vector<float>& loop, double seconds);
// The RMS level in dBFS of every 0.1 s block from the start, as {"blockSeconds": 0.1, "rmsDbfs": [...]}.
QByteArray envelopeJson(const std::vector<float>& mono);
// Gain of the variant kind in dB (±6, ±1.5, 0).
double gainOfKind(PreferenceVariantKind kind);

// Constant-bit-rate mono MP3 through LAME; empty on failure.
QByteArray encodeMp3(const std::vector<float>& samples);
// The samples of a mono MP3 through LAME's decoder, scaled to ±1; empty on failure.
std::vector<float> decodeMp3(const QByteArray& mp3);

}  // namespace quorvalen::clips
