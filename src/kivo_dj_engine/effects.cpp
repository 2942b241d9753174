/*
 * Processes one deck's sound in place, a stereo frame at a time: a held repeat slice replaces the
 * input, then a swept low-pass, an echo, a reverb and a brake each work on what the one before
 * left. The setters only prepare state; processFrame() makes it audible by moving a wet share per
 * effect toward 0 or 1. Echo and reverb also have an active flag that outlives their switch, so
 * that tails ring out, and they drop it themselves once quiet. A clean fades to the untouched
 * input and then resets the chain.
 */
#include "effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kivo_engine {

namespace {

// Comb and all-pass lengths in frames at 48 kHz; the right channel's are a little longer.
constexpr int kCombLengths[4] = {1215, 1293, 1390, 1476};
constexpr int kAllPassLengths[2] = {605, 480};
constexpr int kStereoSpread = 25;
constexpr float kCombFeedback = 0.84f;
constexpr float kCombDamping = 0.2f;
constexpr float kAllPassFeedback = 0.5f;
constexpr float kReverbInput = 0.02f;
constexpr float kReverbLevel = 1.0f;
// A reverb silent for this long has nothing left in its lines.
constexpr int kReverbQuietFrames = 2 * (1476 + kStereoSpread) + 605 + 480 + 2 * kStereoSpread;
// The sweep's cutoff moves in steps this many frames apart.
constexpr int kSweepStep = 16;
constexpr float kRampStep = 1.0f / DeckEffects::kRampFrames;

// One frame's step of a ramp, stopped at the target. The step of 1/256 is exact in a float, so a
// share that starts at 0 is exactly 1 after 256 frames and exactly 0 after 256 more; the tests
// against 0 in this class rely on that.
float toward(float value, float target) {
    return value < target ? std::min(target, value + kRampStep) : std::max(target, value - kRampStep);
}

}  // namespace

DeckEffects::Line DeckEffects::makeLine(int frames) {
    Line line;
    line.samples.reset(new float[2 * std::size_t(frames)]());
    line.size = frames;
    return line;
}

// The echo line has one frame more than the longest delay, so its read and write slots never
// coincide. The reverb's twelve lines share one block, sized in a first pass and handed out in a
// second that must use the same lengths: 6459 floats left and 6609 right, 13068 together.
DeckEffects::DeckEffects()
    : beatFrames_(kSampleRate * 60 / kNeutralBpm),
      repeat_(makeLine(kLongestFrames)),
      echo_(makeLine(kLongestFrames + 1)),
      brake_(makeLine(kLongestFrames + 1)) {
    std::copy(std::begin(kDefaultDivision), std::end(kDefaultDivision), division_);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kCombs; ++i) reverbMemorySize_ += kCombLengths[i] + c * kStereoSpread;
        for (int i = 0; i < kAllPasses; ++i) reverbMemorySize_ += kAllPassLengths[i] + c * kStereoSpread;
    }
    reverbMemory_.reset(new float[std::size_t(reverbMemorySize_)]());
    float* at = reverbMemory_.get();
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kCombs; ++i) {
            const int size = kCombLengths[i] + c * kStereoSpread;
            combs_[c][i] = Comb{at, size};
            at += size;
        }
        for (int i = 0; i < kAllPasses; ++i) {
            const int size = kAllPassLengths[i] + c * kStereoSpread;
            allPasses_[c][i] = AllPass{at, size};
            at += size;
        }
    }
}

std::int64_t DeckEffects::divisionFrames(int slot) const {
    // Half a beat at 120 BPM is 12000 frames at 48 kHz. The cap keeps the result within the
    // allocated lines; slot is not checked here.
    return std::min<std::int64_t>(std::llround(kdjEffectDivisionBeats[division_[slot]] * beatFrames_), kLongestFrames);
}

void DeckEffects::setTempo(double bpm) {
    // Zero, negative and NaN tempos fail the test and give the neutral one. A running sweep or
    // echo follows the new beat, whereas a held repeat and a running brake keep the length they
    // started with.
    beatFrames_ = kSampleRate * 60 / (bpm > 0 ? std::clamp(bpm, kSlowestBpm, kFastestBpm) : kNeutralBpm);
}

