/*
 * Plays the part of the native audio gateway library inside the test process. The lookup hands out
 * plain C functions by export name, and these return results scripted in the active FakeGateway
 * and record their calls in it. They get no context argument, so they find that object through one
 * file-level pointer, set by the constructor and cleared by the destructor. A fake must therefore
 * outlive the services made from it.
 */
#include "fake_gateway.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quorvalen::testing {

namespace {
// Not owned. A second fake takes the pointer over when built, and the first does not get it back
// when the second is destroyed.
FakeGateway* active = nullptr;
FakeGateway& g() { return FakeGateway::current(); }

// Needs room for the terminating zero: "[]" takes a length of at least 3. Otherwise it returns -1
// and writes nothing.
int copyText(const std::string& text, char* buf, int len) {
    if (!buf || int(text.size()) + 1 > len) return -1;
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

extern "C" {
// In these one-liners the comma operator records the call first; the last operand is what the
// caller gets.
int fakeInit() { return ++g().initCalls, g().initResult; }
int fakeUninit() { return ++g().uninitCalls, 0; }
// A nonzero listResult is returned without touching the buffer, and it fails the input and output
// lists alike.
int fakeInputDevices(char* buf, int len) { return g().listResult ? g().listResult : copyText(g().inputJson, buf, len); }
int fakeOutputDevices(char* buf, int len) { return g().listResult ? g().listResult : copyText(g().outputJson, buf, len); }
int fakeDefaultInput(char* buf, int len) { return copyText(g().defaultInput, buf, len); }
int fakeDefaultOutput(char* buf, int len) { return copyText(g().defaultOutput, buf, len); }
// A null name is recorded as an empty string, since std::string cannot be built from null; the two
// look the same in the recorded selections.
int fakeSetInput(const char* name) { return g().inputSelections.push_back(name ? name : ""), g().setDeviceResult; }
int fakeSetOutput(const char* name) { return g().outputSelections.push_back(name ? name : ""), g().setDeviceResult; }
int fakePlaybackStart(const std::int16_t* pcm, int frames, int rate, int period) {
    auto& f = g();
    ++f.playbackStarts;
    // The attempt is already counted, but a scripted failure leaves the playback state as it was.
    if (f.playbackStartResult != 0) return f.playbackStartResult;
    // Starting while already playing reports success and keeps the first buffer, rate and period.
    if (f.playing) return 0;
    f.playing = true;
    // The pointer shows which memory the caller passed; the copy keeps its samples readable after
    // that memory changes or is freed. Stereo, hence two samples per frame.
    f.playbackBuffer = pcm;
    f.playbackCopy.assign(pcm, pcm + std::size_t(frames) * 2);
    f.playbackFrames = frames;
    f.playbackRate = rate;
    f.playbackPeriod = period;
    return 0;
}
int fakePlaybackStop() {
    auto& f = g();
    ++f.playbackStops;
    // A failed stop leaves playing set and the buffer pointer in place, as if the device still
    // held the memory.
    if (f.playbackStopResult != 0) return f.playbackStopResult;
    f.playing = false;
    f.playbackBuffer = nullptr;
    return 0;
}
int fakePlaybackVolume(float gain) { return g().volumes.push_back(gain), g().playbackVolumeResult; }
int fakeCaptureStart(int rate, int channels) {
    auto& f = g();
    f.captureStarts.emplace_back(rate, channels);
    // Refused rates are recorded too, so a test can see the order in which they were tried. With
    // the default set, 44100 returns -3 and 48000 starts.
    if (!f.acceptedRates.count(rate)) return -3;
    f.capturing = true;
    return 0;
}
int fakeCaptureRead(std::int16_t* buf, int maxFrames) {
    auto& f = g();
    ++f.readCalls;
    f.readMaxFrames = maxFrames;
    if (!f.capturing || f.pendingReads.empty()) return 0;
    // Each call uses up one whole entry. Frames beyond maxFrames are discarded, not kept for the
    // next read: 300 queued frames read with a limit of 256 return 256.
    auto samples = std::move(f.pendingReads.front());
    f.pendingReads.pop_front();
    const int frames = std::min<int>(int(samples.size() / 2), maxFrames);
    std::copy_n(samples.begin(), frames * 2, buf);
    return frames;
}
int fakeDropped() { return g().droppedBlocks; }
int fakeCaptureStop() { return ++g().captureStops, g().capturing = false, 0; }
int fakeInputFormat(char* buf, int len) { return copyText(g().inputFormatJson, buf, len); }
int fakeDuplexStart(int rate, int period) {
    auto& f = g();
    f.duplexStarts.emplace_back(rate, period);
    if (f.duplexStartResult != 0) return f.duplexStartResult;
    f.duplexRunning = true;
    return 0;
}
// Takes up to n samples from the front: a ring of 5 read with n = 3 returns 3 and keeps 2. The
// three rings drain separately, so uneven contents give uneven counts.
int readRing(std::deque<float>& ring, float* buf, int n) {
    if (!g().duplexRunning || !buf || n <= 0) return 0;
    const int count = std::min<int>(n, int(ring.size()));
    std::copy_n(ring.begin(), count, buf);
    ring.erase(ring.begin(), ring.begin() + count);
    return count;
}
int fakeDuplexLeft(float* buf, int n) { return readRing(g().duplexLeft, buf, n); }
int fakeDuplexRight(float* buf, int n) { return readRing(g().duplexRight, buf, n); }
int fakeDuplexReference(float* buf, int n) { return readRing(g().duplexReference, buf, n); }
int fakeDuplexVolume(float gain) { return g().duplexVolumes.push_back(gain), 0; }
int fakeDuplexLost() { return g().duplexLost; }
int fakePlaybackMissed() { return g().playbackMissed; }
int fakeDuplexStop() { return ++g().duplexStops, g().duplexRunning = false, 0; }
}

// The casts drop each function's type, so the signatures above must match those the bindings call
// through; the compiler cannot check it.
const std::map<std::string, void*>& exports() {
    static const std::map<std::string, void*> table{
        {"ad_init", reinterpret_cast<void*>(&fakeInit)},
        {"ad_uninit", reinterpret_cast<void*>(&fakeUninit)},
        {"ad_get_input_devices", reinterpret_cast<void*>(&fakeInputDevices)},
        {"ad_get_output_devices", reinterpret_cast<void*>(&fakeOutputDevices)},
        {"ad_get_default_input", reinterpret_cast<void*>(&fakeDefaultInput)},
        {"ad_get_default_output", reinterpret_cast<void*>(&fakeDefaultOutput)},
        {"ad_set_input_device", reinterpret_cast<void*>(&fakeSetInput)},
        {"ad_set_output_device", reinterpret_cast<void*>(&fakeSetOutput)},
        {"ad_playback_start_pcm16_stereo", reinterpret_cast<void*>(&fakePlaybackStart)},
        {"ad_playback_stop", reinterpret_cast<void*>(&fakePlaybackStop)},
        {"ad_playback_set_volume", reinterpret_cast<void*>(&fakePlaybackVolume)},
        {"ad_capture_start_exclusive", reinterpret_cast<void*>(&fakeCaptureStart)},
        {"ad_capture_read_pcm16", reinterpret_cast<void*>(&fakeCaptureRead)},
        {"ad_capture_dropped_blocks", reinterpret_cast<void*>(&fakeDropped)},
        {"ad_capture_stop", reinterpret_cast<void*>(&fakeCaptureStop)},
        {"ad_get_input_format", reinterpret_cast<void*>(&fakeInputFormat)},
        {"ad_duplex_start", reinterpret_cast<void*>(&fakeDuplexStart)},
        {"ad_duplex_read_input", reinterpret_cast<void*>(&fakeDuplexLeft)},
        {"ad_duplex_read_input_right", reinterpret_cast<void*>(&fakeDuplexRight)},
        {"ad_duplex_read_reference", reinterpret_cast<void*>(&fakeDuplexReference)},
        {"ad_duplex_set_volume", reinterpret_cast<void*>(&fakeDuplexVolume)},
        {"ad_duplex_stop", reinterpret_cast<void*>(&fakeDuplexStop)},
        {"ad_duplex_lost_samples", reinterpret_cast<void*>(&fakeDuplexLost)},
        {"ad_playback_missed_periods", reinterpret_cast<void*>(&fakePlaybackMissed)},
    };
    return table;
}
}  // namespace

FakeGateway::FakeGateway() { active = this; }
FakeGateway::~FakeGateway() {
    // Destroying an older fake must not unhook a newer one.
    if (active == this) active = nullptr;
}

FakeGateway& FakeGateway::current() {
    // Fails with a clear message when an export is called with no fake alive, instead of
    // dereferencing null.
    if (!active) throw std::logic_error("no fake gateway");
    return *active;
}

AudioDevicesBindings::SymbolLookup FakeGateway::lookup() {
    return [this](const char* name) -> void* {
        // Counted before the checks, so lookups of absent names show up as well. Names in
        // missingExports are consulted at each lookup and resolve to null, just like unknown ones.
        ++lookups[name];
        if (missingExports.count(name)) return nullptr;
        const auto it = exports().find(name);
        return it == exports().end() ? nullptr : it->second;
    };
}

std::unique_ptr<AudioDevicesFfiService> FakeGateway::service() {
    return std::make_unique<AudioDevicesFfiService>(
        [this] { return std::make_unique<AudioDevicesBindings>(lookup()); });
}

std::unique_ptr<AudioDevicesFfiService> FakeGateway::initializedService() {
    auto s = service();
    s->initialize();
    return s;
}

}  // namespace quorvalen::testing
