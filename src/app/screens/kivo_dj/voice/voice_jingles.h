#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

#include "screens/kivo_dj/jingles/jingle_outcomes.h"

namespace quorvalen {

class JingleLibrary;
class KivoEngine;

// How the voice composer reaches the desk's jingles.
class VoiceJingles {
public:
    virtual ~VoiceJingles() = default;
    // Keeps the WAV file as a new jingle of origin voice under a unique form of the name.
    virtual QCoro::Task<void> saveVoice(QString name, QString path) = 0;
    virtual QCoro::Task<JingleLoadOutcome> loadProvisional(QString tag, QString path) = 0;
    virtual QCoro::Task<void> unloadProvisional(QString tag) = 0;
    virtual QCoro::Task<JingleTriggerOutcome> triggerJingle(QString tag) = 0;
    // Whether the engine's current snapshot plays the tag.
    virtual bool isPlaying(const QString& tag) = 0;
    virtual void stop(const QString& tag) = 0;
};

// The voice jingles over the desk's jingle library and engine.
class LibraryVoiceJingles final : public VoiceJingles {
public:
    LibraryVoiceJingles(std::shared_ptr<JingleLibrary> library, KivoEngine& engine);

    QCoro::Task<void> saveVoice(QString name, QString path) override;
    QCoro::Task<JingleLoadOutcome> loadProvisional(QString tag, QString path) override;
    QCoro::Task<void> unloadProvisional(QString tag) override;
    QCoro::Task<JingleTriggerOutcome> triggerJingle(QString tag) override;
    bool isPlaying(const QString& tag) override;
    void stop(const QString& tag) override;

private:
    std::shared_ptr<JingleLibrary> library_;
    KivoEngine& engine_;
};

}  // namespace quorvalen
