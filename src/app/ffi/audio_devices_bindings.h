#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace quorvalen {

// Raised when the gateway library cannot be opened or lacks an export.
class GatewayLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The gateway library's exports the application calls, resolved by name on first use.
class AudioDevicesBindings {
public:
    // Finds an export by name; nullptr when the library has none.
    using SymbolLookup = std::function<void*(const char* name)>;

    static constexpr int kTextBufferBytes = 8192;
    static constexpr int kCaptureChannels = 2;
    static constexpr int kCaptureReadFrames = 9600;
    static constexpr int kPlaybackSampleRate = 48000;
    static constexpr int kPlaybackPeriodFrames = 1024;

    explicit AudioDevicesBindings(SymbolLookup lookup);
    ~AudioDevicesBindings();

    // The platform's file name of the gateway library.
    static QString libraryFileName();
    // Opens the library from the given folder (the application's own folder in production);
    // the library stays loaded for the life of the process. Throws GatewayLibraryError.
    static std::unique_ptr<AudioDevicesBindings> openFrom(const QString& folder);

    int ad_init();
    int ad_uninit();
    int ad_get_input_devices(char* buffer);
    int ad_get_output_devices(char* buffer);
    int ad_get_default_input(char* buffer);
    int ad_get_default_output(char* buffer);
    int ad_set_input_device(const char* name);
    int ad_set_output_device(const char* name);
    int ad_playback_start_pcm16_stereo(const std::int16_t* pcm, int frames);
    int ad_playback_stop();
    int ad_playback_missed_periods();
    int ad_playback_set_volume(double gain);
    int ad_capture_start_exclusive(int sampleRate);
    int ad_capture_read_pcm16(std::int16_t* buffer);
    int ad_capture_dropped_blocks();
    int ad_capture_stop();
    int ad_get_input_format(char* buffer);
    int ad_duplex_start(int sampleRate, int periodFrames);
    int ad_duplex_read_input(float* buffer, int n);
    int ad_duplex_read_input_right(float* buffer, int n);
    int ad_duplex_read_reference(float* buffer, int n);
    int ad_duplex_set_volume(double gain);
    int ad_duplex_lost_samples();
    int ad_duplex_stop();

private:
    template <typename Fn>
    Fn resolve(Fn& slot, const char* name);

    SymbolLookup lookup_;
    struct Slots;
    std::unique_ptr<Slots> slots_;
};

}  // namespace quorvalen
