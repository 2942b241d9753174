#include "time_stretch.h"

#include <SoundTouch.h>

#include <algorithm>
#include <vector>

#include "audio_buffer.h"

namespace kivo_engine {

TimeStretch::TimeStretch() : touch_(std::make_unique<soundtouch::SoundTouch>()) {
    touch_->setSampleRate(kSampleRate);
    touch_->setChannels(2);
    touch_->setSetting(SETTING_USE_QUICKSEEK, 0);
    // The buffers grow to what the largest takes need at the tempo extremes (the longest sequences come
    // with the slowest tempo, the longest input with the fastest), then stay.
    std::vector<float> silence(2 * kFeedFrames, 0.0f), out(2 * kMaxTake);
    for (double tempo : {kSlowest, 0.75, 1.25, 1.5, kFastest}) {
        setTempo(tempo);
        for (int round = 0; round < 8; ++round) {
            while (ready() < kMaxTake) put(silence.data(), kFeedFrames);
            take(out.data(), kMaxTake);
        }
        reset();
    }
    setTempo(1);
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::reset() { touch_->clear(); }

void TimeStretch::setTempo(double tempo) {
    tempo = std::clamp(tempo, kSlowest, kFastest);
    if (tempo == tempo_) return;
    tempo_ = tempo;
    touch_->setTempo(tempo);
}

int TimeStretch::ready() const { return int(touch_->numSamples()); }

void TimeStretch::put(const float* frames, int count) {
    touch_->putSamples(frames, unsigned(std::clamp(count, 0, kFeedFrames)));
}

int TimeStretch::take(float* out, int count) {
    return int(touch_->receiveSamples(out, unsigned(std::clamp(count, 0, kMaxTake))));
}

}  // namespace kivo_engine
