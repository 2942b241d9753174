/*
 * Feeds a PortAudio stream from the mixer and lays its two stereo buses, master and cue, onto the
 * device's channels. The stream calls fill, which renders a block into the member buffers and
 * hands it to route, and repeats until the request is met. The callback reads the routing, the
 * channel count and those buffers without a lock, so open changes the settings only while the
 * stream is closed.
 */
#include "audio_output.h"

#include <algorithm>
#include <chrono>

namespace kivo_engine {

AudioOutput::AudioOutput(Mixer& mixer) : mixer_(mixer) {}

AudioOutput::~AudioOutput() {
    close();
}

int AudioOutput::defaultDeviceChannels() { return quorvalen::portaudio::OutputStream::defaultDeviceChannels(); }

bool AudioOutput::open(const OutputRouting& routing) {
    // The running stream's callback reads the routing: it stops before the routing changes.
    stream_.close();
    routing_ = routing;
    channels_ = routing.channelsNeeded();
    return stream_.open(channels_, kSampleRate, kBufferFrames, kSuggestedLatencySeconds, &AudioOutput::fill, this);
}

void AudioOutput::close() { stream_.close(); }

void AudioOutput::fill(void* self, float* out, unsigned long frames) {
    auto& output = *static_cast<AudioOutput*>(self);
    while (frames > 0) {
        // The member buffers hold kMaxBlock frames, so a longer request is rendered in several
        // pieces.
        const int n = int(std::min<unsigned long>(frames, Mixer::kMaxBlock));
        output.mixer_.render(output.master_, output.cue_, n);
        route(output.routing_, output.master_, output.cue_, out, output.channels_, n);
        out += std::size_t(n) * std::size_t(output.channels_);
        frames -= std::size_t(n);
    }
}

void AudioOutput::route(const OutputRouting& routing, const float* master, const float* cue, float* out, int channels,
                        int count) {
    // Channels that get no bus must carry silence, and the branches below write just their own.
    std::fill(out, out + std::size_t(count) * std::size_t(channels), 0.0f);
    for (int i = 0; i < count; ++i) {
        float* frame = out + std::size_t(i) * std::size_t(channels);
        if (routing.mode == 1) {
            const int masterSide = routing.splitSide == 0 ? 0 : 1;
            // Each bus becomes mono at half the sum, so two sides at full scale still fit one
            // channel. This branch needs at least two channels.
            frame[masterSide] = 0.5f * (master[2 * i] + master[2 * i + 1]);
            frame[1 - masterSide] = 0.5f * (cue[2 * i] + cue[2 * i + 1]);
        } else {
            const int m = 2 * (routing.mode == 2 ? routing.masterPair : 0);
            // A pair beyond the device's channels is skipped: pair 1 means channels 2 and 3 and
            // needs four.
            if (m + 1 < channels) {
                frame[m] = master[2 * i];
                frame[m + 1] = master[2 * i + 1];
            }
            if (routing.mode == 2) {
                const int c = 2 * routing.cuePair;
                if (c + 1 < channels) {
                    frame[c] = cue[2 * i];
                    frame[c + 1] = cue[2 * i + 1];
                }
            }
        }
    }
}

}  // namespace kivo_engine
