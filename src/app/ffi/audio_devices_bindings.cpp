/*
 * Gives C++ callers the C functions of the pcm_gateway library as typed methods. openFrom() loads
 * the library from a folder and hands its symbol lookup to the object; each ad_ method then passes
 * its slot and export name to resolve() and calls the function pointer it gets back. Symbols are
 * looked up at the first need, so opening succeeds even when an export is absent, and the error
 * comes from the method that wants it. The integer results are passed on untouched, and a missing
 * library or symbol throws GatewayLibraryError.
 */
#include "ffi/audio_devices_bindings.h"

#include <QDir>

#include "ffi/native_library.h"

namespace quorvalen {

namespace {
using VoidFn = int (*)();
using TextFn = int (*)(char*, int);
using NameFn = int (*)(const char*);
using PlaybackStartFn = int (*)(const std::int16_t*, int, int, int);
using FloatFn = int (*)(float);
using CaptureStartFn = int (*)(int, int);
using CaptureReadFn = int (*)(std::int16_t*, int);
using DuplexStartFn = int (*)(int, int);
using DuplexReadFn = int (*)(float*, int);
}  // namespace

// One pointer for each export, null until resolved. The pointer type is the sole description of
// the C signature: neither the compiler nor the lookup notices a mismatch with the library, so
// change a type here only together with the export.
struct AudioDevicesBindings::Slots {
    VoidFn init = nullptr, uninit = nullptr, playbackStop = nullptr, droppedBlocks = nullptr, captureStop = nullptr;
    TextFn inputDevices = nullptr, outputDevices = nullptr, defaultInput = nullptr, defaultOutput = nullptr,
           inputFormat = nullptr;
    NameFn setInput = nullptr, setOutput = nullptr;
    PlaybackStartFn playbackStart = nullptr;
    FloatFn playbackVolume = nullptr;
    CaptureStartFn captureStart = nullptr;
    CaptureReadFn captureRead = nullptr;
    DuplexStartFn duplexStart = nullptr;
    DuplexReadFn duplexInput = nullptr, duplexInputRight = nullptr, duplexReference = nullptr;
    FloatFn duplexVolume = nullptr;
    VoidFn duplexStop = nullptr, duplexLost = nullptr, playbackMissed = nullptr;
};

AudioDevicesBindings::AudioDevicesBindings(SymbolLookup lookup)
    : lookup_(std::move(lookup)), slots_(std::make_unique<Slots>()) {}

// Defaulted here, where Slots is a complete type, as the unique_ptr needs to delete it.
AudioDevicesBindings::~AudioDevicesBindings() = default;

// The platform is chosen at compile time; the Windows name has no "lib" prefix.
QString AudioDevicesBindings::libraryFileName() {
#ifdef _WIN32
    return QStringLiteral("pcm_gateway.dll");
#elif defined(__APPLE__)
    return QStringLiteral("libpcm_gateway.dylib");
#else
    return QStringLiteral("libpcm_gateway.so");
#endif
}

std::unique_ptr<AudioDevicesBindings> AudioDevicesBindings::openFrom(const QString& folder) {
    NativeLibraryOpening opening = openNativeLibrary(QDir(folder).filePath(libraryFileName()));
    // Checked before anything is built, so a bindings object from here has a library that did
    // load.
    if (opening.error)
        throw GatewayLibraryError("Failed to load " + libraryFileName().toStdString() + ": " + opening.error->toStdString());
    return std::make_unique<AudioDevicesBindings>(std::move(opening.lookup));
}

template <typename Fn>
Fn AudioDevicesBindings::resolve(Fn& slot, const char* name) {
    // The slot is returned right after this, so lazyExport must have filled it whenever it reports
    // success. The name goes into the error because the lookup happens in the middle of ordinary
    // calls.
    if (!lazyExport(slot, lookup_, name)) throw GatewayLibraryError(std::string("Failed to lookup symbol '") + name + "'");
    return slot;
}


// resolve() gives the function pointer, and the second pair of parentheses calls it.
int AudioDevicesBindings::ad_init() { return resolve(slots_->init, "ad_init")(); }
int AudioDevicesBindings::ad_uninit() { return resolve(slots_->uninit, "ad_uninit")(); }
// The caller passes no size: the library is told kTextBufferBytes, so the buffer must be at least
// that large. The same holds for the other methods that fill text.
int AudioDevicesBindings::ad_get_input_devices(char* buffer) {
    return resolve(slots_->inputDevices, "ad_get_input_devices")(buffer, kTextBufferBytes);
}
int AudioDevicesBindings::ad_get_output_devices(char* buffer) {
    return resolve(slots_->outputDevices, "ad_get_output_devices")(buffer, kTextBufferBytes);
}
int AudioDevicesBindings::ad_get_default_input(char* buffer) {
    return resolve(slots_->defaultInput, "ad_get_default_input")(buffer, kTextBufferBytes);
}
int AudioDevicesBindings::ad_get_default_output(char* buffer) {
    return resolve(slots_->defaultOutput, "ad_get_default_output")(buffer, kTextBufferBytes);
}
// The pointer is handed on as it stands, null included; what a name means is up to the library.
int AudioDevicesBindings::ad_set_input_device(const char* name) {
    return resolve(slots_->setInput, "ad_set_input_device")(name);
}
int AudioDevicesBindings::ad_set_output_device(const char* name) {
    return resolve(slots_->setOutput, "ad_set_output_device")(name);
}
// The length counts stereo frames, not samples: 480 frames are 960 values in pcm. Rate and period
// are fixed here, so audio at another rate must be converted before the call.
int AudioDevicesBindings::ad_playback_start_pcm16_stereo(const std::int16_t* pcm, int frames) {
    return resolve(slots_->playbackStart, "ad_playback_start_pcm16_stereo")(pcm, frames, kPlaybackSampleRate,
                                                                              kPlaybackPeriodFrames);
}
int AudioDevicesBindings::ad_playback_stop() { return resolve(slots_->playbackStop, "ad_playback_stop")(); }
int AudioDevicesBindings::ad_playback_missed_periods() {
    return resolve(slots_->playbackMissed, "ad_playback_missed_periods")();
}
// The export takes a float; the gain is narrowed but not clamped to a range.
int AudioDevicesBindings::ad_playback_set_volume(double gain) {
    return resolve(slots_->playbackVolume, "ad_playback_set_volume")(static_cast<float>(gain));
}
// The rate is the caller's choice, while the channel count is fixed.
int AudioDevicesBindings::ad_capture_start_exclusive(int sampleRate) {
    return resolve(slots_->captureStart, "ad_capture_start_exclusive")(sampleRate, kCaptureChannels);
}
// The request is for kCaptureReadFrames frames on every call, so the buffer must have room for
// that many, however few the caller hopes to get.
int AudioDevicesBindings::ad_capture_read_pcm16(std::int16_t* buffer) {
    return resolve(slots_->captureRead, "ad_capture_read_pcm16")(buffer, kCaptureReadFrames);
}
int AudioDevicesBindings::ad_capture_dropped_blocks() {
    return resolve(slots_->droppedBlocks, "ad_capture_dropped_blocks")();
}
int AudioDevicesBindings::ad_capture_stop() { return resolve(slots_->captureStop, "ad_capture_stop")(); }
int AudioDevicesBindings::ad_get_input_format(char* buffer) {
    return resolve(slots_->inputFormat, "ad_get_input_format")(buffer, kTextBufferBytes);
}
// Here the caller sets the period as well as the rate, unlike playback, where both are constants.
int AudioDevicesBindings::ad_duplex_start(int sampleRate, int periodFrames) {
    return resolve(slots_->duplexStart, "ad_duplex_start")(sampleRate, periodFrames);
}
// The count n is passed on unchecked, so the buffer must hold at least n floats; the two reads
// below work alike.
int AudioDevicesBindings::ad_duplex_read_input(float* buffer, int n) {
    return resolve(slots_->duplexInput, "ad_duplex_read_input")(buffer, n);
}
int AudioDevicesBindings::ad_duplex_read_input_right(float* buffer, int n) {
    return resolve(slots_->duplexInputRight, "ad_duplex_read_input_right")(buffer, n);
}
int AudioDevicesBindings::ad_duplex_read_reference(float* buffer, int n) {
    return resolve(slots_->duplexReference, "ad_duplex_read_reference")(buffer, n);
}
// Uses an export and slot of its own, so this call does not go through ad_playback_set_volume.
int AudioDevicesBindings::ad_duplex_set_volume(double gain) {
    return resolve(slots_->duplexVolume, "ad_duplex_set_volume")(static_cast<float>(gain));
}
int AudioDevicesBindings::ad_duplex_lost_samples() {
    return resolve(slots_->duplexLost, "ad_duplex_lost_samples")();
}
// Also resolved on first use, so stopping can throw when the export is absent; mind that when
// calling it from a destructor.
int AudioDevicesBindings::ad_duplex_stop() { return resolve(slots_->duplexStop, "ad_duplex_stop")(); }

}  // namespace quorvalen
