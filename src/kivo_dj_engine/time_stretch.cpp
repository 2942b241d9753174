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
    // The buffers grow to what takes larger than kMaxTake after puts larger than kFeedFrames need over the
    // whole tempo range (how long its sequences are and how far it reads ahead both follow the tempo), then stay.
    constexpr int kPutRoom = 4 * kFeedFrames, kTakeRoom = kMaxTake + 2048;
    std::vector<float> silence(2 * kPutRoom, 0.0f), out(2 * kTakeRoom);
    for (double tempo = kSlowest; tempo <= kFastest + 1e-9; tempo += 0.1) {
        setTempo(tempo);
        for (int round = 0; round < 2; ++round) {
            while (ready() < kTakeRoom) touch_->putSamples(silence.data(), kPutRoom);
            touch_->receiveSamples(out.data(), kTakeRoom);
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
