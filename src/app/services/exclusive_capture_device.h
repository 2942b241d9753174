#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "ffi/audio_devices_ffi_service.h"

namespace quorvalen {

// What the exclusive capture needs from the native side.
class ExclusiveCaptureDevice {
public:
    virtual ~ExclusiveCaptureDevice() = default;
    virtual bool setInputDevice(const QString& name) = 0;
    // 0 when the capture runs (2 channels), else the gateway's start code.
    virtual int startExclusiveCapture(int sampleRate) = 0;
    virtual QByteArray readCapturePcm16() = 0;
    virtual int captureDroppedBlocks() = 0;
    virtual void stopCapture() = 0;
    virtual std::optional<InputFormats> selectedInputFormats() = 0;
};

// The gateway device service as an exclusive capture device.
class FfiExclusiveCaptureDevice : public ExclusiveCaptureDevice {
public:
    explicit FfiExclusiveCaptureDevice(AudioDevicesFfiService& service) : service_(service) {}
    bool setInputDevice(const QString& name) override { return service_.setInputDevice(name); }
    int startExclusiveCapture(int sampleRate) override { return service_.startExclusiveCapture(sampleRate); }
    QByteArray readCapturePcm16() override { return service_.readCapturePcm16(); }
    int captureDroppedBlocks() override { return service_.captureDroppedBlocks(); }
    void stopCapture() override { service_.stopCapture(); }
    std::optional<InputFormats> selectedInputFormats() override { return service_.selectedInputFormats(); }

private:
    AudioDevicesFfiService& service_;
};

}  // namespace quorvalen
