/*
 * Keeps one deck's effect state for the engine double: the settings say what is offered, the
 * operations edit the reading, and the engine puts that reading into the deck's snapshot.
 */
#pragma once

#include "screens/kivo_dj/models/kivo_snapshot.h"
#include "screens/kivo_dj/services/fake_engine_settings.h"
#include "screens/kivo_dj/services/kivo_deck_effects.h"

namespace quorvalen {

class KivoEngine;

// One deck's effects in the engine double, present only with FakeEffectsSettings.
class FakeDeckEffects final : public KivoDeckEffects {
public:
    // The engine passes itself while it is still being constructed, so this constructor may store
    // the reference but must not call through it.
    FakeDeckEffects(const KivoEngine& engine, FakeEffectsSettings settings) : engine_(engine), settings_(settings) {
        reading_.divisionBeats = settings_.initialDivisions;
    }

    void setEffect(EffectKind kind, bool on) override;
    void holdRepeat() override;
    void releaseRepeat() override;
    void clean() override;
    void followUp() override;
    QList<double> divisions() const override { return settings_.divisions; }
    void setDivision(std::size_t slot, double beats) override;

    const DeckEffectsReading& reading() const { return reading_; }

private:
    // Not owned: the engine owns this object, and the reference serves the disposed checks.
    const KivoEngine& engine_;
    FakeEffectsSettings settings_;
    DeckEffectsReading reading_;
};

}  // namespace quorvalen
