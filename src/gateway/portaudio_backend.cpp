/*
 * Drives PortAudio for the gateway: it lists devices, reports their formats and opens callback
 * streams that count output underflows. Enumeration gives PortAudio devices their own index as id
 * and, outside Windows, adds sound-server sources whose ids count into a table kept by the
 * backend, so such an id holds only until the next enumeration. Opening turns a stream request
 * into PortAudio parameters, with host-specific data that must live until the open call returns.
 * The context has to be initialised before devices are listed or opened.
 */
#include "portaudio_backend.h"

#include "raised_device_threads.h"
#include "text.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#ifdef _WIN32
#include <pa_win_wasapi.h>
#else
#include "pulse_sources.h"

#include <dlfcn.h>
#include <pa_linux_alsa.h>
#include <unistd.h>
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
    // RTLD_NOLOAD yields a handle only for a library already in the process, so a system without
    // JACK just gets null. The handle adds a reference, which is dropped again once the address is
    // known.
    void* lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!lib)
        return nullptr;
    void* address = dlsym(lib, symbol);
    dlclose(lib); // still held by PortAudio
    return reinterpret_cast<T>(address);
}

// The set functions install a handler, while the other pointers are the addresses of the
// libraries' own variables holding the current one, read to learn what to restore. Entries stay
// null when the library or symbol is not found.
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