void DeckEffects::setOn(Effect effect, bool on) {
    const int e = int(effect);
    if (on_[e] == on) return;
    on_[e] = on;
    ++changeSerial_;
    if (!on) {
        offSerial_[e] = changeSerial_;
        return;
    }
    switch (effect) {
    case Effect::filter:
        // Switched on again during its fade-out, the sweep goes on from where it is; only a fully
        // faded filter starts at the top.
        if (mix_[e] == 0) {
            sweep_.reset();
            sweepAt_ = 0;
        }
        break;
    case Effect::echo:
        // What the line held before it fell silent is not heard again.
        if (!echoActive_) echoClearedAt_ = echoAt_;
        echoActive_ = true;
        echoQuiet_ = 0;
        echoCut_ = false;
        echoWet_ = 1;
        break;
    case Effect::reverb:
        reverbActive_ = true;
        reverbQuiet_ = 0;
        reverbCut_ = false;
        reverbWet_ = 1;
        break;
    case Effect::brake:
        brakeAt_ = 0;
        brakeRead_ = 0;
        // Fixed here for the whole brake, and at least 1 because brake() divides by it.
        brakeLength_ = std::max<std::int64_t>(1, divisionFrames(e));
        break;
    }
}

void DeckEffects::setDivision(int slot, int index) {
    if (slot < 0 || slot >= kDivisionSlots || index < 0 || index >= kDivisionCount) return;
    division_[slot] = index;
}

void DeckEffects::holdRepeat() {
    if (repeatHeld_ || cleanLeft_ > 0) return;
    repeatHeld_ = true;
    // Fixed for the whole hold: the first repeatLength_ frames are stored while they sound live,
    // and from then on they replace the input.
    repeatLength_ = std::max<std::int64_t>(1, divisionFrames(kRepeatSlot));
    repeatAt_ = 0;
}

void DeckEffects::releaseRepeat() { repeatHeld_ = false; }

void DeckEffects::clean() {
    for (bool& on : on_) on = false;
    cleanLeft_ = kRampFrames;
}

void DeckEffects::followUp() {
    // A switch-off stores its serial, so a larger changeSerial_ means that something was switched
    // after it. With echo off at 5 and filter on at 6 the echo's tail is cut; with nothing after 5
    // it rings on. Only a flag is set here; echo() and reverb() do the fade.
    if (!on_[int(Effect::echo)] && echoActive_ && offSerial_[int(Effect::echo)] < changeSerial_) echoCut_ = true;
    if (!on_[int(Effect::reverb)] && reverbActive_ && offSerial_[int(Effect::reverb)] < changeSerial_)
        reverbCut_ = true;
}

bool DeckEffects::tailsSounding() const {
    return cleanLeft_ > 0 || (!on_[int(Effect::echo)] && echoActive_) || (!on_[int(Effect::reverb)] && reverbActive_) ||
           (!on_[int(Effect::filter)] && mix_[int(Effect::filter)] > 0) ||
           (!on_[int(Effect::brake)] && mix_[int(Effect::brake)] > 0);
}

void DeckEffects::resetChain() {
    repeatHeld_ = false;
    for (float& m : mix_) m = 0;
    sweep_.reset();
    sweepAt_ = 0;
    echoActive_ = false;
    echoClearedAt_ = echoAt_;
    echoCut_ = false;
    echoWet_ = 1;
    // An inactive reverb's memory is already zero, since reverb() empties it when it retires, so
    // the clearing can be skipped.
    if (reverbActive_) std::memset(reverbMemory_.get(), 0, sizeof(float) * std::size_t(reverbMemorySize_));
    for (auto& channel : combs_)
        for (Comb& comb : channel) comb.store = 0;
    reverbActive_ = false;
    reverbCut_ = false;
    reverbWet_ = 1;
}

