#include "portaudio_backend.h"

#include "text.h"

#include <portaudio.h>

#include <algorithm>
#include <cmath>

#ifdef _WIN32
#include <pa_win_wasapi.h>
#else
#include <dlfcn.h>
#endif

namespace quorvalen::gateway {

namespace {


#ifndef _WIN32
// ALSA and JACK report every device or server they fail to probe on stderr. The gateway writes no
// messages, so their message handlers are silenced while PortAudio initialises, probes or opens devices
// on the caller's thread. Only libraries that PortAudio has already loaded are touched.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using JackMessageHandler = void (*)(const char*);

void silentAlsaHandler(const char*, int, const char*, int, const char*, ...) {}
void silentJackHandler(const char*) {}

template <typename T>
T loadedSymbol(const char* library, const char* symbol)
{
    void* lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        return nullptr;
    void* address = dlsym(lib, symbol);
    dlclose(lib); // still held by PortAudio
    return reinterpret_cast<T>(address);
}

struct MessageHooks {
    int (*setAlsaHandler)(AlsaErrorHandler) = nullptr;
    AlsaErrorHandler* alsaHandler = nullptr;
    void (*setJackError)(JackMessageHandler) = nullptr;
    void (*setJackInfo)(JackMessageHandler) = nullptr;
    JackMessageHandler* jackError = nullptr;
    JackMessageHandler* jackInfo = nullptr;
};

const MessageHooks& messageHooks()
{
    static const MessageHooks hooks = [] {
        MessageHooks h;
        h.setAlsaHandler = loadedSymbol<int (*)(AlsaErrorHandler)>("libasound.so.2", "snd_lib_error_set_handler");
        h.alsaHandler = loadedSymbol<AlsaErrorHandler*>("libasound.so.2", "snd_lib_error");
        h.setJackError = loadedSymbol<void (*)(JackMessageHandler)>("libjack.so.0", "jack_set_error_function");
        h.setJackInfo = loadedSymbol<void (*)(JackMessageHandler)>("libjack.so.0", "jack_set_info_function");
        h.jackError = loadedSymbol<JackMessageHandler*>("libjack.so.0", "jack_error_callback");
        h.jackInfo = loadedSymbol<JackMessageHandler*>("libjack.so.0", "jack_info_callback");
        return h;
    }();
    return hooks;
}

class QuietHostLibraries {
public:
    QuietHostLibraries()
    {
        const MessageHooks& h = messageHooks();
        if (h.setAlsaHandler && h.alsaHandler) {
            alsa_ = *h.alsaHandler;
            h.setAlsaHandler(&silentAlsaHandler);
        }
        if (h.setJackError && h.jackError && h.setJackInfo && h.jackInfo) {
            jackError_ = *h.jackError;
            jackInfo_ = *h.jackInfo;
            h.setJackError(&silentJackHandler);
            h.setJackInfo(&silentJackHandler);
        }
    }
    ~QuietHostLibraries()
    {
        const MessageHooks& h = messageHooks();
        if (alsa_)
            h.setAlsaHandler(alsa_);
        if (jackError_)
            h.setJackError(jackError_);
        if (jackInfo_)
            h.setJackInfo(jackInfo_);
    }
    QuietHostLibraries(const QuietHostLibraries&) = delete;
    QuietHostLibraries& operator=(const QuietHostLibraries&) = delete;

private:
    AlsaErrorHandler alsa_ = nullptr;
    JackMessageHandler jackError_ = nullptr;
    JackMessageHandler jackInfo_ = nullptr;
};
#else
class QuietHostLibraries {};
#endif

PaHostApiIndex chosenHostApi()
{
#ifdef _WIN32
    const PaHostApiIndex wasapi = Pa_HostApiTypeIdToHostApiIndex(paWASAPI);
    if (wasapi >= 0)
        return wasapi;
#endif
    return Pa_GetDefaultHostApi();
}

PaSampleFormat toPortAudio(SampleFormat format)
{
    return format == SampleFormat::S16 ? paInt16 : paFloat32;
}

int maxChannels(const PaDeviceInfo& info, DeviceKind kind)
{
    return kind == DeviceKind::Playback ? info.maxOutputChannels : info.maxInputChannels;
}

// Host-API-specific part of a stream request: on Windows the WASAPI share mode.
struct HostRequest {
#ifdef _WIN32
    PaWasapiStreamInfo wasapi{};
#endif
    void* prepare(ShareMode mode)
    {
#ifdef _WIN32
        wasapi.size = sizeof(PaWasapiStreamInfo);
        wasapi.hostApiType = paWASAPI;
        wasapi.version = 1;
        wasapi.flags = mode == ShareMode::Exclusive ? paWinWasapiExclusive : paWinWasapiAutoConvert;
        return &wasapi;
#else
        // Linux has no exclusive mode: the device is opened with exactly the requested rate and channels.
        (void)mode;
        return nullptr;
#endif
    }
};

bool fillParameters(PaStreamParameters& p, HostRequest& host, DeviceKind kind, const std::optional<DeviceId>& id,
                    unsigned channels, SampleFormat format, ShareMode mode)
{
    const PaHostApiInfo* api = Pa_GetHostApiInfo(chosenHostApi());
    if (!api)
        return false;
    const PaDeviceIndex device = id ? static_cast<PaDeviceIndex>(id->value)
                                    : (kind == DeviceKind::Playback ? api->defaultOutputDevice : api->defaultInputDevice);
    const PaDeviceInfo* info = device >= 0 && device < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(device) : nullptr;
    if (!info || maxChannels(*info, kind) <= 0)
        return false;
    const bool low = mode == ShareMode::Exclusive;
    p.device = device;
    p.channelCount = static_cast<int>(channels);
    p.sampleFormat = toPortAudio(format);
    p.suggestedLatency = kind == DeviceKind::Playback ? (low ? info->defaultLowOutputLatency : info->defaultHighOutputLatency)
                                                      : (low ? info->defaultLowInputLatency : info->defaultHighInputLatency);
    p.hostApiSpecificStreamInfo = host.prepare(mode);
    return true;
}

bool formatSupported(PaDeviceIndex device, DeviceKind kind, unsigned channels, unsigned rate, ShareMode mode)
{
    PaStreamParameters p{};
    HostRequest host;
    if (!fillParameters(p, host, kind, DeviceId{device}, channels, SampleFormat::S16, mode))
        return false;
    return Pa_IsFormatSupported(kind == DeviceKind::Capture ? &p : nullptr, kind == DeviceKind::Playback ? &p : nullptr,
                                rate) == paFormatIsSupported;
}

DeviceInfo describe(PaDeviceIndex device, const PaDeviceInfo& info, DeviceKind kind, bool isDefault)
{
    DeviceInfo d;
    d.id = DeviceId{device};
    d.name = info.name ? info.name : "";
    d.isDefault = isDefault;
    d.formats.push_back({SampleFormat::F32, static_cast<unsigned>(maxChannels(info, kind)),
                         static_cast<unsigned>(std::lround(info.defaultSampleRate)), 0});
    return d;
}

// Formats the device accepts in exclusive mode as 16-bit PCM.
void addExclusiveFormats(DeviceInfo& d, const PaDeviceInfo& info, DeviceKind kind)
{
    const auto defaultRate = static_cast<unsigned>(std::lround(info.defaultSampleRate));
    const auto most = static_cast<unsigned>(maxChannels(info, kind));
#ifdef _WIN32
    const unsigned rates[] = {defaultRate, 48000, 44100, 96000, 88200, 192000, 32000};
    const unsigned channelCounts[] = {most, 2, 1};
#else
    // Without an exclusive mode, the format an exact-format open gets at the device's own rate.
    const unsigned rates[] = {defaultRate};
    const unsigned channelCounts[] = {std::min(most, 2u)};
#endif
    for (const unsigned rate : rates) {
        for (const unsigned channels : channelCounts) {
            const bool seen = std::any_of(d.formats.begin(), d.formats.end(), [&](const NativeFormat& f) {
                return f.flags == kFormatFlagExclusive && f.sampleRate == rate && f.channels == channels;
            });
            if (channels == 0 || channels > most || seen)
                continue;
            if (formatSupported(static_cast<PaDeviceIndex>(d.id.value), kind, channels, rate, ShareMode::Exclusive))
                d.formats.push_back({SampleFormat::S16, channels, rate, kFormatFlagExclusive});
        }
    }
}

class PortAudioStream final : public AudioStream {
public:
    explicit PortAudioStream(const StreamConfig& config)
        : callback_(config.callback), userData_(config.userData),
          channels_(config.type == StreamType::Playback ? config.playbackChannels : config.captureChannels)
    {
    }
    ~PortAudioStream() override
    {
        if (stream_) {
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
        }
    }
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    bool open(const PaStreamParameters* input, const PaStreamParameters* output, const StreamConfig& config)
    {
        const PaStreamFlags flags = config.shareMode == ShareMode::Exclusive ? (paClipOff | paDitherOff) : paNoFlag;
        const unsigned long period = config.periodFrames ? config.periodFrames : paFramesPerBufferUnspecified;
        if (Pa_OpenStream(&stream_, input, output, config.sampleRate, period, flags, &PortAudioStream::onData, this) !=
            paNoError) {
            stream_ = nullptr;
            return false;
        }
        return true;
    }

