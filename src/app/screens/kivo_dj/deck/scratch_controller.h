#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

#include "services/audio_route_service.h"
#include "screens/kivo_dj/models/deck_id.h"

namespace quorvalen {

class GatedKivoEngine;

// Subscribes a listener to the active audio output; the watch ends when destroyed.
using ActiveOutputWatch =
    std::function<std::unique_ptr<AudioRouteService::Watch>(std::function<void(const ActiveAudioOutput&)>)>;

// One deck's scratch: armed only on a cable or a USB interface; the first touch asks the sound
// gate, then the finger's rates go to the engine until it lifts. UI thread only.
class ScratchController : public QObject {
    Q_OBJECT
public:
    // Sets the deck's jog mode to nudge and starts following the output. The gated engine must
    // outlive the controller.
    ScratchController(DeckId deck, GatedKivoEngine& gated, const ActiveOutputWatch& watch);
    ~ScratchController() override;

    DeckId deck() const { return deck_; }
    bool armed() const { return armed_; }
    bool held() const { return held_; }
    bool allowed() const { return allowed_; }
    const ActiveAudioOutput& output() const { return output_; }

    // Arms only on a cable or USB interface output; sets the jog mode and notifies. False when
    // arming was refused.
    bool setArmed(bool on);
    static bool allowsScratch(const ActiveAudioOutput& output);

    QCoro::Task<void> begin();
    void rate(double rate);
    void end();
    void readOutput(const ActiveAudioOutput& output);
    void dispose();

signals:
    void changed();

private:
    void notify();

    DeckId deck_;
    GatedKivoEngine& gated_;
    std::unique_ptr<AudioRouteService::Watch> watch_;
    ActiveAudioOutput output_;
    bool armed_ = false;
    bool disposed_ = false;
    bool held_ = false;
    bool allowed_ = false;
    int generation_ = 0;
};

}  // namespace quorvalen
