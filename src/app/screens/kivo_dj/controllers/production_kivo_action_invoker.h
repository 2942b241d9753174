#pragma once

#include <QCoro/QCoroTask>

#include "screens/kivo_dj/controllers/kivo_action_invoker.h"
#include "screens/kivo_dj/services/sound_gate_outcome.h"

namespace quorvalen {

class GatedKivoEngine;
class KivoEngine;
class MixerController;
class MusicLibrary;
struct KivoAction;

// Carries out the available catalogue actions over the engine host's gated engine, mixer
// controller and music library. Keeps no state of its own.
class ProductionKivoActionInvoker final : public KivoActionInvoker {
public:
    ProductionKivoActionInvoker(GatedKivoEngine& gated, MixerController& mixer, MusicLibrary& library)
        : gated_(gated), mixer_(mixer), library_(library) {}

    bool availableNow(const QString& actionId) override;
    void begin(const QString& actionId, Refusal refused) override;
    void end(const QString& actionId) override;
    void turnOn(const QString& actionId, Refusal refused) override;
    void turnOff(const QString& actionId, Refusal refused) override;
    bool isOn(const QString& actionId) override;
    void setPosition(const QString& actionId, double position) override;
    double publishedPosition(const QString& actionId) override;
    double quantize(const QString& actionId, double position) override;
    void scroll(int steps) override;

    // The position as the mixer stores it: gain snaps to 12 steps each side of zero, the bands to 9.
    static double quantizeFor(const QString& actionId, double position);

private:
    KivoEngine& engine() const;
    void toggle(const QString& actionId, bool on, Refusal refused);
    // Hands a refusing answer of the sound gate to the callback.
    static QCoro::Task<void> checkRefusal(QCoro::Task<SoundGateOutcome> answer, Refusal refused);

    GatedKivoEngine& gated_;
    MixerController& mixer_;
    MusicLibrary& library_;
};

}  // namespace quorvalen