void DeckEffects::process(float* frames, int count) {
    for (int i = 0; i < count; ++i) processFrame(frames[2 * i], frames[2 * i + 1]);
}

void DeckEffects::processFrame(float& left, float& right) {
    // Kept from before the repeat, so that a clean crosses back to the live deck and not to the
    // held slice.
    const float dryLeft = left, dryRight = right;
    if (repeatHeld_) {
        float* slice = repeat_.samples.get();
        if (repeatAt_ < repeatLength_) {
            slice[2 * repeatAt_] = left;
            slice[2 * repeatAt_ + 1] = right;
        } else {
            const std::int64_t k = repeatAt_ % repeatLength_;
            left = slice[2 * k];
            right = slice[2 * k + 1];
        }
        ++repeatAt_;
    }
    for (int e = 0; e < kEffectCount; ++e) mix_[e] = toward(mix_[e], on_[e] ? 1.0f : 0.0f);

    if (mix_[int(Effect::filter)] > 0) {
        if (sweepAt_ % kSweepStep == 0) updateSweep();
        const float m = mix_[int(Effect::filter)];
        left += (sweep_.process(0, left) - left) * m;
        right += (sweep_.process(1, right) - right) * m;
        ++sweepAt_;
    } else if (sweepAt_ != 0) {
        sweep_.reset();
        sweepAt_ = 0;
    }
    if (echoActive_) echo(left, right);
    if (reverbActive_) reverb(left, right);
    if (mix_[int(Effect::brake)] > 0) brake(left, right);

    if (cleanLeft_ > 0) {
        // Runs from 255/256 down to 0, so the last frame of a clean is the dry input itself and
        // resetChain() cuts nothing that is still heard.
        const float g = float(--cleanLeft_) * kRampStep;
        left = dryLeft + (left - dryLeft) * g;
        right = dryRight + (right - dryRight) * g;
        if (cleanLeft_ == 0) resetChain();
    }
}

void DeckEffects::updateSweep() {
    // One whole sweep per division: from the top down to the lowest cutoff and back.
    const double period = double(std::max<std::int64_t>(1, divisionFrames(int(Effect::filter))));
    const double phase = std::fmod(double(sweepAt_), period) / period;
    // Depth is 1 at the start of a period and 0 in the middle, and the power makes the sweep even
    // in octaves: phase 0 gives 18000 Hz, a quarter about 2121 Hz, a half 250 Hz.
    const double depth = (1 + std::cos(2 * kPi * phase)) / 2;
    const double cutoff = kFilterLowHz * std::pow(kFilterHighHz / kFilterLowHz, depth);
    sweep_.k = BiquadCoefficients::lowPass(cutoff, kFilterQ, kSampleRate);
}

void DeckEffects::echo(float& left, float& right) {
    const std::int64_t delay = std::max<std::int64_t>(1, divisionFrames(int(Effect::echo)));
    float* line = echo_.samples.get();
    const std::int64_t read = echoAt_ - delay;
    float dl = 0, dr = 0;
    // This also keeps a negative position out of the modulo, as echoClearedAt_ starts at 0 and
    // only moves up.
    if (read >= echoClearedAt_) {
        const std::int64_t r = read % echo_.size;
        dl = line[2 * r];
        dr = line[2 * r + 1];
    }
    const float send = mix_[int(Effect::echo)];
    const std::int64_t w = echoAt_ % echo_.size;
    // The switch governs only what enters the line, so the repeats go on after it is off, each
    // half the one before: 0.6, 0.3, then 0.15 of the source are heard.
    line[2 * w] = left * send + kEchoFeedback * dl;
    line[2 * w + 1] = right * send + kEchoFeedback * dr;
    ++echoAt_;
    const float wet = kEchoLevel * echoWet_;
    left += wet * dl;
    right += wet * dr;

    if (echoCut_) {
        echoWet_ = std::max(0.0f, echoWet_ - kRampStep);
        // Counts as a full quiet delay, so the test below retires the echo as soon as the send has
        // faded out as well.
        if (echoWet_ == 0) echoQuiet_ = delay;
    } else if (send == 0 && std::max(std::abs(dl), std::abs(dr)) < kTailFloor) {
        // Quiet for a whole delay: what the line holds is quieter still, for ever.
        ++echoQuiet_;
    } else {
        echoQuiet_ = 0;
    }
    if (send == 0 && !on_[int(Effect::echo)] && echoQuiet_ >= delay) {
        echoActive_ = false;
        echoCut_ = false;
        echoWet_ = 1;
        echoClearedAt_ = echoAt_;
    }
}

