#pragma once

#include <QAudioSource>
#include <QFile>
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
    platform::RecorderStartResult startWavTake(const platform::RecordConfig& config, const QString& path) override;
    std::optional<QString> stopWavTake() override;
    std::optional<double> levelDbfs() override;

private:
    // The file of a running take; its header's sizes are written when it ends.
    struct Take {
        // Declared, so the optional below can tell it is default-constructible before this class is complete.
        Take() {}
        std::unique_ptr<QFile> file;
        int sampleRate = 48000;
        qint64 dataBytes = 0;
        std::optional<double> level;
        QString error;
    };

    std::unique_ptr<QAudioSource> source_;
    QPointer<QIODevice> io_;
    platform::Pcm16StreamHandlers handlers_;
    std::unique_ptr<QObject> context_;
    std::optional<Take> take_;
};

}  // namespace quorvalen::plugins
