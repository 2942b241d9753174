/*
 * Keeps the panel independent of what produces the speech: it reads state through plain
 * synchronous getters, starts slower work through coroutine tasks, and takes changed() as the cue
 * to read again.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <optional>

#include "screens/kivo_dj/voice/voice_draft.h"
#include "screens/kivo_dj/voice/voice_failure.h"

namespace quorvalen {

enum class VoiceComposerStatus { idle, readingVoices, noVoice, generating };

// What the voice panel reads and drives; changed() tells of every change of the readings.
class VoicePanelPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // This and voices() return references, so the implementer must own both objects and keep them
    // alive after the call returns.
    virtual const VoiceDraft& draft() const = 0;
    virtual VoiceComposerStatus status() const = 0;
    virtual std::optional<VoiceFailureReason> failure() const = 0;
    virtual const QList<VoiceOption>& voices() const = 0;
    virtual int textLimit() const = 0;
    virtual bool kept() const = 0;

    virtual QCoro::Task<void> open() = 0;
    virtual void setText(const QString& text) = 0;
    virtual QCoro::Task<void> chooseVoice(VoiceOption option) = 0;
    virtual QCoro::Task<void> playOnSound() = 0;
    virtual QCoro::Task<void> saveAsJingle() = 0;
    virtual QCoro::Task<void> cancel() = 0;

signals:
    void changed();
};

}  // namespace quorvalen