void DeckEffects::reverb(float& left, float& right) {
    const float send = mix_[int(Effect::reverb)];
    // Both channels are fed the same mono sum; their difference comes from the longer lines on the
    // right.
    const float in = (left + right) * 0.5f * kReverbInput * send;
    float out[2];
    for (int c = 0; c < 2; ++c) {
        float sum = 0;
        for (Comb& comb : combs_[c]) {
            const float y = comb.buffer[comb.index];
            comb.store = y * (1 - kCombDamping) + comb.store * kCombDamping;
            comb.buffer[comb.index] = in + comb.store * kCombFeedback;
            if (++comb.index == comb.size) comb.index = 0;
            sum += y;
        }
        for (AllPass& pass : allPasses_[c]) {
            const float y = pass.buffer[pass.index];
            pass.buffer[pass.index] = sum + y * kAllPassFeedback;
            if (++pass.index == pass.size) pass.index = 0;
            sum = y - sum;
        }
        out[c] = sum;
    }
    const float wet = kReverbLevel * reverbWet_;
    left += wet * out[0];
    right += wet * out[1];

    if (reverbCut_) {
        reverbWet_ = std::max(0.0f, reverbWet_ - kRampStep);
        if (reverbWet_ == 0) reverbQuiet_ = kReverbQuietFrames;
    } else if (send == 0 && std::max(std::abs(out[0]), std::abs(out[1])) < kTailFloor) {
        ++reverbQuiet_;
    } else {
        reverbQuiet_ = 0;
    }
    // Takes 4137 quiet frames in a row, more than the longest comb and both all-passes together,
    // so that sound still on its way between the lines is not cut off.
    if (send == 0 && !on_[int(Effect::reverb)] && reverbQuiet_ >= kReverbQuietFrames) {
        // Its lines are emptied once, so that the next switch-on starts from silence.
        std::memset(reverbMemory_.get(), 0, sizeof(float) * std::size_t(reverbMemorySize_));
        for (auto& channel : combs_)
            for (Comb& comb : channel) comb.store = 0;
        reverbActive_ = false;
        reverbCut_ = false;
        reverbWet_ = 1;
    }
}

void DeckEffects::brake(float& left, float& right) {
    float* kept = brake_.samples.get();
    const std::int64_t k = brakeAt_;
    if (k < brake_.size) {
        kept[2 * k] = left;
        kept[2 * k + 1] = right;
    }
    float bl = 0, br = 0;
    // Past its length the brake reads nothing and holds silence until it is switched off.
    if (k < brakeLength_) {
        // The rate falls from 1 to 0 over the brake's length, and the level with it.
        const double rate = 1 - double(k) / double(brakeLength_);
        const auto i = std::int64_t(brakeRead_);
        const float f = float(brakeRead_ - double(i));
        bl = kept[2 * i];
        br = kept[2 * i + 1];
        // brakeRead_ never passes k, so when it has a fraction the next frame is already stored.
        // Without a fraction the next frame may not be, and it is left alone.
        if (f > 0) {
            bl += (kept[2 * i + 2] - bl) * f;
            br += (kept[2 * i + 3] - br) * f;
        }
        bl *= float(rate);
        br *= float(rate);
        // The shrinking steps add up to about half the length: a brake of 24000 frames ends near
        // stored frame 12000.
        brakeRead_ += rate;
    }
    ++brakeAt_;
    const float m = mix_[int(Effect::brake)];
    left += (bl - left) * m;
    right += (br - right) * m;
}

}  // namespace kivo_engine