// Scope guard: the constructor saves the current handlers and installs silent ones, and the
// destructor puts the saved ones back. The handlers are process-wide, so messages from other users
// of these libraries are silenced too while a guard lives.
class QuietHostLibraries {
public:
    QuietHostLibraries()
    {
        const MessageHooks& h = messageHooks();
        if (h.setAlsaHandler && h.alsaHandler) {
            alsa_ = *h.alsaHandler;
            h.setAlsaHandler(&silentAlsaHandler);
        }
        // All four are needed: without the variables the old handlers could not be restored, so
        // JACK is then left alone.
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

using quorvalen::sound::RaisedDeviceThreads;

// WASAPI when this PortAudio build has it, otherwise the default host API. The result can be a
// negative error code; callers test for it or for the null info that PortAudio returns for it.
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

// Host-API-specific part of a stream request: on Windows the WASAPI share mode; on Linux the ALSA
// device text of a sound-server source.
struct HostRequest {
#ifdef _WIN32
    PaWasapiStreamInfo wasapi{};
#else
    PaAlsaStreamInfo alsa{};
    std::string deviceString;
    void* prepareDevice(std::string text)
    {
        // Stored first, because the info block keeps only a pointer into this string. The object
        // must therefore stay in place, neither moved nor destroyed, until the stream has been
        // opened.
        deviceString = std::move(text);
        PaAlsa_InitializeStreamInfo(&alsa);
        alsa.deviceString = deviceString.c_str();
        return &alsa;
    }
#endif
    void* prepare(ShareMode mode)
    {
#ifdef _WIN32
        wasapi.size = sizeof(PaWasapiStreamInfo);
        wasapi.hostApiType = paWASAPI;
        wasapi.version = 1;
        // Auto-convert lets a shared stream use a rate or channel count other than the mixer's; an
        // exclusive one gets a format the device takes or fails.
        wasapi.flags = mode == ShareMode::Exclusive ? paWinWasapiExclusive : paWinWasapiAutoConvert;
        return &wasapi;
#else
        // Linux has no exclusive mode: the device is opened with exactly the requested rate and channels.
        (void)mode;
        return nullptr;
#endif
    }
};

// Ids from here up name sound-server sources (counted into the backend's table), never a PortAudio index.
constexpr std::int64_t kSourceIdBase = std::int64_t{1} << 32;

bool isPortAudioId(const DeviceId& id)
{
    return id.value >= 0 && id.value < kSourceIdBase;
}

// Fills p for a PortAudio device, the host API's default one when no id is given. Everything that
// can fail is checked before p is written. A sound-server id is refused here, since its value is
// no device index.
bool fillParameters(PaStreamParameters& p, HostRequest& host, DeviceKind kind, const std::optional<DeviceId>& id,
                    unsigned channels, SampleFormat format, ShareMode mode)
{
    const PaHostApiInfo* api = Pa_GetHostApiInfo(chosenHostApi());
    if (!api || (id && !isPortAudioId(*id)))
        return false;
    const PaDeviceIndex device = id ? static_cast<PaDeviceIndex>(id->value)
                                    : (kind == DeviceKind::Playback ? api->defaultOutputDevice : api->defaultInputDevice);
    // A host API without a default device gives paNoDevice, which is negative and ends up as a
    // null info.
    const PaDeviceInfo* info = device >= 0 && device < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(device) : nullptr;
    if (!info || maxChannels(*info, kind) <= 0)
        return false;
    // Exclusive streams ask for the device's low latency, shared ones for the high one, which
    // leaves more room against dropouts.
    const bool low = mode == ShareMode::Exclusive;
    p.device = device;
    p.channelCount = static_cast<int>(channels);
    p.sampleFormat = toPortAudio(format);
    p.suggestedLatency = kind == DeviceKind::Playback ? (low ? info->defaultLowOutputLatency : info->defaultHighOutputLatency)
                                                      : (low ? info->defaultLowInputLatency : info->defaultHighInputLatency);
    p.hostApiSpecificStreamInfo = host.prepare(mode);
    return true;
}

// Asks PortAudio whether 16-bit samples would work, without opening a stream. Only the direction
// of the kind gets parameters, so the answer does not depend on the other direction.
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
            // The lists can repeat themselves: with most = 2 and a default rate of 48000, Windows
            // has 2 channels twice per rate and 48000 twice. An accepted format is found here and
            // not added again.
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

#ifndef _WIN32
// A source is listed under its description with its own format, the only one it gives without conversion.
DeviceInfo describeSource(std::size_t index, const PulseSource& source)
{
    DeviceInfo d;
    // Index 3 becomes 4294967299, above every 32-bit PortAudio index; sourceOf() subtracts the
    // base again.
    d.id = DeviceId{kSourceIdBase + static_cast<std::int64_t>(index)};
    d.name = source.description;
    d.formats.push_back({SampleFormat::F32, source.channels, source.sampleRate, 0});
    d.formats.push_back({SampleFormat::S16, source.channels, source.sampleRate, kFormatFlagExclusive});
    return d;
}

// Opens the source through the server's ALSA plug-in, with the latency of ALSA's default input.
bool fillSourceParameters(PaStreamParameters& p, HostRequest& host, const PulseSource& source, unsigned channels,
                          SampleFormat format)
{
    const PaHostApiInfo* api = Pa_GetHostApiInfo(chosenHostApi());
    const PaDeviceInfo* fallback = api && api->defaultInputDevice >= 0 ? Pa_GetDeviceInfo(api->defaultInputDevice) : nullptr;
    // Tells PortAudio to take the device from the host-specific info below rather than from an
    // index.
    p.device = paUseHostApiSpecificDeviceSpecification;
    p.channelCount = static_cast<int>(channels);
    p.sampleFormat = toPortAudio(format);
    p.suggestedLatency = fallback ? fallback->defaultLowInputLatency : 0.02;
    p.hostApiSpecificStreamInfo = host.prepareDevice(pulseDeviceString(source.name));
    return true;
}
#endif

// One PortAudio stream from open() to destruction. PortAudio holds this object's address as
// callback data, so it can be neither copied nor moved, and start() is only for a stream whose
// open() succeeded.
class PortAudioStream final : public AudioStream {
public:
    // A source's own rate and channels, where known, are what the device runs at whatever the request;
    // zero takes the opened stream's.
    explicit PortAudioStream(const StreamConfig& config, unsigned sourceRate = 0, unsigned sourceChannels = 0)
        : callback_(config.callback), userData_(config.userData),
          channels_(config.type == StreamType::Playback ? config.playbackChannels : config.captureChannels),
          sourceRate_(sourceRate), sourceChannels_(sourceChannels)
    {
    }
    ~PortAudioStream() override
    {
        if (stream_) {
            // Abort drops queued output instead of playing it out. After the close no callback
            // runs, so the owner may then release what the callback's user data points to.
            Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
        }
    }
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    bool open(const PaStreamParameters* input, const PaStreamParameters* output, const StreamConfig& config)
    {
        // Remembered because start() gets no configuration, yet needs the same choice.
        raised_ = config.raisedThreads;
        RaisedDeviceThreads raised(raised_);
        const PaStreamFlags flags = config.shareMode == ShareMode::Exclusive ? (paClipOff | paDitherOff) : paNoFlag;
        const unsigned long period = config.periodFrames ? config.periodFrames : paFramesPerBufferUnspecified;
        if (Pa_OpenStream(&stream_, input, output, config.sampleRate, period, flags, &PortAudioStream::onData, this) !=
            paNoError) {
            // A null stream tells the destructor that there is nothing to close.
            stream_ = nullptr;
            return false;
        }
        return true;
    }

    bool start() override
    {
        RaisedDeviceThreads raised(raised_);
        return Pa_StartStream(stream_) == paNoError;
    }

    unsigned nativeSampleRate() const override
    {
        // The source's rate comes first, because the sound server may convert and the stream's
        // rate would then be the requested one. Zero means that neither is known.
        if (sourceRate_)
            return sourceRate_;
        const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
        return info ? static_cast<unsigned>(std::lround(info->sampleRate)) : 0;
    }

    unsigned nativeChannels() const override { return sourceChannels_ ? sourceChannels_ : channels_; }

    // May be read by the caller while the device thread counts. Relaxed order is enough, since the
    // count guards no other data.
    std::int64_t missedPeriods() const override { return missed_.load(std::memory_order_relaxed); }

private:
    static int onData(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                      PaStreamCallbackFlags flags, void* userData)
    {
        auto* self = static_cast<PortAudioStream*>(userData);
        // Counts callbacks that PortAudio flags with an output underflow, not the lost frames. One
        // flagged callback adds 1 however long the gap was.
        if (flags & paOutputUnderflow)
            self->missed_.fetch_add(1, std::memory_order_relaxed);
        self->callback_(self->userData_, output, input, static_cast<unsigned>(frames));
        return paContinue;
    }

    DataCallback callback_;
    void* userData_;
    unsigned channels_;
    unsigned sourceRate_;
    unsigned sourceChannels_;
    bool raised_ = false;
    PaStream* stream_ = nullptr;
    std::atomic<std::int64_t> missed_{0};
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
        // A device with both directions goes into both lists under the same id. One that cannot be
        // described fails the whole enumeration, so out may be partly filled on false.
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
#ifndef _WIN32
        // The sound server's sources after ALSA's devices, so that the recorder's names match one.
        sources_.clear();
        // Unusable sources are dropped before numbering, so the ids match positions in the table.
        // Each enumeration renumbers, so an id from an earlier one may name another source.
        for (PulseSource& source : listPulseSources()) {
            if (!pulseDeviceString(source.name).empty() && source.sampleRate > 0 && source.channels > 0)
                sources_.push_back(std::move(source));
        }
        for (std::size_t i = 0; i < sources_.size(); ++i)
            out.capture.push_back(describeSource(i, sources_[i]));
#endif
        return true;
    }

    // Describes one device, the default one when id is null, and probes its exclusive formats.
    // Sources need no probing, as their format comes from the table.
    bool deviceInfo(DeviceKind kind, const DeviceId* id, DeviceInfo& out) override
    {
        const PaHostApiIndex apiIndex = chosenHostApi();
        const PaHostApiInfo* api = apiIndex >= 0 ? Pa_GetHostApiInfo(apiIndex) : nullptr;
        if (!api)
            return false;
#ifndef _WIN32
        if (kind == DeviceKind::Capture && id) {
            if (const PulseSource* source = sourceOf(*id)) {
                out = describeSource(static_cast<std::size_t>(id->value - kSourceIdBase), *source);
                return true;
            }
        }
#endif
        if (id && !isPortAudioId(*id))
            return false;
        const PaDeviceIndex fallback = kind == DeviceKind::Playback ? api->defaultOutputDevice : api->defaultInputDevice;
        const PaDeviceIndex device = id ? static_cast<PaDeviceIndex>(id->value) : fallback;
        const PaDeviceInfo* info = device >= 0 && device < Pa_GetDeviceCount() ? Pa_GetDeviceInfo(device) : nullptr;
        // The index may be valid yet belong to another host API, or lack this direction; both
        // count as not found.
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
        // These stay in scope past the open call below, as input and output point into them.
        HostRequest inputHost;
        HostRequest outputHost;
        const bool wantsInput = config.type != StreamType::Playback;
        const bool wantsOutput = config.type != StreamType::Capture;
        unsigned sourceRate = 0;
        unsigned sourceChannels = 0;
        bool inputReady = false;
#ifndef _WIN32
        // Sources bypass fillParameters(), which refuses their ids. An id beyond the table gives
        // null here, falls through to that refusal and makes the open fail.
        if (const PulseSource* source = wantsInput && config.captureDevice ? sourceOf(*config.captureDevice) : nullptr) {
            sourceRate = source->sampleRate;
            sourceChannels = source->channels;
            inputReady = fillSourceParameters(input, inputHost, *source, config.captureChannels, config.captureFormat);
        }
#endif
        if (wantsInput && !inputReady &&
            !fillParameters(input, inputHost, DeviceKind::Capture, config.captureDevice, config.captureChannels,
                            config.captureFormat, config.shareMode))
            return nullptr;
        if (wantsOutput && !fillParameters(output, outputHost, DeviceKind::Playback, config.playbackDevice,
                                           config.playbackChannels, config.playbackFormat, config.shareMode))
            return nullptr;
        auto stream = std::make_unique<PortAudioStream>(config, sourceRate, sourceChannels);
        if (!stream->open(wantsInput ? &input : nullptr, wantsOutput ? &output : nullptr, config))
            return nullptr;
        return stream;
    }

private:
#ifndef _WIN32
    // The pointer is good until the next enumeration rebuilds the table. Ids below the base are
    // not sources and yield null.
    const PulseSource* sourceOf(const DeviceId& id) const
    {
        if (id.value < kSourceIdBase)
            return nullptr;
        const auto index = static_cast<std::uint64_t>(id.value - kSourceIdBase);
        return index < sources_.size() ? &sources_[static_cast<std::size_t>(index)] : nullptr;
    }

    // The sources of the last enumeration; their ids count into this table.
    std::vector<PulseSource> sources_;
#endif
};

} // namespace

AudioBackend& portAudioBackend()
{
    // Created on first use and never destroyed, so its source table plays no part in the order of
    // destruction at process exit.
    static PortAudioBackend* instance = new PortAudioBackend();
    return *instance;
}

} // namespace quorvalen::gateway
