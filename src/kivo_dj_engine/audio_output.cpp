#include "audio_output.h"

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <chrono>

#include "raised_device_threads.h"

namespace kivo_engine {

AudioOutput::AudioOutput(Mixer& mixer) : mixer_(mixer) {}

AudioOutput::~AudioOutput() {
    close();
}

int AudioOutput::defaultDeviceChannels() {
    if (Pa_Initialize() != paNoError) return 0;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    const int channels = info ? info->maxOutputChannels : 0;
    Pa_Terminate();
    return channels;
}

bool AudioOutput::open(const OutputRouting& routing) {
    close();
    // The stream's threads (PortAudio's and the sound server client's loop) start raised.
    quorvalen::sound::RaisedDeviceThreads raised(true);
    error_ = Pa_Initialize();
    if (error_ != paNoError) return false;
    initialised_ = true;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info || info->maxOutputChannels < routing.channelsNeeded()) {
        error_ = paInvalidDevice;
        close();
        return false;
    }
    routing_ = routing;
    channels_ = routing.channelsNeeded();
    deviceChannels_ = info->maxOutputChannels;
    deviceName_ = info->name ? info->name : "";
    PaStreamParameters parameters{};
    parameters.device = device;
    parameters.channelCount = channels_;
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = std::max(info->defaultLowOutputLatency, kSuggestedLatencySeconds);
    PaStream* stream = nullptr;
    error_ = Pa_OpenStream(&stream, nullptr, &parameters, kSampleRate, kBufferFrames, paClipOff,
                           reinterpret_cast<PaStreamCallback*>(&AudioOutput::callback), this);
    if (error_ != paNoError) {
        close();
        return false;
    }
    stream_ = stream;
    // The callback thread asks for real-time scheduling where the system grants it (it is ignored elsewhere).
    const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
    if (host && host->type == paALSA) PaAlsa_EnableRealtimeScheduling(stream, 1);
    ended_ = false;
    lastCallbacks_ = -1;
    lastProgress_ = std::chrono::steady_clock::now();
    Pa_SetStreamFinishedCallback(stream, &AudioOutput::finished);
    error_ = Pa_StartStream(stream);
    if (error_ != paNoError) {
        close();
        return false;
    }
    const PaStreamInfo* streamInfo = Pa_GetStreamInfo(stream);
    latencyMs_ = streamInfo ? streamInfo->outputLatency * 1000 : -1;
    return true;
}

void AudioOutput::close() {
    if (stream_) {
        auto* stream = static_cast<PaStream*>(stream_);
        Pa_AbortStream(stream);
        Pa_CloseStream(stream);
        stream_ = nullptr;
    }
    if (initialised_) {
        Pa_Terminate();
        initialised_ = false;
    }
}

bool AudioOutput::lost() {
    if (!stream_) return false;
    if (ended_.load() || Pa_IsStreamActive(static_cast<PaStream*>(stream_)) != 1) return true;
    // Two seconds without a callback: the device stopped asking for sound.
    const std::int64_t count = callbacks();
    const auto now = std::chrono::steady_clock::now();
    if (count != lastCallbacks_) {
        lastCallbacks_ = count;
        lastProgress_ = now;
        return false;
    }
    return now - lastProgress_ > std::chrono::seconds(2);
}

void AudioOutput::finished(void* self) { static_cast<AudioOutput*>(self)->ended_ = true; }

int AudioOutput::callback(const void*, void* output, unsigned long frames, const void*, unsigned long flags,
                          void* self) {
    static_cast<AudioOutput*>(self)->fill(static_cast<float*>(output), frames, flags);
    return paContinue;
}

void AudioOutput::fill(float* out, unsigned long frames, unsigned long flags) {
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    if (flags & paOutputUnderflow) drops_.fetch_add(1, std::memory_order_relaxed);
    while (frames > 0) {
        const int n = int(std::min<unsigned long>(frames, Mixer::kMaxBlock));
        mixer_.render(master_, cue_, n);
        route(routing_, master_, cue_, out, channels_, n);
        out += std::size_t(n) * std::size_t(channels_);
        frames -= std::size_t(n);
    }
}

void AudioOutput::route(const OutputRouting& routing, const float* master, const float* cue, float* out, int channels,
                        int count) {
    std::fill(out, out + std::size_t(count) * std::size_t(channels), 0.0f);
    for (int i = 0; i < count; ++i) {
        float* frame = out + std::size_t(i) * std::size_t(channels);
        if (routing.mode == 1) {
            const int masterSide = routing.splitSide == 0 ? 0 : 1;
            frame[masterSide] = 0.5f * (master[2 * i] + master[2 * i + 1]);
            frame[1 - masterSide] = 0.5f * (cue[2 * i] + cue[2 * i + 1]);
        } else {
            const int m = 2 * (routing.mode == 2 ? routing.masterPair : 0);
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
