#pragma once

// The default output device through PortAudio, shared by the libraries that play into it: a float stream whose
// periods a render function fills on the device thread, and the test of whether the device has gone away.
// Header only: each library keeps its own copy of the code and links PortAudio itself.

#include <portaudio.h>

#include "raised_device_threads.h"
#if defined(__linux__)
#include <pa_linux_alsa.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace quorvalen::portaudio {

class OutputStream {
public:
    // Fills frames interleaved frames on the device thread; it must not allocate, lock or wait.
    using Render = void (*)(void* user, float* out, unsigned long frames);

    OutputStream() = default;
    ~OutputStream() { close(); }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // The largest channel count of the default device, 0 without one.
    static int defaultDeviceChannels() {
        if (Pa_Initialize() != paNoError) return 0;
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        const int channels = info ? info->maxOutputChannels : 0;
        Pa_Terminate();
        return channels;
    }

    // Opens and starts the default device with this many channels, holding at least minimumLatency seconds
    // ahead; false when it cannot (error() says why, paInvalidDevice when there is no device or it has fewer
    // channels).
    bool open(int channels, double sampleRate, unsigned long framesPerBuffer, double minimumLatency, Render render,
              void* user) {
        close();
        // The stream's threads (PortAudio's and the sound server client's loop) start raised.
        quorvalen::sound::RaisedDeviceThreads raised(true);
        error_ = Pa_Initialize();
        if (error_ != paNoError) return false;
        initialised_ = true;
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
        if (!info || info->maxOutputChannels < channels) {
            error_ = paInvalidDevice;
            close();
            return false;
        }
        render_ = render;
        user_ = user;
        channels_ = channels;
        deviceChannels_ = info->maxOutputChannels;
        deviceName_ = info->name ? info->name : "";
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = channels;
        parameters.sampleFormat = paFloat32;
        parameters.suggestedLatency = std::max(info->defaultLowOutputLatency, minimumLatency);
        PaStream* stream = nullptr;
        error_ = Pa_OpenStream(&stream, nullptr, &parameters, sampleRate, framesPerBuffer, paClipOff,
                               &OutputStream::callback, this);
        if (error_ != paNoError) {
            close();
            return false;
        }
        stream_ = stream;
#if defined(__linux__)
        // The callback thread asks for real-time scheduling where the system grants it (it is ignored elsewhere).
        const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
        if (host && host->type == paALSA) PaAlsa_EnableRealtimeScheduling(stream, 1);
#endif
        ended_ = false;
        lastCallbacks_ = -1;
        lastProgress_ = std::chrono::steady_clock::now();
        Pa_SetStreamFinishedCallback(stream, &OutputStream::finished);
        error_ = Pa_StartStream(stream);
        if (error_ != paNoError) {
            close();
            return false;
        }
        const PaStreamInfo* streamInfo = Pa_GetStreamInfo(stream);
        latencyMs_ = streamInfo ? streamInfo->outputLatency * 1000 : -1;
        return true;
    }

    // Stops at once and frees the stream.
    void close() {
        if (stream_) {
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
        if (initialised_) {
            Pa_Terminate();
            initialised_ = false;
        }
    }

    bool isOpen() const { return stream_ != nullptr; }

    // True when the stream ended on its own (the device went away) or stopped calling back for two seconds.
    bool lost() {
        if (!stream_) return false;
        if (ended_.load() || Pa_IsStreamActive(stream_) != 1) return true;
        const std::int64_t count = callbacks();
        const auto now = std::chrono::steady_clock::now();
        if (count != lastCallbacks_) {
            lastCallbacks_ = count;
            lastProgress_ = now;
            return false;
        }
        return now - lastProgress_ > std::chrono::seconds(2);
    }

    const std::string& deviceName() const { return deviceName_; }
    int deviceChannels() const { return deviceChannels_; }
    int channels() const { return channels_; }
    double latencyMs() const { return latencyMs_; }
    std::int64_t callbacks() const { return callbacks_.load(std::memory_order_relaxed); }
    std::int64_t drops() const { return drops_.load(std::memory_order_relaxed); }
    int error() const { return error_; }

private:
    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags flags, void* self) {
        auto* stream = static_cast<OutputStream*>(self);
        stream->callbacks_.fetch_add(1, std::memory_order_relaxed);
        if (flags & paOutputUnderflow) stream->drops_.fetch_add(1, std::memory_order_relaxed);
        stream->render_(stream->user_, static_cast<float*>(output), frames);
        return paContinue;
    }
    static void finished(void* self) { static_cast<OutputStream*>(self)->ended_ = true; }

    PaStream* stream_ = nullptr;
    Render render_ = nullptr;
    void* user_ = nullptr;
    int channels_ = 0;
    int deviceChannels_ = 0;
    double latencyMs_ = -1;
    std::string deviceName_;
    int error_ = paNoError;
    bool initialised_ = false;
    std::atomic<std::int64_t> callbacks_{0};
    std::atomic<std::int64_t> drops_{0};
    std::atomic<bool> ended_{false};
    std::int64_t lastCallbacks_ = -1;
    std::chrono::steady_clock::time_point lastProgress_;
};

}  // namespace quorvalen::portaudio