    bool start() override { return Pa_StartStream(stream_) == paNoError; }

    unsigned nativeSampleRate() const override
    {
        const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
        return info ? static_cast<unsigned>(std::lround(info->sampleRate)) : 0;
    }

    unsigned nativeChannels() const override { return channels_; }

private:
    static int onData(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags, void* userData)
    {
        auto* self = static_cast<PortAudioStream*>(userData);
        self->callback_(self->userData_, output, input, static_cast<unsigned>(frames));
        return paContinue;
    }

    DataCallback callback_;
    void* userData_;
    unsigned channels_;
    PaStream* stream_ = nullptr;
};

class PortAudioBackend final : public AudioBackend {
public:
    bool initContext() override
    {
        QuietHostLibraries quiet;
        return Pa_Initialize() == paNoError;
    }

    void uninitContext() override { Pa_Terminate(); }

    bool enumerate(DeviceList& out) override
    {
        out = {};
        const PaHostApiIndex apiIndex = chosenHostApi();
        const PaHostApiInfo* api = apiIndex >= 0 ? Pa_GetHostApiInfo(apiIndex) : nullptr;
        if (!api)
            return false;
        for (int i = 0; i < api->deviceCount; ++i) {
            const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(apiIndex, i);
            const PaDeviceInfo* info = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
            if (!info)
                return false;
            if (info->maxOutputChannels > 0)
                out.playback.push_back(describe(device, *info, DeviceKind::Playback, device == api->defaultOutputDevice));
            if (info->maxInputChannels > 0)
                out.capture.push_back(describe(device, *info, DeviceKind::Capture, device == api->defaultInputDevice));
        }
        return true;
    }

