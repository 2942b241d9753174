#pragma once

#include <QAudioSource>
#include <QPointer>
#include <memory>

#include "platform/audio_recorder.h"

namespace quorvalen::plugins {

// PCM16 capture from a QAudioSource on the calling thread's event loop.
class QtAudioRecorder : public platform::AudioRecorder {
public:
    QtAudioRecorder();
    ~QtAudioRecorder() override;

    bool hasPermission() override;
    QList<platform::RecorderInputDevice> listInputDevices() override;
    platform::RecorderStartResult startPcm16Stream(const platform::RecordConfig& config,
                                                   platform::Pcm16StreamHandlers handlers) override;
    void stop() override;
    void dispose() override;

private:
    std::unique_ptr<QAudioSource> source_;
    QPointer<QIODevice> io_;
    platform::Pcm16StreamHandlers handlers_;
    std::unique_ptr<QObject> context_;
};

}  // namespace quorvalen::plugins
