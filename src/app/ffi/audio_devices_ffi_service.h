#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ffi/audio_devices_bindings.h"
#include "models/audio_device.h"

namespace quorvalen {

struct InputFormat {
    int channels = 0;
    int sampleRate = 0;
    friend bool operator==(const InputFormat&, const InputFormat&) = default;
};

// The shared-mode and exclusive-mode formats of the selected input, each possibly unknown.
struct InputFormats {
    std::optional<InputFormat> exclusive;
    std::optional<InputFormat> shared;
};

// The application's only user of the gateway library. Catalogue, selection and playback calls
// never fail: they log and return a neutral value. Capture calls and the format probe let
// binding errors through.
class AudioDevicesFfiService {
public:
    using Loader = std::function<std::unique_ptr<AudioDevicesBindings>()>;

    // Without a loader the library is opened from the application's own folder.
    explicit AudioDevicesFfiService(Loader loader = {});
    ~AudioDevicesFfiService();
    AudioDevicesFfiService(const AudioDevicesFfiService&) = delete;
    AudioDevicesFfiService& operator=(const AudioDevicesFfiService&) = delete;

    // Opens the library, binds it and starts its context; throws when any step fails.
    void initialize();
    bool isInitialized() const { return initialized_; }
    bool hasBindings() const { return bindings_ != nullptr; }

    QList<AudioDevice> getInputDevices();
    QList<AudioDevice> getOutputDevices();
    std::optional<QString> getDefaultInputDevice();
    std::optional<QString> getDefaultOutputDevice();
    bool setInputDevice(const QString& name);
    bool setOutputDevice(const QString& name);

    int startExclusiveCapture(int sampleRate);
    // Every PCM16 stereo byte captured since the last read.
    QByteArray readCapturePcm16();
    int captureDroppedBlocks();
    void stopCapture();
    std::optional<InputFormats> selectedInputFormats();

    // pcm must stay valid and unchanged until stopPcmPlayback returned true.
    int startPcm16StereoPlayback(int frames, const std::int16_t* pcm);
    bool setPcmPlaybackVolume(double volume);
    bool stopPcmPlayback();
    // The periods the PCM playback's output went without, over every playback; 0 from a gateway that does not
    // count them. A change of the count is logged.
    int pcmPlaybackMissedPeriods();

    // The duplex stream: pink noise on both outputs, both inputs and the noise as it was sent kept in
    // step. These never throw: a refused start or a missing export gives -1 (logged), a read 0.
    int startDuplex(int sampleRate, int periodFrames);
    // Takes one count of samples, at most n, from the right input, the left input and the sent noise, so
    // the i-th sample of the three belongs to one device period; returns that count. Samples the rings
    // lost unread are logged once per change of their count.
    int readDuplex(float* left, float* right, float* reference, int n);
    bool setDuplexVolume(double volume);
    bool stopDuplex();

    void dispose();

    // A gateway list text as devices; malformed text gives an empty list.
    static QList<AudioDevice> parseDeviceList(const std::string& text, bool isInput);
    // The text of ad_get_input_format; throws on malformed text or a member of the wrong type.
    static InputFormats parseInputFormats(const std::string& text);

private:
    bool usable() const { return initialized_ && bindings_; }
    std::optional<QString> defaultDevice(bool input);
    bool selectDevice(bool input, const QString& name);
    void noteDuplexLoss();

    Loader loader_;
    std::unique_ptr<AudioDevicesBindings> bindings_;
    bool initialized_ = false;
    std::vector<std::int16_t> captureBuffer_;
    int captureBufferChannels_ = 0;
    int duplexLost_ = 0;
    int playbackMissed_ = 0;
};

}  // namespace quorvalen
