/*
 * Plays the audio backend from public fields that the caller sets, and records the calls it
 * receives. Streams enter themselves in the backend's list when built and leave it when destroyed,
 * which is how a caller finds an opened stream and drives its callback by hand. No thread or lock
 * is involved: a device callback happens just when run is called.
 */
#include "scripted_backend.h"

#include <algorithm>

namespace quorvalen::gateway::testing {

namespace {
std::vector<DeviceInfo> describe(const std::vector<ScriptedDevice>& devices)
{
    std::vector<DeviceInfo> out;
    for (std::size_t i = 0; i < devices.size(); ++i)
        out.push_back({DeviceId{static_cast<std::int64_t>(i)}, devices[i].name, devices[i].isDefault, devices[i].formats});
    return out;
}
} // namespace

ScriptedBackend::~ScriptedBackend()
{
    // A stream may outlive the backend; clearing its pointer keeps its destructor from touching
    // the vanished list. Its start and native format methods still need a living backend.
    for (ScriptedStream* stream : live_)
        stream->backend_ = nullptr;
}

ScriptedStream* ScriptedBackend::liveStream(StreamType type) const
{
    // Streams are appended as they are built, so walking backwards meets the newest first.
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
        if ((*it)->config().type == type)
            return *it;
    }
    return nullptr;
}

bool ScriptedBackend::initContext()
{
    // Counts failed attempts too.
    ++initCalls;
    contextAlive = !failInit;
    return contextAlive;
}

void ScriptedBackend::uninitContext()
{
    ++uninitCalls;
    contextAlive = false;
}

bool ScriptedBackend::enumerate(DeviceList& out)
{
    // Cleared before the checks, so a failure leaves an empty list and not the previous one.
    out = {};
    if (!contextAlive || failEnumerate)
        return false;
    out.playback = describe(playback);
    out.capture = describe(capture);
    return true;
}

bool ScriptedBackend::deviceInfo(DeviceKind kind, const DeviceId* id, DeviceInfo& out)
{
    const std::vector<ScriptedDevice>& devices = kind == DeviceKind::Playback ? playback : capture;
    if (!contextAlive || failDeviceInfo || devices.empty())
        return false;
    std::size_t index = 0;
    if (id) {
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (id->value < 0 || static_cast<std::size_t>(id->value) >= devices.size())
            return false;
        index = static_cast<std::size_t>(id->value);
    } else {
        // A null id means the default device: the first flagged one, or index 0 when none is
        // flagged.
        const auto flagged = std::find_if(devices.begin(), devices.end(), [](const ScriptedDevice& d) { return d.isDefault; });
        index = flagged == devices.end() ? 0 : static_cast<std::size_t>(flagged - devices.begin());
    }
    out = describe(devices)[index];
    return true;
}

std::unique_ptr<AudioStream> ScriptedBackend::open(const StreamConfig& config)
{
    // Recorded before the refusal checks, so refused requests can be inspected as well. With
    // refuseExclusive set, an exclusive request followed by one in another share mode leaves two
    // entries, and only the second can yield a stream.
    openRequests.push_back(config);
    if (!contextAlive || failOpen || (refuseExclusive && config.shareMode == ShareMode::Exclusive))
        return nullptr;
    return std::make_unique<ScriptedStream>(*this, config);
}

ScriptedStream::ScriptedStream(ScriptedBackend& backend, const StreamConfig& config) : backend_(&backend), config_(config)
{
    backend.live_.push_back(this);
}

ScriptedStream::~ScriptedStream()
{
    if (backend_)
        std::erase(backend_->live_, this);
}

void ScriptedStream::run(void* output, const void* input, unsigned frames, bool late)
{
    // Counted first, so a callback that asks for missedPeriods already sees this one.
    if (late)
        ++missed_;
    config_.callback(config_.userData, output, input, frames);
}

bool ScriptedStream::start()
{
    started_ = !backend_->failStart;
    return started_;
}

unsigned ScriptedStream::nativeSampleRate() const
{
    return backend_->nativeSampleRate.value_or(config_.sampleRate);
}

unsigned ScriptedStream::nativeChannels() const
{
    const unsigned asked = config_.type == StreamType::Playback ? config_.playbackChannels : config_.captureChannels;
    return backend_->nativeChannels.value_or(asked);
}

} // namespace quorvalen::gateway::testing