    bool deviceInfo(DeviceKind kind, const DeviceId* id, DeviceInfo& out) override
    {
        const PaHostApiIndex apiIndex = chosenHostApi();
        const PaHostApiInfo* api = apiIndex >= 0 ? Pa_GetHostApiInfo(apiIndex) : nullptr;
        if (!api)
            return false;
        const PaDeviceIndex fallback = kind == DeviceKind::Playback ? api->defaultOutputDevice : api->defaultInputDevice;
        const PaDeviceIndex device = id ? static_cast<PaDeviceIndex>(id->value) : fallback;
        const PaDeviceInfo* info = device >= 0 && device < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(device) : nullptr;
        if (!info || info->hostApi != apiIndex || maxChannels(*info, kind) <= 0)
            return false;
        QuietHostLibraries quiet;
        out = describe(device, *info, kind, device == fallback);
        addExclusiveFormats(out, *info, kind);
        return true;
    }

    std::unique_ptr<AudioStream> open(const StreamConfig& config) override
    {
        QuietHostLibraries quiet;
        PaStreamParameters input{};
        PaStreamParameters output{};
        HostRequest inputHost;
        HostRequest outputHost;
        const bool wantsInput = config.type != StreamType::Playback;
        const bool wantsOutput = config.type != StreamType::Capture;
        if (wantsInput && !fillParameters(input, inputHost, DeviceKind::Capture, config.captureDevice,
                                          config.captureChannels, config.captureFormat, config.shareMode))
            return nullptr;
        if (wantsOutput && !fillParameters(output, outputHost, DeviceKind::Playback, config.playbackDevice,
                                           config.playbackChannels, config.playbackFormat, config.shareMode))
            return nullptr;
        auto stream = std::make_unique<PortAudioStream>(config);
        if (!stream->open(wantsInput ? &input : nullptr, wantsOutput ? &output : nullptr, config))
            return nullptr;
        return stream;
    }
};

} // namespace

AudioBackend& portAudioBackend()
{
    static PortAudioBackend* instance = new PortAudioBackend();
    return *instance;
}

} // namespace quorvalen::gateway
